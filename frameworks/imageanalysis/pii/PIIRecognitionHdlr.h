#pragma once

// Turns one recognized line into at most one personal-data value of one kind:
// every match of the kind's pattern is validated, the last accepted one wins.

#include "KelvaneTypes.h"
#include "pii/PIIValidator.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvane {

class PIIRecognitionHdlr {
public:
    // The last accepted match, exactly as it occurs in the text.
    std::optional<QString> recognizePII(PiiTypes type, const QString& regEx, const QString& text);

    // All matches (whole match each) in the first text that has any; nothing
    // for an invalid pattern or when no text matches. ICU syntax, no options.
    static std::optional<QStringList> matches(const QString& regEx, const QStringList& texts);

    PIIValidator& piiValidator() { return piiValidator_; }

private:
    bool accepts(PiiTypes type, const QString& match);

    PIIValidator piiValidator_;
};

} // namespace kelvane
