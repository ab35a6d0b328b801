// Upload throughput of a 200 MB file body over loopback to the stand-in server:
// a URL session next to the curl command-line tool sending the same file to the
// same server, in one run.
#include "platform/Task.h"
#include "platform/http/Session.h"
#include "testing/Waiting.h"
#include "testing/http/HttpServer.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 FileSize = 200LL * 1024 * 1024;

struct Setup {
    QTemporaryDir dir;
    QString path;
    testing_support::HttpServer server;

    Setup() : path(dir.filePath(QStringLiteral("upload.bin"))) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < FileSize; written += block.size()) {
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = char((written + i) * 7 / 3);
            file.write(block);
        }
        file.close();
        server.setBodyCaptureLimit(0);
        server.setBodyDigests(false);
        server.route("PUT", "/upload", testing_support::HttpServer::Reply::text(200, "stored"));
        if (!server.listen())
            qFatal("the stand-in server cannot listen");
    }

    static Setup& shared() {
        static Setup setup;
        return setup;
    }
};

void sessionUpload(benchmark::State& state) {
    Setup& setup = Setup::shared();
    auto session = platform::http::Session::create();
    const platform::http::Request request = [&] {
        platform::http::Request r(setup.server.url(QStringLiteral("/upload")));
        r.setHttpMethod(QStringLiteral("PUT"));
        return r;
    }();
    for (auto _ : state) {
        auto status = std::make_shared<testing_support::Slot<int>>();
        session
            ->uploadTaskFromFile(request, setup.path,
                                 [status](const QByteArray&, const std::optional<platform::http::Response>& response,
                                          const platform::OptionalError& error) {
                                     status->put(error || !response ? -1 : response->statusCode());
                                 })
            ->resume();
        if (status->wait(std::chrono::minutes(2)) != 200) {
            state.SkipWithError("the upload failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
}

void curlToolUpload(benchmark::State& state) {
    Setup& setup = Setup::shared();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("no curl command");
        return;
    }
    const QStringList arguments{QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("-T"),
                                setup.path, setup.server.url(QStringLiteral("/upload"))};
    for (auto _ : state) {
        const auto result = platform::Task::run(curl, arguments, std::chrono::minutes(2));
        if (!result || result->termination.status != 0 || result->standardOutput != "200") {
            state.SkipWithError("the curl command failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
}

BENCHMARK(sessionUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(curlToolUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
