/*
 * Publishes, browses for and resolves services whose records are files in a folder that processes
 * share. The fixture puts that folder under a temporary home and runs the services and browsers on
 * one manual queue, so time passes only when a test advances it. What they report lands in one
 * Outcomes object, whose lists the tests compare by count and order. Some tests write record files
 * by hand to imitate other programs; the last ones start a real second process.
 */
#include "platform/ServiceDiscovery.h"

#include "platform/ManualQueue.h"
#include "platform/Paths.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <vector>

using platform::DiscoverableService;
using platform::DiscoverableServicePtr;
using platform::ServiceBrowser;
using platform::ServiceDiscovery;
using namespace std::chrono_literals;

namespace {

const QString AgentType = QStringLiteral("_TS1234._tcp.");
const QString StatisticsType = QStringLiteral("_SS1234._tcp.");

// The complete error map as a delegate gets it, so that comparing with it checks the code and the
// domain, and also that no other key is present.
QVariantMap errorOf(ServiceDiscovery::ErrorCode code) {
    return {{QStringLiteral("NSNetServicesErrorCode"), static_cast<qint64>(code)},
            {QStringLiteral("NSNetServicesErrorDomain"), qint64(10)}};
}

// What the services and browsers of a test reported; everything runs on the
// test's manual queue, so no locking.
class Outcomes : public platform::DiscoverableServiceDelegate, public platform::ServiceBrowserDelegate {
public:
    // Findings and removals share one list, told apart by the flag, so that a test can check their
    // order among each other.
    struct Browse {
        bool found;
        DiscoverableServicePtr service;
        bool moreComing;
    };

    void serviceDidPublish(DiscoverableService& service) override { published.push_back(&service); }
    void serviceDidNotPublish(DiscoverableService& service, const QVariantMap& error) override {
        notPublished.push_back({&service, error});
    }
    void serviceDidResolveAddress(DiscoverableService& service) override { resolved.push_back(&service); }
    void serviceDidNotResolve(DiscoverableService& service, const QVariantMap& error) override {
        notResolved.push_back({&service, error});
    }
    void browserDidFindService(ServiceBrowser&, DiscoverableServicePtr service, bool moreComing) override {
        browsed.push_back({true, service, moreComing});
    }
    void browserDidRemoveService(ServiceBrowser&, DiscoverableServicePtr service, bool moreComing) override {
        browsed.push_back({false, service, moreComing});
    }
    void browserDidNotSearch(ServiceBrowser&, const QVariantMap& error) override { notSearched.push_back(error); }

    // Raw pointers, kept to compare identities. They do not keep a service alive: once a test has
    // dropped its own pointer, the entry here must not be followed. The entries of browsed do
    // share ownership.
    std::vector<DiscoverableService*> published;
    std::vector<std::pair<DiscoverableService*, QVariantMap>> notPublished;
    std::vector<DiscoverableService*> resolved;
    std::vector<std::pair<DiscoverableService*, QVariantMap>> notResolved;
    std::vector<Browse> browsed;
    std::vector<QVariantMap> notSearched;
};

class ServiceDiscoveryTest : public ::testing::Test {
protected:
    // The delegate is set before publishing and the queue is run until idle, so the outcome is
    // recorded when this returns. The caller has to hold on to the returned service, because
    // destroying it withdraws the publication.
    DiscoverableServicePtr publish(const QString& type, const QString& name, int port) {
        auto service = DiscoverableService::create(ServiceDiscovery::DefaultDomain, type, name, port, queue);
        service->setDelegate(outcomes);
        service->publish();
        queue->runUntilIdle();
        return service;
    }

    // The first look at the records happens within this call. Later ones come every 500 ms of the
    // queue's time, which is why the tests advance by that much to let a browser notice a change.
    std::shared_ptr<ServiceBrowser> browse(const QString& type) {
        auto browser = ServiceBrowser::create(queue, 500ms);
        browser->setDelegate(outcomes);
        browser->searchForServicesOfType(type, QStringLiteral("local."));
        queue->runUntilIdle();
        return browser;
    }

    // Does only the work that is due now. A service that cannot be found yet is reported neither
    // way until the test advances the queue.
    void resolve(const DiscoverableServicePtr& service, std::chrono::milliseconds timeout) {
        service->setDelegate(outcomes);
        service->resolveWithTimeout(timeout);
        queue->runUntilIdle();
    }

