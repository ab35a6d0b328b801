// What the diagnostics agent's stand-in program reads from the application's
// connection: the stream, fed in pieces of the first byte's size (0: all at
// once), split into requests, which the answering agent prints and answers.
// Nothing crashes, what waits is never more than what came, and each request
// gives one line, of a bounded length.
#include "platform/LogRedaction.h"
#include "platform/ManualQueue.h"
#include "testing/DiagnosticsAgentStandIn.h"
#include "testing/diagnosticsagent/AnsweringAgent.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] == 0 ? qsizetype(size) : qsizetype(data[0]);
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const auto queue = platform::ManualQueue::create();
    QStringList lines;
    const auto standIn = std::make_shared<testing_support::DiagnosticsAgentStandIn>(QStringLiteral("FUZZ"));
    const auto agent = testing_support::AnsweringAgent::create(
        standIn, [&lines](const QString& line) { lines.append(line); }, queue);
    const auto observer = agent->observer();
    QByteArray pending;
    qsizetype requests = 0;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        pending.append(stream.mid(at, piece));
        for (const QVariantMap& request : testing_support::DiagnosticsAgentStandIn::takeRequests(pending)) {
            observer.request(request);
            ++requests;
        }
        if (pending.size() > at + piece)
            std::abort();
    }
    queue->runUntilIdle();
    qsizetype told = 0;
    for (const QString& line : lines) {
        if (line.size() > 2 * platform::MaximumLoggedCharacters)
            std::abort();
        told += line.startsWith(QStringLiteral("request "));
    }
    if (told != requests)
        std::abort();
    return 0;
}
