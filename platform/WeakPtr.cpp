#include "platform/WeakPtr.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void failSequenceCheck(const char* what, const QString& owner) {
    const Queue* current = Queue::current();
    std::fprintf(stderr, "sequence check failed: %s of the queue \"%s\" used on %s\n", what, qPrintable(owner),
                 current ? qPrintable(QStringLiteral("the queue \"%1\"").arg(current->label())) : "a thread of no queue");
    std::fflush(stderr);
    std::abort();
}

} // namespace platform