    // A record as another program would have left it.
    void writeRecord(const QString& name, qint64 pid, qint64 processStart, const QByteArray& raw = {},
                     const QString& token = QStringLiteral("t")) {
        // A failed ASSERT in a helper returns from the helper only; the test that called it goes
        // on, marked as failed.
        ASSERT_TRUE(platform::Paths::createFolder(ServiceDiscovery::recordFolder(), true).ok());
        // The token tells apart two publications that agree in everything else. A non-empty raw
        // text is written in place of this record, and pid, start and token then go unused.
        const QJsonObject record{{"pid", pid},          {"processStart", processStart}, {"token", token},
                                 {"domain", "local."}, {"type", AgentType},            {"name", name},
                                 {"host", "localhost"}, {"port", 4000},                {"txt", ""}};
        QFile file(recordFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(raw.isEmpty() ? QJsonDocument(record).toJson() : raw);
    }

    // The file is named by the SHA-1 of the lowercased domain, type and name, joined by line
    // feeds. "Agent" and "agent" thus share one file, while another type gives another file. The
    // tests depend on this being the very name a publication uses; otherwise a record written here
    // would not be the one that is replaced.
    static QString recordFile(const QString& name) {
        const QString identity = (QStringLiteral("local.\n") + AgentType + QLatin1Char('\n') + name).toLower();
        const QString key = QString::fromLatin1(
            QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex());
        return ServiceDiscovery::recordFolder() + QLatin1Char('/') + key + QStringLiteral(".json");
    }

    // The record's file last changed long ago, as a record of a program that runs for a while.
    static void makeOld(const QString& name) {
        // ReadWrite leaves the content as it is, where WriteOnly would empty the file.
        QFile file(recordFile(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000), QFileDevice::FileModificationTime));
    }

    // Declared first, so it is made before the queue and the outcomes and destroyed after them.
    testing_support::TemporaryHome home;
    std::shared_ptr<platform::ManualQueue> queue = platform::ManualQueue::create();
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
};

// The start time is field 22 of the line. The program's name, field 2, stands in parentheses and
// may itself hold spaces or parentheses, so the split starts behind the last one. There field 3
// has index 0, which gives field 22 the index 19.
qint64 ownProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    EXPECT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(19).toLongLong();
}

// No process has the pid pid_max: pids stay below it.
qint64 pidOfNobody() {
    QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().trimmed().toLongLong();
}

// --- In one process --------------------------------------------------------------------

TEST_F(ServiceDiscoveryTest, PublishedServiceIsFoundResolvedAndRemoved) {
    auto agent = publish(AgentType, QString(), 50123);
    auto statistics = publish(StatisticsType, QString(), 50124);
    ASSERT_EQ(outcomes->published.size(), 2u);
    EXPECT_EQ(agent->name(), QSysInfo::machineHostName());  // the empty name becomes the computer's
    EXPECT_EQ(agent->port(), 50123);

    auto browser = browse(AgentType);
    ASSERT_EQ(outcomes->browsed.size(), 1u);  // only the type asked for
    const auto found = outcomes->browsed[0];
    EXPECT_TRUE(found.found);
    EXPECT_FALSE(found.moreComing);
    EXPECT_EQ(found.service->type(), AgentType);
    EXPECT_EQ(found.service->domain(), QStringLiteral("local."));
    EXPECT_EQ(found.service->name(), agent->name());
    // Browsing tells only which service exists; its port stays -1 until the service is resolved.
    EXPECT_EQ(found.service->port(), -1);

    resolve(found.service, 5s);
    ASSERT_EQ(outcomes->resolved.size(), 1u);
    EXPECT_EQ(found.service->hostName(), QStringLiteral("localhost"));
    EXPECT_EQ(found.service->port(), 50123);
    const QList<QByteArray> addresses = found.service->addresses();
    ASSERT_EQ(addresses.size(), 1);
    // 50123 is 0xC3CB: the platform's IPv4 socket address, port in network order.
    EXPECT_EQ(addresses[0], QByteArray::fromHex("1002c3cb7f000001" "0000000000000000"));

    agent->stop();
    // The browser learns of the withdrawal only at its next look, one interval later.
    queue->advance(500ms);
    ASSERT_EQ(outcomes->browsed.size(), 2u);
    EXPECT_FALSE(outcomes->browsed[1].found);
    EXPECT_EQ(outcomes->browsed[1].service, found.service);  // the same object as found
}

