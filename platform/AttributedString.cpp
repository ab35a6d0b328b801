#include "platform/AttributedString.h"

namespace platform {

AttributedString::AttributedString(const QString& text, const TextAttributes& attributes) {
    appendRun({text, attributes});
}

QString AttributedString::string() const {
    QString text;
    for (const AttributedRun& run : runs_)
        text += run.text;
    return text;
}

std::optional<TextAttributes> AttributedString::attributesAt(qsizetype index) const {
    if (index < 0)
        return std::nullopt;
    for (const AttributedRun& run : runs_) {
        if (index < run.text.size())
            return run.attributes;
        index -= run.text.size();
    }
    return std::nullopt;
}

void AttributedString::appendRun(const AttributedRun& run) {
    if (run.text.isEmpty())
        return;
    if (!runs_.isEmpty() && runs_.last().attributes == run.attributes)
        runs_.last().text += run.text;
    else
        runs_.append(run);
}

void AttributedString::append(const AttributedString& other) {
    for (const AttributedRun& run : other.runs_)
        appendRun(run);
}

bool AttributedString::replaceFirst(const QString& target, const AttributedString& replacement) {
    const qsizetype start = target.isEmpty() ? -1 : string().indexOf(target);
    if (start < 0)
        return false;
    const qsizetype end = start + target.size();
    AttributedString result;
    qsizetype offset = 0;
    for (const AttributedRun& run : runs_) {
        const qsizetype runEnd = offset + run.text.size();
        if (offset < start)
            result.appendRun({run.text.left(std::min(runEnd, start) - offset), run.attributes});
        if (start >= offset && start < runEnd)
            result.append(replacement);
        if (runEnd > end)
            result.appendRun({run.text.mid(std::max(end, offset) - offset), run.attributes});
        offset = runEnd;
    }
    *this = std::move(result);
    return true;
}

QString AttributedString::toHtml(const QString& linkColour) const {
    QString html;
    for (const AttributedRun& run : runs_) {
        QString style = QStringLiteral("font-size:%1pt;").arg(run.attributes.fontSize);
        if (run.attributes.color == TextAttributes::Color::Blue)
            style += QStringLiteral("color:%1;").arg(linkColour);
        style += run.attributes.underline ? QStringLiteral("text-decoration:underline;")
                                          : QStringLiteral("text-decoration:none;");
        QString text = run.text.toHtmlEscaped();
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        QString span = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
        if (run.attributes.link)
            span = QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
                       .arg(run.attributes.link->toString(QUrl::FullyEncoded).toHtmlEscaped(), style, span);
        html += span;
    }
    return html;
}

} // namespace platform
