// Replies of the storage service: an item with its sub-tree, the topic
// settings, the status of an upload in parts. The readers never crash, and
// an item they accept never names a path that leaves its bucket.
#include "frameworks/networking/storage/FolderArchive.h"
#include "frameworks/networking/storage/OstromFSBucketFile.h"
#include "frameworks/networking/storage/OstromFSReplies.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <functional>

namespace {

void checkTree(const OstromFSBucketFile& item, bool top) {
    const QString path = item.pathInBucket();
    if (!path.isEmpty() && path != QLatin1String("/") && !ostromfs::isContainedPath(path))
        std::abort();
    if (!top && item.fileName().isEmpty())
        std::abort();
    for (const auto& child : item.children())
        checkTree(*child, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto item = ostromfs::itemFromReply(bytes))
        checkTree(**item, true);
    (void)ostromfs::topicOfConfigReply(bytes);
    if (const auto status = ostromfs::multipartStatusOfReply(bytes); status && status->totalStoredLength < 0)
        std::abort();
    return 0;
}
