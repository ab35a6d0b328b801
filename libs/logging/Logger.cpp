#include "libs/logging/Logger.h"

#include <QStringEncoder>

namespace tav {

void appendUtf8(std::string& out, const QString& text) {
    // Stateless: a lone surrogate at the end of one message must not carry
    // over into the next.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const std::size_t start = out.size();
    out.resize(start + std::size_t(encoder.requiredSpace(text.size())));
    char* end = encoder.appendToBuffer(out.data() + start, text);
    out.resize(std::size_t(end - out.data()));
}

bool appendLine(LogFormatter* formatter, const LogMessage& message, std::string& lines) {
    const std::size_t start = lines.size();
    if (!formatter) {
        lines += message.text;
    } else if (!formatter->formatLogMessage(message, lines)) {
        lines.resize(start);
        return false;
    }
    if (lines.size() == start || lines.back() != '\n')
        lines += '\n';
    return true;
}

} // namespace tav
