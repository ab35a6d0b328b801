#pragma once

// A programmer error raised by the transfer classes, as the platform raises
// it: the exception's name ("NSInternalInconsistencyException",
// "NSInvalidArgumentException") and its reason.

#include <QString>

#include <stdexcept>

namespace transfer {

inline const QString InternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");
inline const QString InvalidArgumentException = QStringLiteral("NSInvalidArgumentException");

class RaisedException : public std::logic_error {
public:
    RaisedException(const QString& name, const QString& reason);
    QString name() const { return name_; }
    QString reason() const { return QString::fromUtf8(what()); }

private:
    QString name_;
};

} // namespace transfer
