#pragma once

// The storage service's reply bodies that the client reads, each checked
// before anything is done with it: a body that is not what the client
// expects gives an error, never a half-read value.

#include "frameworks/networking/storage/OstromFSTypes.h"

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QVariantMap>

#include <optional>

namespace ostromfs {

// The item of a metadata or listing reply, with its sub-tree. Refused when
// the body is not a JSON object, and when a path or identifier of the tree
// would leave its bucket ("..", a file identifier with "/", an item without
// a name below the top).
platform::Expected<OstromFSBucketFilePtr> itemFromReply(const QByteArray& body);

// The topic settings of a GetConfig reply: the first element of "topics", or
// none when that array is missing or empty (or its first element is no
// object).
platform::Expected<std::optional<QVariantMap>> topicOfConfigReply(const QByteArray& body);

// The parts a segmented upload holds already, and their stored length.
struct MultipartStatus {
    QList<qint64> parts;
    qint64 totalStoredLength = 0;
};
platform::Expected<MultipartStatus> multipartStatusOfReply(const QByteArray& body);

} // namespace ostromfs
