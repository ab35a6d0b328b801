#pragma once

// Text whose runs carry attributes, as the platform's attributed strings: the
// error texts with an embedded link that sheets and text views show. Only the
// attributes the application sets are modelled; widgets draw it from its HTML.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

struct TextAttributes {
    enum class Color { Text, Blue };

    Color color = Color::Text;
    double fontSize = 13;
    bool underline = false;
    std::optional<QUrl> link{};

    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

struct AttributedRun {
    QString text;
    TextAttributes attributes;

    friend bool operator==(const AttributedRun&, const AttributedRun&) = default;
};

class AttributedString {
public:
    AttributedString() = default;
    AttributedString(const QString& text, const TextAttributes& attributes);

    QString string() const;
    bool isEmpty() const { return runs_.isEmpty(); }
    const QList<AttributedRun>& runs() const { return runs_; }
    // The attributes of the character at `index` (UTF-16 units); none outside.
    std::optional<TextAttributes> attributesAt(qsizetype index) const;

    void append(const AttributedString& other);
    // Puts `replacement` in place of the first occurrence of `target`; false,
    // changing nothing, when there is none.
    bool replaceFirst(const QString& target, const AttributedString& replacement);

    // For labels and text views; links as anchors, the blue runs in the
    // colour of the view's links (a "#rrggbb" name), which stands out on it.
    QString toHtml(const QString& linkColour) const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    void appendRun(const AttributedRun& run);

    QList<AttributedRun> runs_;  // adjacent runs of equal attributes are joined
};

} // namespace platform
