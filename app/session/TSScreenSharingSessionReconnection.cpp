// The reconnect timer and the validation of the session token (api 1055), the
// fresh token of a reconnection (api 1008), and the duration timer.

#include "app/session/TSScreenSharingSession.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSessionPrivate.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/signin/TSUserSession.h"
#include "frameworks/networking/NSDictionaryExtention.h"
#include "platform/Value.h"

#include <QLocale>

#include <chrono>
#include <cmath>

namespace tessera {

using Key = SessionInfoKey;
using namespace session_support;

// --- Reconnect timer --------------------------------------------------------------------

void TSScreenSharingSession::startReconnectingTimer() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession startReconnectingTimer]");
    TS_LOG_INFO("-[TSScreenSharingSession startReconnectingTimer]");
    d_->mainQueue.check("the reconnect timer");
    // A stored token means that a timer is armed or still waits for its interval, so a second call
    // changes nothing and the first countdown goes on.
    if (d_->reconnectTimer)
        return;
    platform::Cancellable token;
    // The token is stored before the interval is asked for, so that stopReconnectingTimer can
    // cancel even while the configuration value is still on its way.
    d_->reconnectTimer = token;
    // The timer is armed once the interval is known; without a positive
    // interval there is none.
    std::weak_ptr<TSScreenSharingSession> weak = self();
    TSConfigurationManager::configurationForName(
        QStringLiteral("IXS_CACHE_LOAD_INTERVAL"), [weak, token](const QVariant& value, const platform::OptionalError&) {
            // The value may arrive late and on another queue, while the state used below belongs
            // to the main queue. A session that is gone by then gets no timer.
            onMainQueue(weak, [weak, token, value](TSScreenSharingSession& session) {
                const double seconds = platform::doubleValue(value);
                // The finite test is needed beside the sign test: NaN compares false with
                // everything, so "seconds <= 0" alone would let it through to the conversion.
                if (!value.isValid() || !std::isfinite(seconds) || seconds <= 0) {
                    session.d_->mainQueue.check("the reconnect timer");
                    // The field is emptied so that a later start can try again, but only while
                    // this token is live. After a stop and a new start the field holds the newer
                    // timer's token, which a late answer must not clear.
                    if (session.d_->reconnectTimer && !token.isCancelled())
                        session.d_->reconnectTimer.reset();
                    return;
                }
                // The cap of 365 days (31,536,000 s, about 3.2e16 ns) keeps the count far inside
                // 64 bits, where a huge configured value would overflow. Fractions survive: 1.5
                // becomes 1,500,000,000 ns.
                const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::duration<double>(std::min(seconds, 365.0 * 24 * 3600)));
                mainQueue()->after(
                    interval,
                    [weak] {
                        // The armed work holds the session weakly, so a long interval does not
                        // keep a finished session alive.
                        if (const auto fired = weak.lock())
                            fired->reconnectTimerFired();
                    },
                    token);
            });
        });
}

void TSScreenSharingSession::stopReconnectingTimer() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession stopReconnectingTimer]");
    TS_LOG_INFO("-[TSScreenSharingSession stopReconnectingTimer]");
    d_->mainQueue.check("the reconnect timer");
    // The field is emptied in the same step that takes the token out, so a start right after this
    // arms a new timer. Without a timer the call does nothing.
    const auto timer = std::exchange(d_->reconnectTimer, std::nullopt);
    if (timer)
        timer->cancel();
}

void TSScreenSharingSession::reconnectTimerFired() {
    // The timer fires once. Its spent token has to leave the field first, or
    // startReconnectingTimer would take it for a running timer and return.
    stopReconnectingTimer();
    // The verdict is not needed here, because requestTokenValidation itself asks for a fresh token
    // when the old one is not validated.
    validateSSTokenForSession([](bool) {});
}

// --- Token validation (api 1055) ------------------------------------------------------------

void TSScreenSharingSession::validateSSTokenForSession(ValidationCompletion completion) {
    requestTokenValidation([completion](std::optional<bool> verdict) {
        // When there is no usable answer the completion is not called at all, so a caller must not
        // depend on hearing back.
        if (verdict && completion)
            completion(*verdict);
    });
}