TEST_F(ServiceDiscoveryTest, SeveralServicesFoundTogetherSayMoreIsComing) {
    // Both are published before the browser exists, so a single look finds them: the first report
    // announces another, the last does not.
    auto first = publish(AgentType, QStringLiteral("one"), 4001);
    auto second = publish(AgentType, QStringLiteral("two"), 4002);
    auto browser = browse(AgentType);
    ASSERT_EQ(outcomes->browsed.size(), 2u);
    EXPECT_TRUE(outcomes->browsed[0].moreComing);
    EXPECT_FALSE(outcomes->browsed[1].moreComing);

    // Nothing changed: the next poll reports nothing; a browser that stopped hears nothing.
    queue->advance(500ms);
    EXPECT_EQ(outcomes->browsed.size(), 2u);
    browser->stop();
    first->stop();
    // Four intervals pass, in which a browser still at work would have reported the removal.
    queue->advance(2s);
    EXPECT_EQ(outcomes->browsed.size(), 2u);
}

TEST_F(ServiceDiscoveryTest, NameInUseIsReportedAsCollision) {
    auto first = publish(AgentType, QStringLiteral("Agent"), 4001);
    auto sameName = publish(AgentType, QStringLiteral("agent"), 4002);  // names ignore case
    auto otherType = publish(StatisticsType, QStringLiteral("Agent"), 4003);
    // The type is part of the identity, so the same name under another type does not collide.
    EXPECT_EQ(outcomes->published, (std::vector<DiscoverableService*>{first.get(), otherType.get()}));
    ASSERT_EQ(outcomes->notPublished.size(), 1u);
    EXPECT_EQ(outcomes->notPublished[0].first, sameName.get());
    EXPECT_EQ(outcomes->notPublished[0].second, errorOf(ServiceDiscovery::CollisionError));

    // Once the first publisher withdraws, the name is free.
    first.reset();
    // The reset dropped the last pointer to the first service, so its destruction, without a call
    // of stop(), has to free the name.
    auto again = publish(AgentType, QStringLiteral("agent"), 4002);
    EXPECT_EQ(outcomes->published.back(), again.get());
}

TEST_F(ServiceDiscoveryTest, BadRequestsAreRefusedWithTheirCodes) {
    // Each request has one fault: port 0, an empty type, and a port above 65535, the largest there
    // is.
    auto noPort = publish(AgentType, QStringLiteral("a"), 0);
    auto noType = publish(QString(), QStringLiteral("b"), 4000);
    auto bigPort = publish(AgentType, QStringLiteral("c"), 70000);
    ASSERT_EQ(outcomes->notPublished.size(), 3u);
    for (const auto& [service, error] : outcomes->notPublished)
        EXPECT_EQ(error, errorOf(ServiceDiscovery::BadArgumentError));

    auto browser = browse(QString());
    auto busy = browse(AgentType);
    // The browser is already searching, so a second search is refused.
    busy->searchForServicesOfType(AgentType, QString());
    queue->runUntilIdle();
    ASSERT_EQ(outcomes->notSearched.size(), 2u);
    EXPECT_EQ(outcomes->notSearched[0], errorOf(ServiceDiscovery::BadArgumentError));
    EXPECT_EQ(outcomes->notSearched[1], errorOf(ServiceDiscovery::ActivityInProgress));
}

