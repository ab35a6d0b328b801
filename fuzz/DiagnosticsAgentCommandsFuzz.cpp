// The commands of the diagnostics agent's stand-in program, one a line, as
// its standard input brings them (each line trimmed): nothing crashes, and
// each line that is not blank gets exactly one line back, of a bounded length.
#include "platform/LogRedaction.h"
#include "platform/ManualQueue.h"
#include "testing/DiagnosticsAgentStandIn.h"
#include "testing/diagnosticsagent/AnsweringAgent.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto queue = platform::ManualQueue::create();
    QStringList lines;
    const auto standIn = std::make_shared<testing_support::DiagnosticsAgentStandIn>(QStringLiteral("FUZZ"));
    const auto agent = testing_support::AnsweringAgent::create(
        standIn, [&lines](const QString& line) { lines.append(line); }, queue);
    qsizetype commands = 0;
    for (const QByteArray& raw : input.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        agent->command(line);
        commands += !line.isEmpty();
    }
    queue->runUntilIdle();
    if (lines.size() != commands)
        std::abort();
    for (const QString& line : lines)
        if (line.size() > 2 * platform::MaximumLoggedCharacters)
            std::abort();
    return 0;
}