// Sends api 1055; the verdict is none when there is no usable answer. An
// unvalidated token fetches a fresh one before the verdict is told.
void TSScreenSharingSession::requestTokenValidation(std::function<void(std::optional<bool> verdict)> verdict) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession validateSSTokenForSession:]");
    const QVariant token = info(Key::ssToken);
    const QVariantMap request{
        {QStringLiteral("api"), platform::number(qint64(1055))},
        {QStringLiteral("inputParams"),
         QVariantMap{{QStringLiteral("tesseraId"), advisorTesseraIdText()},
                     {QStringLiteral("sessionId"), platform::number(infoSessionId())},
                     {QStringLiteral("ssToken"), token.isValid() ? token : QVariant(QString())}}}};
    std::weak_ptr<TSScreenSharingSession> weak = self();
    sendToWebService(request, [weak, verdict](const QVariant& reply, const platform::OptionalError& error) {
        TS_LOG_FUNCTION("-[TSScreenSharingSession validateSSTokenForSession:]_block_invoke");
        // If the session is gone when the reply comes, the verdict is not told either, not even as
        // none.
        const auto session = weak.lock();
        if (!session)
            return;
        const auto fail = [&verdict] {
            if (verdict)
                verdict(std::nullopt);
        };
        if (!platform::isDictionary(reply)) {
            TS_LOG_INFO("isSSValidate response not received from the server.");
            return fail();
        }
        const QVariantMap answer = reply.toMap();
        const QVariant code = answer.value(QStringLiteral("responseCode"));
        // A missing code is refused by its own test, so that it cannot pass for the success code
        // 0.
        if (!code.isValid() || platform::integerValue(code) != 0) {
            TS_LOG_INFO("isSSValidate token is failure while fetching the token");
            return fail();
        }
        // The reply is judged before the error, so this branch is reached only by a dictionary
        // with code 0 that comes together with an error.
        if (error) {
            TS_LOG_ERROR("Tessera Token Validation Status=Failed");
            TS_LOG_ERROR("Tessera Token Validation Failed with :%@", *error);
            return fail();
        }
        const bool validated = platform::boolValue(
            answer.value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("isSSTokenValidated")));
        // This call sends the 1008 request and does not wait for its reply. A verdict of false
        // therefore does not tell the caller that a new token is already stored.
        if (!validated)
            session->createSessionForReconnectScenario();
        if (verdict)
            verdict(validated);
    });
}

// --- A fresh token (api 1008) ---------------------------------------------------------------

std::optional<QVariantMap> TSScreenSharingSession::payloadForGetTokenForTWS() const {
    const auto advisor = TSUserSession::currentSession();
    if (!advisor)
        return std::nullopt;
    // The local map hides the helper advisorInfo() of the same name; the values come from the
    // session object checked just above.
    const QVariantMap advisorInfo = advisor->info();
    const QVariantMap profile = advisorInfo.value(QStringLiteral("tesseraProfile")).toMap();
    QVariantMap parameters{{QStringLiteral("tesseraId"), advisorInfo.value(QStringLiteral("tesseraId"))}};
    // Values the session does not have are left out of the request instead of being sent as null.
    const auto copyIfPresent = [&](const QString& from, const QString& to) {
        if (info(from).isValid())
            parameters.insert(to, info(from));
    };
    copyIfPresent(Key::lsid, QStringLiteral("lsid"));
    copyIfPresent(Key::sessionId, QStringLiteral("sessionId"));
    // The sender depends on the profile: with autoLogin 1 it is the profile's tesseraEmailId, with
    // 0 the advisor's own fromId.
    parameters.insert(QStringLiteral("fromId"), platform::integerValue(profile.value(QStringLiteral("autoLogin"))) != 0
                                                    ? profile.value(QStringLiteral("tesseraEmailId"))
                                                    : advisorInfo.value(QStringLiteral("fromId")));
    copyIfPresent(Key::customerCorvanaId, QStringLiteral("toId"));
    if (advisorInfo.contains(QStringLiteral("advisorBusinessUnit")))
        parameters.insert(QStringLiteral("businessUnit"), advisorInfo.value(QStringLiteral("advisorBusinessUnit")));
    // Only the exact text "YES" makes this an iOS request; any other text gives macOS.
    return QVariantMap{
        {QStringLiteral("api"), QStringLiteral("1008")},
        {QStringLiteral("osType"),
         infoText(Key::iOSSession) == QLatin1String("YES") ? QStringLiteral("iOS") : QStringLiteral("macOS")},
        {QStringLiteral("inputParams"), parameters}};
}

