#pragma once

// Turns one recognized line into at most one personal-data value of one kind:
// every match of the kind's pattern is validated, the last accepted one wins.
// The answer depends on the kind, the pattern and the text alone: the answers
// of recent lines are kept, so that a frame whose lines did not change costs
// no matching.

#include "KelvaneTypes.h"
#include "pii/PIIValidator.h"

#include <QHash>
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

    struct Question {
        PiiTypes type;
        QString regEx;
        QString text;
        bool operator==(const Question&) const = default;
    };
    friend size_t qHash(const Question& question, size_t seed) {
        return qHashMulti(seed, int(question.type), question.regEx, question.text);
    }

    PIIValidator piiValidator_;
    QHash<Question, std::optional<QString>> answers_;
};

} // namespace kelvane
