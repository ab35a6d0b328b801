#pragma once

// What the text recognizer and the frame classifier report, in the terms the
// pipeline reads them: recognized lines with their candidates, and the model's
// feature values. Boxes are normalized to the analysed image with the origin
// at its lower left (x and y from 0 to 1).

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace kelvane::vision {

// The corners of a box, as the recognizer reports the box of a substring.
struct TextRectangle {
    QPointF bottomLeft;
    QPointF topRight;
};

// One candidate string of a recognized line.
class RecognizedText {
public:
    RecognizedText() = default;
    // `characterBoxes` holds one normalized box per UTF-16 unit of `string`.
    RecognizedText(QString string, float confidence, std::vector<QRectF> characterBoxes);

    const QString& string() const { return string_; }
    float confidence() const { return confidence_; }

    // The box around the characters [start, start + length); nothing for an
    // empty or out-of-range range.
    std::optional<TextRectangle> boundingBox(qsizetype start, qsizetype length) const;

private:
    QString string_;
    float confidence_ = 0;
    std::vector<QRectF> characterBoxes_;
};

// One recognized line.
struct RecognizedTextObservation {
    QRectF boundingBox;
    std::vector<RecognizedText> candidates;  // best first

    // The best candidates, at most maxCount, without copying them.
    std::span<const RecognizedText> topCandidates(int maxCount) const;
};

// A multi-dimensional array of doubles in row-major order.
struct MultiArray {
    std::vector<int> shape;
    std::vector<double> values;

    qsizetype count() const { return static_cast<qsizetype>(values.size()); }
    // The element at the index tuple; 0 outside the array.
    double at(const std::vector<int>& index) const;
};

// One output of the classification model.
struct FeatureValueObservation {
    QString featureName;
    std::optional<QString> stringValue;
    std::optional<MultiArray> multiArrayValue;
};

} // namespace kelvane::vision