void TSScreenSharingSession::createSessionForReconnectScenario() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession createSessionForReconnectScenario]");
    TS_LOG_INFO("-[TSScreenSharingSession createSessionForReconnectScenario]");
    const auto request = payloadForGetTokenForTWS();
    if (!request) {
        TS_LOG_ERROR("No advisor session: no session token can be requested.");
        return;
    }
    std::weak_ptr<TSScreenSharingSession> weak = self();
    sendToWebService(*request, [weak](const QVariant& reply, const platform::OptionalError& error) {
        TS_LOG_FUNCTION("-[TSScreenSharingSession createSessionForReconnectScenario]_block_invoke");
        const auto session = weak.lock();
        // An error or a reply of another shape ends here without a report, and the session keeps
        // its old token.
        if (!session || error || !platform::isDictionary(reply))
            return;
        const QVariantMap answer = reply.toMap();
        const QVariant code = answer.value(QStringLiteral("responseCode"));
        const QVariant token = answer.value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("ssToken"));
        if (!code.isValid() || platform::integerValue(code) != 0)
            return;
        // A reply without a usable token leaves the session as it is.
        if (!platform::isString(token) || token.toString().isEmpty()) {
            TS_LOG_ERROR("The session token reply holds no token.");
            return;
        }
        TS_LOG_DEBUG("returnedData: %@", NSDictionaryExtention::hideValue(answer, QStringLiteral("ssToken")));
        // This flag lets updateTWSWithEventForReloadIXSCacheSessionStatus report the reload later;
        // that method then sets it back to false.
        session->setInfo(Key::reconnectIXSSession, true);
        session->setInfo(Key::ssToken, token);
        // The view and the startup block belong to the main queue. The session is looked up again
        // there, as it may have gone since the reply.
        mainQueue()->async([weak] {
            TS_LOG_FUNCTION("-[TSScreenSharingSession createSessionForReconnectScenario]_block_invoke_2");
            const auto session = weak.lock();
            if (!session)
                return;
            const auto view = session->sessionView();
            if (!view)
                return;
            // The view is closed while its delegate is still set, so what it reports during the
            // close can still be delivered; afterwards the delegate is detached.
            view->closeSession();
            view->setDelegate({});
            if (!session->hasStartupBlock())
                return;
            // The startup block gets an error although the token arrived, because the view has
            // just been closed. The last argument adds the recovery attempter and its options to
            // the error.
            const platform::Error failure =
                session->errorWithDomain(QStringLiteral("TSReconnectFailure"), 1,
                                         localizedText(QStringLiteral("LOC_ReconnectingErrorMessage")), true);
            TS_LOG_ERROR("Reconnect Tessera Session Status=Failed");
            TS_LOG_ERROR("Failed to reconnect session with Error=%@", failure);
            session->callStartupBlock(failure);
        });
    });
}

// --- Duration timer -----------------------------------------------------------------------

void TSScreenSharingSession::startTimer() {
    d_->mainQueue.check("the duration timer");
    // A second start would otherwise run two chains of ticks, of which stopTimer could cancel only
    // one.
    if (d_->durationTimer)
        return;
    platform::Cancellable token;
    d_->durationTimer = token;
    // Repeats every second until the token is cancelled.
    std::weak_ptr<TSScreenSharingSession> weak = self();
    // The function refers to itself weakly and only the pending work holds it strongly. A strong
    // reference to itself would be a cycle that never frees it; this way it goes when no next tick
    // is waiting.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [weak, token, tickRef = std::weak_ptr<std::function<void()>>(tick)] {
        const auto session = weak.lock();
        const auto next = tickRef.lock();
        if (!session || !next || token.isCancelled())
            return;
        session->timerFired();
        // Each tick arms the next after its work, so ticks drift slightly. The shown duration does
        // not, since it is computed from the start date and not by counting ticks.
        mainQueue()->after(std::chrono::seconds(1), [next] { (*next)(); }, token);
    };
    mainQueue()->after(std::chrono::seconds(1), [tick] { (*tick)(); }, token);
}

void TSScreenSharingSession::stopTimer() {
    d_->mainQueue.check("the duration timer");
    const auto timer = std::exchange(d_->durationTimer, std::nullopt);
    if (timer)
        timer->cancel();
}

void TSScreenSharingSession::timerFired() {
    // The locale is part of the key because the same text can mean another date elsewhere: 1/2 is
    // 2 January in one locale and 1 February in another.
    const auto key = std::make_pair(infoText(Key::startTimeText), QLocale().name());
    d_->mainQueue.check("the duration timer");
    if (d_->startTextRead != key) {
        d_->startTextRead = key;
        d_->startRead = dateFromShortDateMediumTimeText(key.first);
    }
    const auto duration = calculateDurationInHHMMSS(d_->startRead, now());
    // Without a readable start the old duration is removed, so that no stale value stays in the
    // session's info.
    if (duration)
        setInfo(Key::sessionDuration, *duration);
    else
        removeUserInfoValue(Key::sessionDuration);
}

std::optional<QString> TSScreenSharingSession::calculateDurationInHHMMSS(const std::optional<QDateTime>& date,
                                                                        const QDateTime& now) {
    if (!date)
        return std::nullopt;
    // The span is split as a positive number and the sign is put back on each part. 3725 s gives
    // 01:02:05 and -3725 s gives -1:-2:-5. Hours are not wrapped into days: 360,000 s gives
    // 100:00:00.
    const qint64 span = date->secsTo(now);
    const qint64 sign = span < 0 ? -1 : 1;
    const qint64 total = span * sign;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1:%2:%3")
        .arg(two(sign * (total / 3600)), two(sign * (total / 60 % 60)), two(sign * (total % 60)));
}

} // namespace tessera
