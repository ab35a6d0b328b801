#include "app/foundation/NSScreenDisplayInfo.h"

#include "app/foundation/FoundationSupport.h"
#include "platform/MachineIdentity.h"
#include "platform/gui/Screens.h"

#include <algorithm>

namespace tessera {

namespace {

const QString NotAvailable = QStringLiteral("NotAvailable");
constexpr qsizetype MaximumDisplays = 32;

bool isPlainAlphanumeric(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString NSScreenDisplayInfo::getModelIdentifier() {
    return removeSepcialCharatersFrom(platform::MachineIdentity::shared()->hardwareModel());
}

QString NSScreenDisplayInfo::getDisplayName() {
    const QList<platform::Screen> screens = platform::Screens::shared()->screens();
    std::optional<QString> name;
    for (qsizetype i = 0; i < std::min(screens.size(), MaximumDisplays); ++i) {
        detail::consoleLog(QStringLiteral("Display:%1").arg(i + 1));
        if (const QString productName = screens.at(i).productName; !productName.isEmpty()) {
            detail::consoleLog(QStringLiteral("screenName:%1").arg(productName));
            name = productName;
        }
    }
    return removeSepcialCharatersFrom(name);
}

QString NSScreenDisplayInfo::removeSepcialCharatersFrom(const std::optional<QString>& text) {
    if (!text)
        return NotAvailable;
    QString kept;
    std::copy_if(text->begin(), text->end(), std::back_inserter(kept), isPlainAlphanumeric);
    return kept;
}

} // namespace tessera
