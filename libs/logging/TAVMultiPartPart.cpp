#include "libs/logging/TAVMultiPartPart.h"

#include "platform/InputStream.h"

namespace tav {

using transfer::MultiPartFlavor;

TAVMultiPartPart::TAVMultiPartPart(const QString& partName, const QString& value)
    : MultiPartPart(MultiPartFlavor::logging(), partName, value) {}

TAVMultiPartPart::TAVMultiPartPart(const QString& partName, const QUrl& fileURL)
    : MultiPartPart(MultiPartFlavor::logging(), partName, fileURL) {}

TAVMultiPartPart::TAVMultiPartPart(const QString& partName, std::shared_ptr<platform::InputStream> inputStream,
                                   const QString& nameForStreamContent, std::optional<qint64> approximatLength)
    : MultiPartPart(MultiPartFlavor::logging(), partName, std::move(inputStream), nameForStreamContent,
                    approximatLength) {}

} // namespace tav
