// Throughput of the logging facade into the daily console file, next to a
// bare spdlog file sink in the same run, and the caller's cost per log call
// while the delivery queue has room. Run by hand:
//   build/bench/logging_bench --benchmark_counters_tabular=true
// The lines (several GB) go into a temporary folder removed when it ends.
#include "libs/logging/TAVLogger.h"
#include "platform/Bundle.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>

namespace {

// Lines per timed iteration; each iteration ends once its lines are written.
constexpr int LinesPerIteration = 10'000;
// Calls per thread in one burst of the caller-cost benchmark: four threads'
// bursts together stay below the queue's bound of 1,000.
constexpr int CallsPerBurst = 200;

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

void setUpFacade() {
    static const bool done = [] {
        qputenv("TESSERA_HOME", home().path().toUtf8());
        tav::TAVLogger::initializeWithLoggers(tav::TAVLoggerTypeConsoleFile, false);
        tav::TAVLogger::setLogLevel(4);
        return true;
    }();
    (void)done;
}

std::shared_ptr<spdlog::logger> bareLogger() {
    static const auto logger = [] {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(home().filePath("bare.log").toStdString());
        return std::make_shared<spdlog::logger>("bare", sink);
    }();
    return logger;
}

void BM_FacadeInfoLines(benchmark::State& state) {
    setUpFacade();
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < LinesPerIteration; ++i)
            tav::TAVLogger::logInfo("LogType=HalyardClient Type=Info TSID=0 : bench line %d of the facade", ++n);
        tav::TAVLogger::flush(std::chrono::seconds(30));
    }
    state.SetItemsProcessed(state.iterations() * LinesPerIteration);
}

void BM_BareSpdlogFileSink(benchmark::State& state) {
    const auto logger = bareLogger();
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < LinesPerIteration; ++i)
            logger->info("LogType=HalyardClient Type=Info TSID=0 : bench line {} of the facade", ++n);
        logger->flush();
    }
    state.SetItemsProcessed(state.iterations() * LinesPerIteration);
}

void BM_FacadeCallerTime(benchmark::State& state) {
    setUpFacade();
    int n = 0;
    double timedSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < CallsPerBurst; ++i)
            tav::TAVLogger::logInfo("LogType=HalyardClient Type=Info TSID=0 : bench line %d of the facade", ++n);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        timedSeconds += elapsed;
        tav::TAVLogger::flush(std::chrono::seconds(30));
    }
    // Nanoseconds one thread spends in one call, averaged over the threads.
    state.counters["ns_per_call"] = benchmark::Counter(
        timedSeconds * 1e9 / (double(state.iterations()) * CallsPerBurst), benchmark::Counter::kAvgThreads);
}

BENCHMARK(BM_BareSpdlogFileSink)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_FacadeInfoLines)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_FacadeCallerTime)->Threads(1)->Threads(4)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
