#include "PosixError.h"

#include <cstring>

namespace platform {

Error posixError(int code, const QString& path) {
    QVariantMap info{{Error::LocalizedDescriptionKey,
                      QStringLiteral("The operation couldn\u2019t be completed. %1")
                          .arg(QString::fromLocal8Bit(std::strerror(code)))}};
    if (!path.isEmpty())
        info.insert(FilePathErrorKey, path);
    return Error(PosixErrorDomain, code, info);
}

} // namespace platform
