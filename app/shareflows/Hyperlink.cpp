#include "app/shareflows/Hyperlink.h"

#include "app/logging/TSLogger.h"

#include <QUrl>

namespace tessera {

namespace {

const QString Placeholder = QStringLiteral("XXXX");

platform::TextAttributes linkAttributes() {
    platform::TextAttributes attributes;
    attributes.color = platform::TextAttributes::Color::Blue;
    attributes.underline = true;
    return attributes;
}

} // namespace

platform::TextAttributes plainTextAttributes() {
    return platform::TextAttributes{};
}

platform::AttributedString hyperlinkFromString(const QString& title, const QString& url) {
    TSLogger::logInfo(QStringLiteral("hyperlinkFromString(_:url:)"));
    platform::TextAttributes attributes = linkAttributes();
    const QUrl address(url, QUrl::StrictMode);
    if (address.isValid() && !url.isEmpty())
        attributes.link = address;
    return platform::AttributedString(title, attributes);
}

platform::AttributedString hyperlinkFromString(const QString& title) {
    TSLogger::logInfo(QStringLiteral("hyperlinkFromString(_:)"));
    return platform::AttributedString(title, linkAttributes());
}

platform::AttributedString composeLinkedText(const QString& prefix, const QString& linkTitle, const QString& linkUrl,
                                             const QString& suffix) {
    platform::AttributedString result(prefix, plainTextAttributes());
    if (!linkTitle.isEmpty()) {
        const platform::AttributedString link = hyperlinkFromString(linkTitle, linkUrl);
        if (!result.replaceFirst(Placeholder, link)) {
            result.append(platform::AttributedString(QStringLiteral(" "), plainTextAttributes()));
            result.append(link);
            result.append(platform::AttributedString(QStringLiteral(" "), plainTextAttributes()));
        }
    }
    result.append(platform::AttributedString(suffix, plainTextAttributes()));
    return result;
}

} // namespace tessera
