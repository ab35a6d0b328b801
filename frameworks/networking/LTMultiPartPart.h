#pragma once

// A part of the networking framework's multipart body (LTMultiPartInputStream):
// a text value, a file, or the content of an input stream with the length it
// announces. Names, values and content names are taken as given, empty ones
// too; a missing, directory or unreadable file raises
// transfer::RaisedException ("NSInvalidArgumentException").

#include "libs/transfer/MultiPartPart.h"

class LTMultiPartPart : public transfer::MultiPartPart {
public:
    LTMultiPartPart(const QString& partName, const QString& value);
    LTMultiPartPart(const QString& partName, const QUrl& fileURL);
    // Without an announced length the part is left out of the body.
    LTMultiPartPart(const QString& partName, std::shared_ptr<platform::InputStream> inputStream,
                    const QString& nameForStreamContent, std::optional<qint64> approximatLength);
};
