/*
 * Adapts the shared reply reader to this build: ReplyFlavor supplies the path check, the
 * empty-name test and the error for a body that is not JSON, and the public functions hand the
 * reply body to that reader.
 */
#include "app/legacystorage/OlderOstromFSReplies.h"

#include "app/legacystorage/OlderOstromFSBucketFile.h"

#include "frameworks/networking/storage/OstromFSRecordsCore.h"

#include "platform/FileItems.h"
#include "platform/Format.h"
#include "platform/Json.h"
#include "platform/Value.h"

namespace legacystorage {

namespace {

// What this build reads in its own way.
struct ReplyFlavor {
    // A body that is not JSON is named so, with the parser's reason.
    static platform::Error notJson(const platform::Error& parseError) {
        return error(ErrorValidation,
                     platform::format("The storage service's reply is not JSON: %@", parseError.localizedDescription()));
    }
    // Qualified, since the plain name would find this member again and recurse without end.
    static bool isContainedPath(const QString& path) { return legacystorage::isContainedPath(path); }
    static bool namesNothing(const QString& name) { return name.isEmpty(); }
};

using Replies = ostromfs::core::ReplyReading<ReplyFlavor>;

} // namespace

bool isContainedPath(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    // Empty parts are skipped, so "/a//b" counts as "a" and "b", while "/" alone leaves no
    // component and is refused.
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty())
        return false;
    for (const QString& component : components) {
        // Whole components are compared: "a..b" passes, "a/../b" does not.
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
    }
    return true;
}

platform::Expected<OstromFSBucketFilePtr> itemFromReply(const QByteArray& body) {
    return Replies::itemFromReply<OstromFSBucketFile>(body);
}

platform::Expected<std::optional<QVariantMap>> topicOfConfigReply(const QByteArray& body) {
    return Replies::topicOfConfigReply(body);
}

} // namespace legacystorage
