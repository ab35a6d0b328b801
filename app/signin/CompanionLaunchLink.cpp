#include "app/signin/CompanionLaunchLink.h"

#include "app/foundation/TSEnvironmentTable.h"
#include "app/foundation/TSUtility.h"
#include "app/signin/TSUserSession.h"
#include "platform/Value.h"

#include <QUrl>

namespace tessera {

QString companionLaunchLink() {
    const QString role = platform::stringValue(TSUserSession::currentSession()->info().value(QStringLiteral("advisorRoleDesc")));
    // The link template: the application's version, then the advisor's role.
    QString link = TSEnvironmentTable::current().windlassLaunchURL;
    if (const qsizetype first = link.indexOf(QLatin1String("%@")); first >= 0)
        link.replace(first, 2, TSUtility::getTesseraVersion());
    link.replace(QStringLiteral("%@"), QString::fromLatin1(QUrl::toPercentEncoding(role)));
    return link;
}

} // namespace tessera
