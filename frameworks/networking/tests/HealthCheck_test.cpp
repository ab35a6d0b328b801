// Host health checks: probes against loopback ports, the process table with
// real child processes, and the hardware overview from scripted profiler output
// and from a fake DMI folder.

#include "LTHealthCheck.h"

#include "platform/PropertyList.h"
#include "platform/SystemProfiler.h"
#include "platform/Task.h"
#include "testing/Waiting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <pwd.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using testing_support::Patience;

quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

QVariantMap host(const QString& name, const QVariant& port, const QString& protocol) {
    return {{"ltRemoteHost", name}, {"ltRemotePort", port}, {"ltProtocol", protocol}};
}

TEST(HealthCheckConnectivity, EachEntryGetsYesOrNoInOrder) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const quint16 open = listener.serverPort();
    const quint16 closed = closedPort();

    const struct {
        QVariantMap entry;
        QString status;
    } cases[] = {
        {host("127.0.0.1", open, "tcp"), "YES"},
        {host("localhost", QString::number(open), "TCP"), "YES"},  // name, port as text, upper case
        {host("127.0.0.1", closed, "tcp"), "NO"},
        {host("127.0.0.1", closed, "udp"), "YES"},  // a UDP connect only fixes the peer
        {host("127.0.0.1", open, "sctp"), "NO"},
        {host("127.0.0.1", 0, "tcp"), "NO"},
        {host("no-such-host.invalid", open, "tcp"), "NO"},
        {host("", open, "tcp"), "NO"},
    };
    QVariantList hosts;
    for (const auto& c : cases)
        hosts.append(c.entry);

    bool handlerCalled = false;
    LTHealthCheck checks;
    const QVariantList results =
        checks.checkNetworkConnectivity(hosts, [&](const QVariantList&) { handlerCalled = true; });
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        QVariantMap expected = cases[i].entry;
        expected.insert("ltConnectStatus", cases[i].status);
        EXPECT_EQ(results.at(i).toMap(), expected) << "entry " << i;
    }
    EXPECT_FALSE(handlerCalled);
}

TEST(HealthCheckConnectivity, ProbeResults) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    EXPECT_EQ(connectAndClose("127.0.0.1", listener.serverPort(), 0), 0);
    EXPECT_EQ(connectAndClose("127.0.0.1", closedPort(), 0), -1);
    EXPECT_EQ(connectAndClose(nullptr, listener.serverPort(), 0), -1);
    EXPECT_EQ(connectAndClose("127.0.0.1", 0, 1), -1);
}

// A child that sleeps under a name of our choosing.
class NamedChild {
public:
    explicit NamedChild(const QString& name) {
        const QString program = dir_.filePath(name);
        QFile::copy(QStringLiteral("/bin/sleep"), program);
        task_.setExecutablePath(program);
        task_.setArguments({QStringLiteral("30")});
        task_.setStandardOutput(platform::Task::Output::Discard);
        task_.setStandardError(platform::Task::Output::Discard);
        launched_ = task_.launch().ok();
    }
    ~NamedChild() {
        task_.terminate();
        task_.waitUntilExit(Patience);
    }
    bool launched() const { return launched_; }
    qint64 pid() const { return task_.processIdentifier(); }

private:
    QTemporaryDir dir_;
    platform::Task task_;
    bool launched_ = false;
};

QVariantMap entryFor(const QVariantList& entries, qint64 pid) {
    for (const QVariant& entry : entries)
        if (entry.toMap().value("processID").toLongLong() == pid)
            return entry.toMap();
    return {};
}

