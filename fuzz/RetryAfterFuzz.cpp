// A response's Retry-After field from the network: nothing crashes, and the
// wait it reads is never negative nor longer than the longest one kept.
#include "platform/http/Response.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString value = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::http::Response response(QStringLiteral("https://example.test/"), 429,
                                            {{QStringLiteral("Retry-After"), value}});
    const auto wait = response.retryAfter(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    if (wait && (wait->count() < 0 || *wait > platform::http::Response::MaximumRetryAfter))
        std::abort();
    return 0;
}