TEST_F(ServiceDiscoveryTest, RecordsOfEndedProcessesAreIgnoredAndReplaced) {
    writeRecord(QStringLiteral("dead"), pidOfNobody(), 1);
    // The pid alone would make this record look alive. Its start time is one off from ours, as if
    // the pid had been given to a new process after the publisher ended.
    writeRecord(QStringLiteral("reused"), ::getpid(), ownProcessStart() + 1);  // our pid, another process
    writeRecord(QStringLiteral("garbage"), 0, 0, "{\"pid\": \"not a record");
    writeRecord(QStringLiteral("alive"), ::getpid(), ownProcessStart());

    auto browser = browse(AgentType);
    ASSERT_EQ(outcomes->browsed.size(), 1u);
    EXPECT_EQ(outcomes->browsed[0].service->name(), QStringLiteral("alive"));

    // A service made to be resolved, not published: it has no port yet, and its domain is left
    // empty.
    auto dead = DiscoverableService::create({}, AgentType, QStringLiteral("dead"), -1, queue);
    resolve(dead, 1s);
    EXPECT_TRUE(outcomes->notResolved.empty());  // still looking
    // Reaches the timeout exactly. The record on disk names a process that does not exist, so it
    // must not count as an answer before then.
    queue->advance(1s);
    ASSERT_EQ(outcomes->notResolved.size(), 1u);
    EXPECT_EQ(outcomes->notResolved[0].second, errorOf(ServiceDiscovery::TimeoutError));

    // The record left under this name belongs to no running process, so publishing takes it over
    // instead of reporting a collision.
    auto replacing = publish(AgentType, QStringLiteral("reused"), 4100);
    EXPECT_EQ(outcomes->published.back(), replacing.get());
}

// A record file that has not changed is not read again, and one that changes
// is: rewritten in place by another publication of its name, even at its old
// size and time, or whole at last after being found half written.
TEST_F(ServiceDiscoveryTest, RecordFilesThatChangeAreReadAgain) {
    writeRecord(QStringLiteral("alive"), ::getpid(), ownProcessStart(), {}, QStringLiteral("first"));
    // Cut off in the middle, as a reader may find a file that is still being written.
    writeRecord(QStringLiteral("late"), ::getpid(), ownProcessStart(), "{\"pid\": ");
    makeOld(QStringLiteral("alive"));
    makeOld(QStringLiteral("late"));
    auto browser = browse(AgentType);
    ASSERT_EQ(outcomes->browsed.size(), 1u);
    const auto first = outcomes->browsed[0].service;
    EXPECT_EQ(first->name(), QStringLiteral("alive"));
    queue->advance(500ms);
    EXPECT_EQ(outcomes->browsed.size(), 1u);

    // "again" is as long as "first", and makeOld sets the same time as before, so the file's size
    // and modification time both match the old ones. Only the token differs, and a check of size
    // and time alone would miss the change.
    writeRecord(QStringLiteral("alive"), ::getpid(), ownProcessStart(), {}, QStringLiteral("again"));
    makeOld(QStringLiteral("alive"));
    writeRecord(QStringLiteral("late"), ::getpid(), ownProcessStart());
    queue->advance(500ms);
    // One report from before and three new ones: the old "alive" removed, then "alive" and "late"
    // found. The last two may come in either order, so their names are sorted before they are
    // compared.
    ASSERT_EQ(outcomes->browsed.size(), 4u);
    EXPECT_FALSE(outcomes->browsed[1].found);
    EXPECT_EQ(outcomes->browsed[1].service, first);
    QStringList found;
    for (std::size_t i = 2; i < outcomes->browsed.size(); ++i) {
        EXPECT_TRUE(outcomes->browsed[i].found);
        found << outcomes->browsed[i].service->name();
    }
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("alive"), QStringLiteral("late")}));
    EXPECT_NE(outcomes->browsed[2].service, first);
}

TEST_F(ServiceDiscoveryTest, ResolutionWaitsForAServiceThatAppearsInTime) {
    auto later = DiscoverableService::create({}, AgentType, QStringLiteral("later"), -1, queue);
    resolve(later, 2s);
    queue->advance(1s);
    EXPECT_TRUE(outcomes->resolved.empty());
    // Published one second into the two that the resolution may take. The 200 ms that follow end
    // at 1.2 s, so the answer has to come from looking again, well before the timeout.
    auto publisher = publish(AgentType, QStringLiteral("later"), 4200);
    queue->advance(200ms);
    ASSERT_EQ(outcomes->resolved.size(), 1u);
    EXPECT_EQ(later->port(), 4200);
    EXPECT_TRUE(outcomes->notResolved.empty());
}

TEST_F(ServiceDiscoveryTest, RecordFolderThatCannotBeMadeIsReported) {
    // Opening a file does not create the folders above it, so the runtime folder has to exist
    // before the blocker can be placed.
    ASSERT_TRUE(platform::Paths::ensure(platform::Paths::Folder::Runtime).ok());
    QFile blocker(ServiceDiscovery::recordFolder());  // a file where the folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto service = publish(AgentType, QStringLiteral("x"), 4000);
    ASSERT_EQ(outcomes->notPublished.size(), 1u);
    EXPECT_EQ(outcomes->notPublished[0].second, errorOf(ServiceDiscovery::UnknownError));
}

