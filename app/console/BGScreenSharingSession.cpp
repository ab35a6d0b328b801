#include "app/console/BGScreenSharingSession.h"

#include "platform/Value.h"

namespace tessera {

const QStringList& BGScreenSharingSession::stepStateKeys() {
    static const QStringList keys{QStringLiteral("launchOutpostState"), QStringLiteral("shareSessionKeyState"),
                                  QStringLiteral("customerDownloadedState"), QStringLiteral("customerLaunchingState"),
                                  QStringLiteral("customerJoinedState")};
    return keys;
}

const QStringList& BGScreenSharingSession::stepMessageKeys() {
    static const QStringList keys{QStringLiteral("launchOutpostMessage"), QStringLiteral("shareSessionKeyMessage"),
                                  QStringLiteral("customerDownloadedMessage"), QStringLiteral("customerLaunchingMessage"),
                                  QStringLiteral("customerJoinedMessage")};
    return keys;
}

namespace {

QVariantMap emptySteps() {
    QVariantMap steps;
    for (const QString& key : BGScreenSharingSession::stepStateKeys())
        steps.insert(key, QString());
    for (const QString& key : BGScreenSharingSession::stepMessageKeys())
        steps.insert(key, QString());
    return steps;
}

} // namespace

BGScreenSharingSession::BGScreenSharingSession() : ScreenSharingSession(Kind::OutpostConsole, nullptr, emptySteps()) {}

BGScreenSharingSession::BGScreenSharingSession(const std::shared_ptr<TSScreenSharingRequest>& request, const QVariantMap& userInfo)
    : ScreenSharingSession(Kind::OutpostConsole, request, userInfo) {}

void BGScreenSharingSession::installIntoFactory() {
    auto previous = std::make_shared<Factory>();
    *previous = setFactory([previous](const std::shared_ptr<TSScreenSharingRequest>& request,
                                      const QVariantMap& userInfo) -> std::shared_ptr<ScreenSharingSession> {
        if (platform::stringValue(userInfo.value(QStringLiteral("ssType"))) == QLatin1String("RA"))
            return std::make_shared<BGScreenSharingSession>(request, userInfo);
        return *previous ? (*previous)(request, userInfo) : nullptr;
    });
}

void BGScreenSharingSession::startWithOptions(const QVariantMap& options, Handler) {
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        setUserInfoValue(it.key(), it.value());
}

void BGScreenSharingSession::stopWithError(const platform::OptionalError&, Handler) {}

} // namespace tessera
