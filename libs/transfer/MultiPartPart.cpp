#include "libs/transfer/MultiPartPart.h"

#include "libs/transfer/RaisedException.h"
#include "platform/Format.h"
#include "platform/InputStream.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace transfer {

namespace {

void require(bool condition, const char* conditionText) {
    if (!condition)
        throw RaisedException(InternalInconsistencyException,
                              platform::format("Invalid parameter not satisfying: %@", QString::fromUtf8(conditionText)));
}

void checkFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw RaisedException(InvalidArgumentException, platform::format("No file exists at path: %@", path));
    if (info.isDir())
        throw RaisedException(InvalidArgumentException,
                              platform::format("File at path %@ is a directory. Only files are allowed.", path));
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        throw RaisedException(InvalidArgumentException, platform::format("No read access to file at path: %@", path));
}

} // namespace

MultiPartPart::MultiPartPart(const MultiPartFlavor& flavor, const QString& partName, const QString& value)
    : kind_(Kind::Value), partName_(partName), partValue_(value) {
    if (flavor.checksParameters)
        require(!partName.isEmpty() && !value.isEmpty(), "[partName length] > 0 && [value length] > 0");
}

MultiPartPart::MultiPartPart(const MultiPartFlavor& flavor, const QString& partName, const QUrl& fileURL)
    : kind_(Kind::File), partName_(partName), filePath_(fileURL) {
    if (flavor.checksParameters)
        require(!partName.isEmpty() && !fileURL.path().isEmpty(), "[partName length] > 0 && [filePath path] > 0");
    checkFile(fileURL.toLocalFile());
}

MultiPartPart::MultiPartPart(const MultiPartFlavor& flavor, const QString& partName,
                             std::shared_ptr<platform::InputStream> inputStream, const QString& streamContentName,
                             std::optional<qint64> approximateLength)
    : kind_(Kind::Stream),
      partName_(partName),
      sourceStream_(std::move(inputStream)),
      sourceStreamName_(streamContentName),
      approxLengthInBytes_(approximateLength) {
    if (flavor.checksParameters)
        require(!partName.isEmpty() && !streamContentName.isEmpty() && sourceStream_ != nullptr,
                "[partName length] > 0 && [streamContentName length] > 0 && inputStream != nil");
}

MultiPartPart::~MultiPartPart() = default;

} // namespace transfer
