// Encoding and decoding one host message as a keyed archive, as the host
// socket does for every frame.
#include "platform/KeyedArchive.h"
#include "platform/Value.h"

#include <QVariantList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

namespace {

using platform::number;

QVariantMap hostMessage() {
    return {
        {"MESSAGE_ID", number(qint64(1000))},
        {"API_VERSION", "1.0"},
        {"TXN_GUID", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"INTERACTION_ID", "INT-1234567890"},
        {"EVENT_TYPE", "SESSION_STATUS"},
        {"EVENT_PARAM", QVariantList{
            QVariantMap{{"LSID", "LS-42"}, {"SS_TYPE", "TS"}, {"SESSION_KEY", "123456"},
                        {"SESSION_TYPE", "SESSION_START"}, {"SESSION_DURATION", number(qint64(93))}},
            QVariantMap{{"LSID", "LS-43"}, {"PRIMARY_SESSION", "YES"}, {"UPDATE_QUILLET", number(qint64(1))}},
        }},
        {"RESPONSE_CODE", "0"},
        {"LSID", "LS-42"},
        {"DELIMITER", "<<END>>"},
        {"HOST_APPLICATION", "Bastion"},
    };
}

void encodeHostMessage(benchmark::State& state) {
    const QVariant message = hostMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::keyedArchive(message));
}
BENCHMARK(encodeHostMessage);

void decodeHostMessage(benchmark::State& state) {
    const QByteArray bytes = platform::keyedArchive(hostMessage());
    for (auto _ : state) {
        auto decoded = platform::keyedUnarchive(bytes, platform::ArchiveRootKind::Dictionary);
        if (!decoded)
            state.SkipWithError("the message did not decode");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(decodeHostMessage);

} // namespace

BENCHMARK_MAIN();
