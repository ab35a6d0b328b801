// Upload throughput of the storage client: a 1 GB file (and a 64 MB one, to
// show that the client's memory does not grow with the file) uploaded over
// loopback to the stand-in storage service running in a process of its own,
// next to the curl command-line tool uploading the same file to the same
// service in the same run (into the same folder, without the storage verbs'
// parsing). The client's peak resident memory during each upload is reported
// as "peak_rss_MB". Each side is repeated three times; run with
// --benchmark_enable_random_interleaving=true to alternate the two sides and
// share out the machine's noise between them.
#include "frameworks/networking/storage/OstromFS.h"
#include "frameworks/networking/storage/OstromFSBucketFile.h"
#include "frameworks/networking/storage/OstromFSConfig.h"
#include "frameworks/networking/storage/OstromFSCredential.h"
#include "frameworks/networking/storage/OstromFSDelegate.h"

#include "platform/Task.h"
#include "platform/Value.h"
#include "testing/BuildPaths.h"
#include "testing/ProcessMemory.h"
#include "testing/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 LargeFile = 1024LL * 1024 * 1024;
constexpr qint64 SmallFile = 64LL * 1024 * 1024;

class QuietDelegate : public OstromFSDelegate {
public:
    void ostromFSLogMessage(OstromFS&, const QString&, int) override {}
    std::optional<QVariantMap> ostromFSAuthorizationHeadersForOperation(OstromFS&, qint32, const QString&,
                                                                        platform::OptionalError&) override {
        return QVariantMap{{QStringLiteral("x-ofs-clientip"), QStringLiteral("127.0.0.1")}};
    }
};

QString writeFile(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        for (qsizetype i = 0; i < block.size(); i += 64)
            block[i] = char((written + i) / 64);
        file.write(block);
    }
    return path;
}

// Files in memory where the machine offers it, so that the figures are of the
// transfer rather than of the disk.
QString scratchTemplate() {
    const QString shared = QStringLiteral("/dev/shm");
    return QFileInfo(shared).isWritable() ? shared + QStringLiteral("/storage-bench-XXXXXX") : QString();
}

struct Setup {
    QTemporaryDir dir{scratchTemplate()};
    QString large, small, storage;
    QProcess standIn;
    QString endpoint;
    std::shared_ptr<QuietDelegate> delegate = std::make_shared<QuietDelegate>();
    std::shared_ptr<OstromFS> client = OstromFS::create();

    Setup() {
        qputenv("TESSERA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
        large = writeFile(dir.filePath(QStringLiteral("large.mov")), LargeFile);
        small = writeFile(dir.filePath(QStringLiteral("small.mov")), SmallFile);
        storage = dir.filePath(QStringLiteral("service"));
        standIn.start(testing_support::besideProgram(QStringLiteral(STORAGE_STANDIN)), {storage});
        if (!standIn.waitForReadyRead(10000))
            qFatal("the stand-in storage service does not start");
        const QByteArray line = standIn.readLine().trimmed();
        if (!line.startsWith("endpoint "))
            qFatal("the stand-in storage service says: %s", line.constData());
        endpoint = QString::fromUtf8(line.mid(9));
        auto config = OstromFSConfig::initWithEnvironment(2, QStringLiteral("bench"), QStringLiteral("uploads"));
        config->setCustomEndpoint(endpoint);
        config->setPerformReachabilityChecks(false);
        config->setInitializeSynchronously(true);
        config->setCacheFolder(dir.filePath(QStringLiteral("cache")));
        client->initializeWithConfig(config, OstromFSCredential::makeforUserWithZUID(platform::number(qint64(1)), QStringLiteral("bench")),
                                     delegate);
    }

    ~Setup() {
        standIn.closeWriteChannel();
        standIn.waitForFinished(10000);
    }

    // What the service stored is removed between runs, to keep the disk free.
    void clearStorage() {
        for (const QString& bucket : QDir(storage).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(QDir(storage).filePath(bucket)).removeRecursively();
        QFile::remove(QDir(storage).filePath(QStringLiteral("plain-upload.data")));
    }

    static Setup& shared() {
        static Setup setup;
        return setup;
    }
};

void storageClientUpload(benchmark::State& state, bool largeFile) {
    Setup& setup = Setup::shared();
    const QString path = largeFile ? setup.large : setup.small;
    const qint64 size = largeFile ? LargeFile : SmallFile;
    int run = 0;
    qint64 peak = 0;
    for (auto _ : state) {
        testing_support::resetPeakMemory();
        auto file = OstromFSBucketFile::createForUploadingFileAtPath(path, QStringLiteral("B%1").arg(++run));
        auto done = std::make_shared<testing_support::Slot<platform::OptionalError>>();
        setup.client->uploadFile(file, nullptr,
                                 [done](const OstromFSBucketFilePtr&, const platform::OptionalError& error) { done->put(error); });
        const auto error = done->wait(std::chrono::minutes(5));
        peak = std::max(peak, testing_support::processMemory("VmHWM"));
        if (!error || *error) {
            state.SkipWithError(error && *error ? qPrintable(error->value().localizedDescription()) : "the upload did not end");
            break;
        }
        state.PauseTiming();
        setup.clearStorage();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_rss_MB"] = double(peak) / (1024.0 * 1024.0);
}

void curlToolUpload(benchmark::State& state) {
    Setup& setup = Setup::shared();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("no curl command");
        return;
    }
    QString plain = setup.endpoint;
    plain.replace(QStringLiteral("/ostrom/"), QStringLiteral("/upload/plain"));
    const QStringList arguments{QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("-T"),
                                setup.large, plain};
    for (auto _ : state) {
        const auto result = platform::Task::run(curl, arguments, std::chrono::minutes(5));
        if (!result || result->termination.status != 0 || result->standardOutput != "201") {
            state.SkipWithError("the curl command failed");
            break;
        }
        state.PauseTiming();
        setup.clearStorage();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * LargeFile);
}

BENCHMARK_CAPTURE(storageClientUpload, file_1GB, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(curlToolUpload)->Name("curlToolUpload/file_1GB")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK_CAPTURE(storageClientUpload, file_64MB, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
