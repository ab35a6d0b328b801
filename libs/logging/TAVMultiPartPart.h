#pragma once

// A part of the logging library's multipart body (TAVMultiPartInputStream):
// a text value, a file, or the content of an input stream with the length it
// announces. Parameters are checked: an empty name, value or content name, or
// a missing stream, raises transfer::RaisedException
// ("NSInternalInconsistencyException", "Invalid parameter not satisfying:
// ..."); a missing, directory or unreadable file raises it as
// "NSInvalidArgumentException".

#include "libs/transfer/MultiPartPart.h"

namespace tav {

class TAVMultiPartPart : public transfer::MultiPartPart {
public:
    TAVMultiPartPart(const QString& partName, const QString& value);
    TAVMultiPartPart(const QString& partName, const QUrl& fileURL);
    // Without an announced length the part is left out of the body.
    TAVMultiPartPart(const QString& partName, std::shared_ptr<platform::InputStream> inputStream,
                     const QString& nameForStreamContent, std::optional<qint64> approximatLength);
};

} // namespace tav