TEST(HealthCheckProcesses, RunningProcessIsReportedWithOwnerAndStartTime) {
    NamedChild child(QStringLiteral("ltcheckchild"));
    ASSERT_TRUE(child.launched());

    std::promise<QVariantList> reported;
    LTHealthCheck checks;
    checks.getProcessStatus({"ltcheckchild", "no-such-process"},
                            [&](const QVariantList& entries) { reported.set_value(entries); });
    auto future = reported.get_future();
    ASSERT_EQ(future.wait_for(Patience), std::future_status::ready);
    const QVariantList entries = future.get();

    for (const QVariant& entry : entries)
        EXPECT_EQ(entry.toMap().value("processName"), "ltcheckchild");
    const QVariantMap entry = entryFor(entries, child.pid());
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entry.value("processName"), "ltcheckchild");
    EXPECT_EQ(entry.value("userID").toLongLong(), qint64(geteuid()));
    EXPECT_EQ(entry.value("userName"), QString::fromLocal8Bit(getpwuid(geteuid())->pw_name));
    EXPECT_EQ(entry.value("processCPUAvgTime").typeId(), QMetaType::LongLong);

    const auto started = QDateTime::fromString(entry.value("processStartTime").toString(), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(started.isValid()) << entry.value("processStartTime").toString().toStdString();
    QDateTime startedUtc = started;
    startedUtc.setTimeZone(QTimeZone::utc());
    EXPECT_LE(qAbs(startedUtc.secsTo(QDateTime::currentDateTimeUtc())), 120);
}

TEST(HealthCheckProcesses, NameLongerThanTheKernelKeepsNeverMatches) {
    const QString longName = QStringLiteral("ltcheckverylongname");  // 19 characters
    NamedChild child(longName);
    ASSERT_TRUE(child.launched());
    EXPECT_TRUE(entryFor(LTHealthCheck::getBSDProcessList({longName}), child.pid()).isEmpty());
    EXPECT_FALSE(entryFor(LTHealthCheck::getBSDProcessList({longName.left(15)}), child.pid()).isEmpty());
}

// --- hardware overview ---------------------------------------------------

class SystemProfileTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SystemProfiler::setShared(nullptr); }

    void useOutput(platform::Expected<QByteArray> output) {
        platform::SystemProfiler::setShared(std::make_shared<platform::FakeSystemProfiler>(std::move(output)));
    }

    struct Outcome {
        std::optional<QVariantMap> profile;
        platform::OptionalError error;
    };
    Outcome profile() {
        std::promise<Outcome> reported;
        LTHealthCheck checks;
        checks.getSystemProfile([&](const std::optional<QVariantMap>& profile, const platform::OptionalError& error) {
            reported.set_value({profile, error});
        });
        auto future = reported.get_future();
        EXPECT_EQ(future.wait_for(Patience), std::future_status::ready);
        return future.get();
    }
};

QByteArray xml(const QVariant& value) {
    return platform::writePropertyList(value, platform::PlistFormat::Xml).value();
}

platform::Error toolFailure(qint64 code) {
    return platform::Error(platform::SystemProfiler::ErrorDomain, code, QStringLiteral("tool"));
}

TEST_F(SystemProfileTest, EachMalformedOutputGivesItsErrorText) {
    const QVariantMap overview{{"_name", "hardware_overview"}, {"machine_model", "X1"}};
    const struct {
        platform::Expected<QByteArray> output;
        QString text;
    } cases[] = {
        {toolFailure(platform::SystemProfiler::CouldNotRun), "Error running the system_profiler command."},
        {toolFailure(platform::SystemProfiler::ReadFailed), "Error reading data from system_profiler commmand."},
        {xml(QVariantMap{{"_items", QVariantList{overview}}}),
         "Expecting system profile to have a top level array but it did not."},
        {xml(QVariantList{}), "Expecting system profile top level array to have at least one entry but it had zero."},
        {xml(QVariantList{"text"}),
         "Expecting first entry of system profile top level array to be a dictionary but it was not."},
        {xml(QVariantList{QVariantMap{{"_dataType", "SPHardwareDataType"}}}), "Expecting _items entry but it was  NULL."},
        {xml(QVariantList{QVariantMap{{"_items", overview}}}), "Expecting _items entry to be array but it was not."},
        {xml(QVariantList{QVariantMap{{"_items", QVariantList{}}}}),
         "Expecting system profile items array to have at least one entry but it had zero."},
        {xml(QVariantList{QVariantMap{{"_items", QVariantList{qint64(1), overview}}}}),
         "Expecting first entry of system profile items array to be a dictionary but it was not."},
    };
    for (const auto& c : cases) {
        useOutput(c.output);
        const Outcome outcome = profile();
        EXPECT_FALSE(outcome.profile) << c.text.toStdString();
        ASSERT_TRUE(outcome.error) << c.text.toStdString();
        EXPECT_EQ(outcome.error->domain(), "com.corvana.Lintel.LTHealthCheck");
        EXPECT_EQ(outcome.error->code(), 0);
        EXPECT_EQ(outcome.error->localizedDescription(), c.text);
    }

    useOutput(xml(QVariantList{QVariantMap{{"_items", QVariantList{overview, QVariantMap()}}}}));
    const Outcome good = profile();
    EXPECT_FALSE(good.error);
    EXPECT_EQ(good.profile, overview);
}

