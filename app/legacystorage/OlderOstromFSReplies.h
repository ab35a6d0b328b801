#pragma once

// The storage service's reply bodies that the older client reads, each
// checked before anything is done with it: a body that is not what the
// client expects gives an error, never a half-read value.

#include "app/legacystorage/OlderOstromFSTypes.h"

#include "platform/Error.h"

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace legacystorage {

// The item of a metadata or listing reply, with its sub-tree. Refused when
// the body is not a JSON object, and when a path, name or file identifier of
// the tree would leave its bucket or the folder it is placed in ("..", an
// identifier with "/", an item without a name below the top).
platform::Expected<OstromFSBucketFilePtr> itemFromReply(const QByteArray& body);

// The topic settings of a GetConfig reply: the first element of "topics", or
// none when that array is missing or empty (or its first element is no object).
platform::Expected<std::optional<QVariantMap>> topicOfConfigReply(const QByteArray& body);

// Whether a path inside a folder, as the service gives it (with or without a
// leading "/"), stays inside: not empty, no "." or ".." component, no NUL.
bool isContainedPath(const QString& path);

} // namespace legacystorage
