#include "platform/WeakPtr.h"

#include <cstdlib>

#include <unistd.h>

namespace platform {

void failSequenceCheck(const char* what, const QString& owner) {
    const Queue* current = Queue::current();
    const QByteArray where =
        current ? QStringLiteral("the queue \"%1\"").arg(current->label()).toUtf8() : QByteArray("a thread of no queue");
    // Straight to the standard error's descriptor: nothing buffered is lost to the abort.
    const QByteArray line = QByteArray("sequence check failed: ") + what + " of the queue \"" + owner.toUtf8() + "\" used on " + where + '\n';
    [[maybe_unused]] const auto written = ::write(2, line.constData(), size_t(line.size()));
    std::abort();
}

void failConcurrentSequence(const QString& queue) {
    const QByteArray line = "sequence check failed: the queue \"" + queue.toUtf8() + "\" runs work on several threads at once\n";
    [[maybe_unused]] const auto written = ::write(2, line.constData(), size_t(line.size()));
    std::abort();
}

} // namespace platform