TEST_F(SystemProfileTest, OutputThatIsNoPropertyListStillGivesAnError) {
    useOutput(QByteArray("system_profiler: not found"));
    const Outcome outcome = profile();
    EXPECT_FALSE(outcome.profile);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), "com.corvana.Lintel.LTHealthCheck");
    EXPECT_FALSE(outcome.error->localizedDescription().isEmpty());
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST_F(SystemProfileTest, LocalOverviewComesFromDmiLscpuAndMeminfo) {
    QTemporaryDir root;
    const QString dmi = root.filePath("dmi");
    QDir().mkpath(dmi);
    writeFile(dmi + "/product_family", "ThinkPad X1 Carbon 6th\n");
    writeFile(dmi + "/product_name", "20KH006JUS\n");
    writeFile(dmi + "/bios_version", "N23ET59W (1.34 )\n");
    writeFile(dmi + "/product_serial", "PF1ABCDE\n");
    writeFile(dmi + "/product_uuid", "4c4c4544-0042-3510-8052-b4c04f384d32\n");
    writeFile(root.filePath("meminfo"), "MemTotal:       16265380 kB\nMemFree:  1 kB\n");

    platform::LocalSystemProfiler::Sources sources;
    sources.dmiFolder = dmi;
    sources.meminfoPath = root.filePath("meminfo");
    sources.lscpu = [] {
        return platform::Expected<QByteArray>(QByteArray("Architecture:        x86_64\n"
                                                         "Model name:          Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n"
                                                         "Core(s) per socket:  4\n"
                                                         "Socket(s):           1\n"
                                                         "CPU max MHz:         4200.0000\n"));
    };
    platform::SystemProfiler::setShared(std::make_shared<platform::LocalSystemProfiler>(sources));

    const QVariantMap expected{
        {"_name", "hardware_overview"},
        {"machine_name", "ThinkPad X1 Carbon 6th"},
        {"machine_model", "20KH006JUS"},
        {"boot_rom_version", "N23ET59W (1.34 )"},
        {"serial_number", "PF1ABCDE"},
        {"platform_UUID", "4C4C4544-0042-3510-8052-B4C04F384D32"},
        {"cpu_type", "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz"},
        {"current_processor_speed", "4.2 GHz"},
        {"number_processors", qint64(4)},
        {"packages", qint64(1)},
        {"physical_memory", "16 GB"},
    };
    const Outcome outcome = profile();
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
    EXPECT_EQ(outcome.profile, expected);
}

TEST_F(SystemProfileTest, ThisMachinesOverviewIsADictionary) {
    const Outcome outcome = profile();
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
    ASSERT_TRUE(outcome.profile);
    EXPECT_EQ(outcome.profile->value("_name"), "hardware_overview");
}

TEST_F(SystemProfileTest, MissingSourcesLeaveTheirKeysOut) {
    QTemporaryDir root;
    platform::LocalSystemProfiler::Sources sources;
    sources.dmiFolder = root.filePath("no-dmi");
    sources.meminfoPath = root.filePath("no-meminfo");
    sources.lscpu = [] { return platform::Expected<QByteArray>(toolFailure(platform::SystemProfiler::CouldNotRun)); };
    platform::SystemProfiler::setShared(std::make_shared<platform::LocalSystemProfiler>(sources));
    const Outcome outcome = profile();
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.profile, (QVariantMap{{"_name", "hardware_overview"}}));
}

TEST(HealthCheckCommand, OutputIsReadToItsEnd) {
    QString error;
    EXPECT_EQ(PipeShellCommandOutputToCFData("printf 'a\\000b'", &error), QByteArray("a\0b", 3));
    const auto large = PipeShellCommandOutputToCFData("head -c 300000 /dev/zero", &error);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), 300000);
    // As with a pipe from the shell, a failing command is just empty output.
    EXPECT_EQ(PipeShellCommandOutputToCFData("exit 3", &error), QByteArray(""));
    EXPECT_TRUE(error.isEmpty());
}

} // namespace