// --- Across processes ------------------------------------------------------------------

// A helper process that publishes a service until told to stop or killed.
class Publisher {
public:
    // A helper that fails to start is not reported here; it shows in firstLine(), which then
    // returns an empty string.
    Publisher(const QString& type, const QString& name, int port) {
        process_.start(testing_support::besideProgram(QStringLiteral(TESSERA_NET_TEST_HELPER)),
                       {QStringLiteral("publish"), type, name, QString::number(port)});
        process_.waitForStarted(5000);
    }
    // A failed assertion leaves the test early, and the helper would otherwise publish on. After
    // kill() there is nothing left to do here.
    ~Publisher() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Looks for a buffered line first, since waiting is for new output only. The 5 seconds apply
    // to each wait, not to the whole; when one runs out or the helper ends, whatever has arrived
    // is returned, possibly nothing.
    QString firstLine() {
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    // The helper gets no chance to withdraw its service, so its record stays on disk. Waiting
    // matters: an unreaped process keeps its pid and its start time in /proc, and its record could
    // still pass for a live one.
    void kill() {
        process_.kill();
        process_.waitForFinished(5000);  // reaped: no zombie is left
    }

private:
    QProcess process_;
};

TEST_F(ServiceDiscoveryTest, ServicePublishedByAnotherProcessIsFoundUntilItDies) {
    Publisher child(AgentType, QStringLiteral("Agent"), 50200);
    // The helper prints this once it has published, so the record is there before the browser
    // looks.
    ASSERT_EQ(child.firstLine(), QStringLiteral("published Agent"));

    auto browser = browse(AgentType);
    ASSERT_EQ(outcomes->browsed.size(), 1u);
    auto found = outcomes->browsed[0].service;
    resolve(found, 5s);
    ASSERT_EQ(outcomes->resolved.size(), 1u);
    EXPECT_EQ(found->port(), 50200);
    EXPECT_EQ(found->hostName(), QStringLiteral("localhost"));

    auto rival = publish(AgentType, QStringLiteral("Agent"), 50201);
    ASSERT_EQ(outcomes->notPublished.size(), 1u);
    EXPECT_EQ(outcomes->notPublished[0].second, errorOf(ServiceDiscovery::CollisionError));

    child.kill();  // its record stays behind
    auto fresh = browse(AgentType);
    EXPECT_EQ(outcomes->browsed.size(), 1u);  // the dead process's record is not returned
    // Left running, it would report the successor too and upset the count of three below.
    fresh->stop();

    // The queue's clock has not moved since the helper died, so the first browser has yet to
    // notice the loss. Its next look meets the old publication gone and the new one present, and
    // reports both together: the removal, with more coming, then the finding.
    auto successor = publish(AgentType, QStringLiteral("Agent"), 50202);  // replaces the record
    EXPECT_EQ(outcomes->published.back(), successor.get());
    // The first browser's next look sees the name change hands.
    queue->advance(500ms);
    ASSERT_EQ(outcomes->browsed.size(), 3u);
    EXPECT_FALSE(outcomes->browsed[1].found);
    EXPECT_EQ(outcomes->browsed[1].service, found);
    EXPECT_TRUE(outcomes->browsed[1].moreComing);
    EXPECT_TRUE(outcomes->browsed[2].found);
    resolve(outcomes->browsed[2].service, 1s);
    EXPECT_EQ(outcomes->browsed[2].service->port(), 50202);
}

// The reverse of the case above. This process does not run its queue while the helper tries, so
// the record on disk alone has to get the helper refused.
TEST_F(ServiceDiscoveryTest, NameHeldByThisProcessIsRefusedToAnother) {
    auto ours = publish(AgentType, QStringLiteral("Agent"), 50300);
    ASSERT_EQ(outcomes->published.size(), 1u);
    Publisher child(AgentType, QStringLiteral("Agent"), 50301);
    EXPECT_EQ(child.firstLine(), QStringLiteral("failed -72001"));
}

} // namespace
