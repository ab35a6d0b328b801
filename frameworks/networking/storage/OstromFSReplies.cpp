/*
 * Turns reply bodies of the storage service into values the client can use. Item and topic replies
 * go straight to the shared reading core, which takes its local rules from the small flavor type.
 * The upload status is read here instead: the core parses the object, then each field is checked
 * before it enters the result. The first failed check returns an error, so no partly filled status
 * gets out.
 */
#include "frameworks/networking/storage/OstromFSReplies.h"

#include "frameworks/networking/storage/FolderArchive.h"
#include "frameworks/networking/storage/OstromFSBucketFile.h"
#include "frameworks/networking/storage/OstromFSRecordsCore.h"

#include "platform/FileItems.h"
#include "platform/Format.h"
#include "platform/Json.h"
#include "platform/Value.h"

namespace ostromfs {

namespace {

// What this build reads in its own way.
struct ReplyFlavor {
    // The parser's own error.
    static platform::Error notJson(const platform::Error& parseError) { return parseError; }
    // ostromfs::isContainedPath: "." components are let through.
    static bool isContainedPath(const QString& path) { return ostromfs::isContainedPath(path); }
    // Nor may a name below the top be ".".
    static bool namesNothing(const QString& name) { return name.isEmpty() || name == QLatin1String("."); }
};

using Replies = core::ReplyReading<ReplyFlavor>;

} // namespace

platform::Expected<OstromFSBucketFilePtr> itemFromReply(const QByteArray& body) {
    return Replies::itemFromReply<OstromFSBucketFile>(body);
}

platform::Expected<std::optional<QVariantMap>> topicOfConfigReply(const QByteArray& body) {
    return Replies::topicOfConfigReply(body);
}

platform::Expected<MultipartStatus> multipartStatusOfReply(const QByteArray& body) {
    const auto object = Replies::objectOfReply(body);
    if (!object)
        return object.error();
    MultipartStatus status;
    const QVariant parts = object->value(QStringLiteral("parts"));
    // A missing list passes and counts as no parts held; a value of another type is refused.
    if (parts.isValid() && !platform::isArray(parts))
        return Replies::replyError(QStringLiteral("The storage service's upload status has no list of parts."));
    for (const QVariant& part : parts.toList()) {
        const QVariant number = part.toMap().value(QStringLiteral("partNum"));
        // Both 7 and "7" are accepted as a part number; a missing number fails both tests.
        if (!platform::isInteger(number) && !platform::isString(number))
            return Replies::replyError(QStringLiteral("The storage service's upload status names a part without a number."));
        status.parts.append(platform::integerValue(number));
    }
    status.totalStoredLength = platform::integerValue(object->value(QStringLiteral("totalStoredLength")));
    // Callers cast this length to unsigned, where -1 would become 18446744073709551615.
    if (status.totalStoredLength < 0)
        return Replies::replyError(QStringLiteral("The storage service's upload status gives a negative length."));
    return status;
}

} // namespace ostromfs
