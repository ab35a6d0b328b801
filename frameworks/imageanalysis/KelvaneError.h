#pragma once

// The framework's one error. It crosses the framework's boundary as a
// platform::Error in the domain "Kelvane.KelvaneError", code = case index.

#include "platform/Error.h"

#include <QString>

namespace kelvane {

class KelvaneError {
public:
    enum class Case { initilizationError };

    static inline const QString domain = QStringLiteral("Kelvane.KelvaneError");

    static KelvaneError initilizationError(QString message);

    Case errorCase() const { return case_; }
    const QString& message() const { return message_; }

    // The message looked up as a key in the main bundle's default string table,
    // with an empty default: without a translation the message comes back as is.
    QString errorDescription() const;

    platform::Error toError() const;

    // The KelvaneError that an error carries, when it is one.
    static std::optional<KelvaneError> fromError(const platform::Error& error);

private:
    KelvaneError(Case errorCase, QString message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    QString message_;
};

} // namespace kelvane
