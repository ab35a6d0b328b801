/*
 * Checks the round trip of TSUpdateDeviceInfo::updateDeviceInfo: a session's user information
 * becomes a request on the fake channel, and the reply's product name is written back into the
 * session. Each test signs in first, then passes a session and looks at the channel's last
 * request, the session or the captured standard error. Replies are delivered from a second thread,
 * so the session double guards its map with a lock. That thread is joined before results are read.
 */
#include "app/views/TSUpdateDeviceInfo.h"
#include "app/foundation/tests/FoundationFakes.h"

#include "platform/Value.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

using namespace tessera;
using foundation_testing::FoundationTest;

namespace {

// A session whose information is guarded by its own lock, as the
// screen-sharing session keeps it.
class LockedSession : public TSUpdateDeviceInfo::Session {
public:
    explicit LockedSession(QVariantMap info) : info_(std::move(info)) {}
    // Returns a copy made under the lock, so the caller can read it while another thread writes to
    // the session.
    QVariantMap userInfo() const override {
        std::lock_guard lock(mutex_);
        return info_;
    }
    void setUserInfoValue(const QString& key, const QVariant& value) override {
        std::lock_guard lock(mutex_);
        info_.insert(key, value);
        ++writes;
    }
    // Counted under the lock but read without it, so read it only after the replying thread has
    // been joined.
    int writes = 0;

private:
    mutable std::mutex mutex_;
    QVariantMap info_;
};

// Has no entry for a machine model, which is why the request is expected to carry an empty
// machineModelId.
const QVariantMap CustomerMac{{"lsid", QStringLiteral("LS-9")},
                              {"sessionId", platform::number(qint64(31))},
                              {"ComputerName", QStringLiteral("Ann's Mac")},
                              {"SystemInfoSerialNumber", QStringLiteral("C02XYZ")},
                              {"SystemInfoUsername", QStringLiteral("ann")},
                              {"SystemInfoOSVersion", QStringLiteral("14.2")}};

// Points standard error at a file for its lifetime, as the file loggers of
// the networking framework and the agent do for good.
class StandardErrorInFile {
public:
    // Keeps a duplicate of the real standard error for the destructor. The flush comes before dup2
    // so that text buffered earlier goes to the old destination and not into the file.
    StandardErrorInFile() : saved_(::dup(STDERR_FILENO)) {
        EXPECT_TRUE(file_.open());
        std::fflush(stderr);
        EXPECT_GE(::dup2(file_.handle(), STDERR_FILENO), 0);
    }
    // Flushes first, so buffered text still lands in the file, then restores the saved descriptor.
    // The temporary file is removed when file_ is destroyed after this body.
    ~StandardErrorInFile() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    // Reads through a second QFile opened by name. file_ shares its offset with the redirected
    // descriptor, so reading through it could disturb where the next output is written.
    QByteArray contents() {
        std::fflush(stderr);
        QFile written(file_.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

private:
    QTemporaryFile file_;
    int saved_;
};

class UpdateDeviceInfoTest : public FoundationTest {
protected:
    // Answers from another thread, as the web-service channel does.
    void replyFromChannelThread(const QVariant& reply, const platform::OptionalError& error = std::nullopt) {
        // Capturing by reference is sound because the thread is joined before this function
        // returns.
        std::thread replier([&] { channel->reply(reply, error); });
        replier.join();
    }
};

} // namespace

TEST_F(UpdateDeviceInfoTest, RequestCarriesTheMachinesDetails) {
    signIn({{"tesseraId", platform::number(qint64(4711))}});
    TSUpdateDeviceInfo::updateDeviceInfo(std::make_shared<LockedSession>(CustomerMac));
    ASSERT_EQ(channel->requests().size(), 1u);
    const QVariantMap input = channel->lastRequest().value("inputParams").toMap();
    // sessionId and tesseraId are taken from the request itself, so this comparison checks only
    // that those keys are present; their values are checked below.
    EXPECT_EQ(input, (QVariantMap{{"lsid", "LS-9"}, {"machineModelId", ""}, {"machineName", "Ann's Mac"}, {"osVersion", "14.2"},
                                  {"serialNumber", "C02XYZ"}, {"sessionId", input.value("sessionId")},
                                  {"tesseraId", input.value("tesseraId")}, {"userName", "ann"}}));
    EXPECT_EQ(platform::integerValue(input.value("sessionId")), 31);
    EXPECT_EQ(platform::integerValue(input.value("tesseraId")), 4711);
    EXPECT_TRUE(platform::isInteger(channel->lastRequest().value("api")));
    // The id was signed in as the number 4711 but must travel as text, while api must be an
    // integer.
    EXPECT_TRUE(platform::isString(channel->lastRequest().value("inputParams").toMap().value("tesseraId")));
}

// The product name is stored through the session's own lock; a reply without
// one stores "Unavailable"; a failure changes nothing.
TEST_F(UpdateDeviceInfoTest, ReplyStoresTheProductName) {
    signIn({{"tesseraId", QStringLiteral("1")}});
    // An invalid productName means that nothing may be stored: the failed row expects no
    // ProductName and no write.
    struct Row {
        QVariant reply;
        platform::OptionalError error;
        QVariant productName;
    } rows[] = {
        {QVariantMap{{"responseCode", 0}, {"returnParams", QVariantMap{{"productMarketName", QStringLiteral("MacBook Pro")}}}},
         std::nullopt, QStringLiteral("MacBook Pro")},
        {QVariantMap{{"responseCode", 0}}, std::nullopt, QStringLiteral("Unavailable")},
        {QVariant(), platform::Error(QStringLiteral("NSURLErrorDomain"), 751, QStringLiteral("Invalid API code.")), QVariant()},
    };
    for (const Row& row : rows) {
        // A new session for each row starts with writes at 0, so one row's product name cannot
        // satisfy the next.
        auto session = std::make_shared<LockedSession>(CustomerMac);
        TSUpdateDeviceInfo::updateDeviceInfo(session);
        replyFromChannelThread(row.reply, row.error);
        EXPECT_EQ(session->userInfo().value("ProductName"), row.productName);
        EXPECT_EQ(session->writes, row.productName.isValid() ? 1 : 0);
    }
}

// What goes to standard error ends up in a log file, so the customer's
// identifiers are not written there.
TEST_F(UpdateDeviceInfoTest, CustomerIdentifiersStayOutOfStandardError) {
    signIn({{"tesseraId", QStringLiteral("1")}});
    QVariantMap customer = CustomerMac;
    customer.insert("ComputerName", QStringLiteral("Annabel Quist's Mac"));
    customer.insert("SystemInfoSerialNumber", QStringLiteral("C02QX7SERIAL"));
    customer.insert("SystemInfoUsername", QStringLiteral("annabel.quist"));
    QByteArray written;
    {
        StandardErrorInFile capture;
        TSUpdateDeviceInfo::updateDeviceInfo(std::make_shared<LockedSession>(customer));
        // A reply that echoes them stays out too.
        replyFromChannelThread(QVariantMap{{"responseCode", 0},
                                           {"returnParams", QVariantMap{{"serialNumber", QStringLiteral("C02QX7SERIAL")},
                                                                        {"productMarketName", QStringLiteral("iMac")}}}});
        // Read inside the block, because the file goes away with capture. The checks run after
        // standard error is restored.
        written = capture.contents();
    }
    // These two show that logging did take place; without them, empty output would pass the checks
    // for absent identifiers.
    EXPECT_TRUE(written.contains("payload_Data: ")) << written.constData();
    EXPECT_TRUE(written.contains("success is ")) << written.constData();
    // The search is case-sensitive, so "Annabel" covers the computer name and "annabel.quist" the
    // user name.
    for (const char* identifier : {"C02QX7SERIAL", "annabel.quist", "Annabel"})
        EXPECT_FALSE(written.contains(identifier)) << identifier << " in " << written.constData();
    // The request itself still carries them.
    EXPECT_EQ(channel->lastRequest().value("inputParams").toMap().value("serialNumber"), QStringLiteral("C02QX7SERIAL"));
}
