// What the session tells the agent and the host after sign-in, and the
// sign-out on the web service (api 501).

#include "app/signin/TSUserSession.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSessionImpl.h"
#include "platform/Bundle.h"
#include "platform/Value.h"

namespace tessera {

using namespace signin_detail;
using platform::Error;
using platform::OptionalError;

namespace {

constexpr qint64 SignOutApi = 501;
constexpr qint64 SignOutRefusedCode = 602;

struct HostCode {
    QString code;
    QString logText;  // none: nothing is logged
    bool error = false;
};

// The newer protocol, from the reply's "responseCode".
HostCode newerHostCode(qint64 code) {
    switch (code) {
    case 0:
        return {QStringLiteral("0"), QStringLiteral("Authenticate API Success")};
    case 1006:
        return {QStringLiteral("1"), QStringLiteral("UnableToFetchAdvisorDetails")};
    case 1007:
    case 1008:
    case 1009:
    case 1011:
    case 1077:
        return {QStringLiteral("2"), QStringLiteral("Authorisation Error")};
    case 1012:
        return {QStringLiteral("5"), QStringLiteral("Mismatch Tessera Version Error Code")};
    case 1010:
        return {QStringLiteral("6"), QStringLiteral("OSVersionNotMatching")};
    default:
        return {QStringLiteral("3"), QStringLiteral("TWS Communication Error")};
    }
}

// The older protocol, from the profile's "responseCode" once the reply's is 0.
HostCode olderProfileCode(qint64 code) {
    switch (code) {
    case 0:
        return {QStringLiteral("0"), QStringLiteral("Tessera Access Response Code API Success")};
    case 1007:
    case 1008:
    case 1009:
    case 1011:
    case 1077:
        return {QStringLiteral("2"), QString()};
    case 1012:
        return {QStringLiteral("22"), QString()};
    default:
        return {QStringLiteral("29"), QStringLiteral("Tessera Other Error"), true};
    }
}

// The older protocol, from the reply's "responseCode".
HostCode olderHostCode(qint64 code, const QVariantMap& reply) {
    switch (code) {
    case 0:
    {
        // A profile's code of another kind is none of the profile's answers; none at all reads 0.
        const QVariant profile = reply.value(ReturnParamsKey).toMap().value(TesseraProfileKey).toMap().value(ResponseCodeKey);
        return olderProfileCode(profile.isValid() ? platform::exactInteger(profile).value_or(-1) : 0);
    }
    case 1006:
        return {QStringLiteral("1"), QStringLiteral("UnableToFetchAdvisorDetails")};
    case 1007:
    case 1008:
    case 1009:
        return {QStringLiteral("2"), QString()};
    case 1010:
        return {QStringLiteral("5"), QStringLiteral("OSVersionNotMatching")};
    default:
        return {QStringLiteral("0"), QString()};
    }
}

void sendOnLink(const QVariantMap& message) {
    if (const auto link = TSCommunicationChannel::channelWithIdentifier(1))
        link->sendData(message, [](const QVariant&, const OptionalError&) {});
}

} // namespace

void TSUserSession::setAuthenticationFlagToAgent(bool authenticated) {
    TS_LOG_FUNCTION("-[TSUserSession setAuthenticationFlagToAgent:]");
    sendOnLink({{QStringLiteral("Authentication"), QVariantMap{{QStringLiteral("AuthenticationState"), authenticated}}}});
}

void TSUserSession::sendAuthenticationResponse() {
    TS_LOG_FUNCTION("-[TSUserSession sendAuthenticationResponse]");
    const auto mode = SignInNeighbours::current().mode;
    const bool newer = mode->isNewQuillet();
    const std::optional<QVariantMap> reply = authenticationResponseinfo();
    if (mode->isStandalone() || !reply)
        return;
    // A code of another kind is none of the service's answers; none at all reads 0.
    const QVariant given = reply->value(ResponseCodeKey);
    const qint64 code = given.isValid() ? platform::exactInteger(given).value_or(-1) : 0;
    const HostCode host = newer ? newerHostCode(code) : olderHostCode(code, *reply);
    if (host.error)
        TS_LOG_ERROR("%@", host.logText);
    else if (!host.logText.isNull())
        TS_LOG_INFO("%@", host.logText);

    const QVariant apiVersion = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("ApiVersion"));
    const QVariant tesseraId = info().value(TesseraIdKey);
    platform::DictionaryBuilder message;
    message.set(QStringLiteral("API_VERSION"), apiVersion.isValid() ? QVariant(platform::stringValue(apiVersion)) : QVariant())
        .set(QStringLiteral("MESSAGE_ID"), newer ? QStringLiteral("2001") : QStringLiteral("100"))
        .set(QStringLiteral("RESPONSE_CODE"), host.code)
        .set(QStringLiteral("ACTIVE_SESSIONS"), QStringLiteral("N"))
        .set(TesseraIdKey, tesseraId.isValid() ? QVariant(platform::stringValue(tesseraId)) : QVariant());
    sendOnLink(message);
}

void TSUserSession::closeWithHandler(ReplyHandler handler) {
    TS_LOG_FUNCTION("-[TSUserSession closeWithHandler:]");
    const QVariantMap request{
        {ApiKey, platform::number(SignOutApi)},
        {InputParamsKey, QVariantMap{{TesseraIdKey, QString::number(platform::integerValue(info().value(TesseraIdKey)))},
                                     {QStringLiteral("reasonText"), QStringLiteral("")}}}};
    TS_LOG_DEBUG("START of Log Out Process");
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        if (handler)
            handler(QVariant(), Error(UnknownErrorDomain, CommunicationErrorCode, localizedText(ServerCommunicationMessageKey)));
        return;
    }
    channel->sendData(request, [handler](const QVariant& reply, const OptionalError& error) {
        TS_LOG_FUNCTION("-[TSUserSession closeWithHandler:]_block_invoke");
        const QVariantMap answer = reply.toMap();
        if (!platform::isDictionary(reply) || !answer.contains(ResponseCodeKey)) {
            TS_LOG_ERROR("Advisor Logout Status=Failed");
            TS_LOG_ERROR("Advisor Logout Failed with Error=%@", error ? platform::description(*error) : QStringLiteral("(null)"));
            if (handler)
                handler(QVariant(), error);
            return;
        }
        if (platform::integerValue(answer.value(ResponseCodeKey)) != 0) {
            const QVariant message = answer.value(ResponseMessageKey);
            const Error failure = message.isValid()
                                      ? Error(ServerResponseErrorDomain, SignOutRefusedCode, platform::stringValue(message))
                                      : Error(UnknownErrorDomain, CommunicationErrorCode,
                                              localizedText(ServerCommunicationMessageKey));
            TS_LOG_ERROR("Advisor Logout Status=Failed");
            TS_LOG_ERROR("Logout Failed with Error=%@", failure);
            if (handler)
                handler(QVariant(), failure);
            return;
        }
        if (error) {
            if (handler)
                handler(QVariant(), error);
            return;
        }
        TS_LOG_DEBUG("Logged out request successfully executed");
        if (handler)
            handler(answer, std::nullopt);
    });
    TS_LOG_DEBUG("END of Logout Process");
}

} // namespace tessera
