#pragma once

// Fakes shared by the foundation's tests: the web-service channel 0, a log
// recorder, and a fixture that puts a fresh advisor session, channel registry
// and shell in place for each test.

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/foundation/ActiveWindowCustomers.h"
#include "app/foundation/FoundationNeighbours.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSUserSession.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/TAVLogger.h"
#include "testing/RecordingLogger.h"
#include "testing/WebServiceStandIn.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation_testing {

// Channel 0: records each request and keeps its handler until the test answers.
class FakeWebServiceChannel : public tessera::TSTWSChannel {
public:
    FakeWebServiceChannel() : TSTWSChannel(testing_support::standInChannelNeighbours()) {}
    void sendData(const QVariant& payload, ReplyHandler handler) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(payload);
        handlers_.push_back({payload, std::move(handler)});
    }

    std::vector<QVariant> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    QVariantMap lastRequest() const {
        std::lock_guard lock(mutex_);
        return requests_.empty() ? QVariantMap() : requests_.back().toMap();
    }
    std::size_t pendingCount() const {
        std::lock_guard lock(mutex_);
        return handlers_.size();
    }
    // Answers the oldest request still waiting.
    void reply(const QVariant& reply, const platform::OptionalError& error = std::nullopt) {
        ReplyHandler handler;
        {
            std::lock_guard lock(mutex_);
            ASSERT_FALSE(handlers_.empty()) << "no request waits for a reply";
            handler = std::move(handlers_.front().second);
            handlers_.pop_front();
        }
        if (handler)
            handler(reply, error);
    }
    // Answers the oldest waiting request of the api (its "api" as a number or text).
    void replyTo(qint64 api, const QVariant& reply, const platform::OptionalError& error = std::nullopt) {
        ReplyHandler handler;
        {
            std::lock_guard lock(mutex_);
            const auto found = std::find_if(handlers_.begin(), handlers_.end(), [api](const auto& waiting) {
                return waiting.first.toMap().value(QStringLiteral("api")).toLongLong() == api;
            });
            ASSERT_NE(found, handlers_.end()) << "no request of api " << api << " waits for a reply";
            handler = std::move(found->second);
            handlers_.erase(found);
        }
        if (handler)
            handler(reply, error);
    }
    // The requests so far of one api.
    std::vector<QVariantMap> requestsOf(qint64 api) const {
        std::lock_guard lock(mutex_);
        std::vector<QVariantMap> found;
        for (const QVariant& request : requests_)
            if (request.toMap().value(QStringLiteral("api")).toLongLong() == api)
                found.push_back(request.toMap());
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<QVariant> requests_;
    std::deque<std::pair<QVariant, ReplyHandler>> handlers_;
};

using LogRecorder = testing_support::RecordingLogger;

// The message part of each application line ("... TSID=<id> : <function>:<line> <message>").
inline QStringList messages(const QStringList& lines) {
    static const QRegularExpression shape(QStringLiteral("TSID=-?\\d+ :\\s?.*?:\\d+ (.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QStringList result;
    for (const QString& line : lines) {
        const auto match = shape.match(line);
        result.append(match.hasMatch() ? match.captured(1) : line);
    }
    return result;
}

// Lines one per row, for readable failures.
inline std::string joined(const QStringList& lines) {
    return lines.join(QLatin1Char('\n')).toStdString();
}

class FoundationTest : public ::testing::Test {
protected:
    void SetUp() override {
        tav::TAVLogger::setLogLevel(6);
        tav::LogRegistry::shared().addLogger(log);
        tessera::TSUserSession::resetCurrentSessionForTesting();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        // The shell is there before the foundation runs, as at the
        // application's start: the foundation reads its delegate.
        composeFoundation();
        tessera::TSCommunicationChannel::resetForTesting();
        tessera::TSCommunicationChannel::setChannelForTesting(0, channel);
    }
    void TearDown() override {
        tessera::FoundationNeighbours::composeWith(std::nullopt);
        tessera::TSCommunicationChannel::resetForTesting();
        tav::TAVLogger::resetForTesting();
    }

    // The foundation reads the coordinator's delegate and the advisor's
    // session of the moment, as main composes it, in an application without
    // advisor windows.
    static void composeFoundation() {
        tessera::FoundationNeighbours::composeWith(tessera::FoundationNeighbours(
            tessera::TSMainViewController::sharedController()->appDelegate(), tessera::TSUserSession::currentSession(),
            std::make_shared<tessera::ActiveWindowCustomers>()));
    }

    static void signIn(const QVariantMap& info, bool valid = true) {
        const auto session = tessera::TSUserSession::currentSession();
        session->setInfo(info);
        session->setIsSessionValid(valid);
    }

    // Runs the work already posted to the main queue.
    static void runMainQueue() {
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
    }

    QStringList loggedMessages() { return messages(log->takeTexts()); }

    std::shared_ptr<FakeWebServiceChannel> channel = std::make_shared<FakeWebServiceChannel>();
    std::shared_ptr<LogRecorder> log = std::make_shared<LogRecorder>();
};

} // namespace foundation_testing
