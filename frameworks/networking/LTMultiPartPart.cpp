#include "LTMultiPartPart.h"

#include "platform/InputStream.h"

using transfer::MultiPartFlavor;

LTMultiPartPart::LTMultiPartPart(const QString& partName, const QString& value)
    : MultiPartPart(MultiPartFlavor::networking(), partName, value) {}

LTMultiPartPart::LTMultiPartPart(const QString& partName, const QUrl& fileURL)
    : MultiPartPart(MultiPartFlavor::networking(), partName, fileURL) {}

LTMultiPartPart::LTMultiPartPart(const QString& partName, std::shared_ptr<platform::InputStream> inputStream,
                                 const QString& nameForStreamContent, std::optional<qint64> approximatLength)
    : MultiPartPart(MultiPartFlavor::networking(), partName, std::move(inputStream), nameForStreamContent,
                    approximatLength) {}
