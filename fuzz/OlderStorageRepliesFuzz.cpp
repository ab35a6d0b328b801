// Replies of the storage service as the older client reads them: an item
// with its sub-tree and the topic settings. The readers never crash, and an
// item they accept never names a path that leaves its bucket.
#include "app/legacystorage/OlderOstromFSBucketFile.h"
#include "app/legacystorage/OlderOstromFSReplies.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void checkOlderTree(const legacystorage::OstromFSBucketFile& item, bool top) {
    const QString path = item.pathInBucket();
    if (!path.isEmpty() && path != QLatin1String("/") && !legacystorage::isContainedPath(path))
        std::abort();
    if (!top && item.fileName().isEmpty())
        std::abort();
    for (const auto& child : item.children())
        checkOlderTree(*child, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto item = legacystorage::itemFromReply(bytes))
        checkOlderTree(**item, true);
    (void)legacystorage::topicOfConfigReply(bytes);
    return 0;
}
