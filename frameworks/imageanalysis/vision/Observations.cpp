/*
 * Answers lookups on finished recognition results without changing them. Out-of-range input yields
 * nothing, an empty view or 0 instead of an error, so callers that must tell a real 0 from a miss
 * have to check the shape themselves.
 */
#include "vision/Observations.h"

namespace kelvane::vision {

RecognizedText::RecognizedText(QString string, float confidence, std::vector<QRectF> characterBoxes)
    : string_(std::move(string)), confidence_(confidence), characterBoxes_(std::move(characterBoxes)) {}

std::optional<TextRectangle> RecognizedText::boundingBox(qsizetype start, qsizetype length) const {
    if (start < 0 || length <= 0 || start + length > static_cast<qsizetype>(characterBoxes_.size()))
        return std::nullopt;
    QRectF united;
    for (qsizetype i = start; i < start + length; ++i) {
        const QRectF& box = characterBoxes_[static_cast<std::size_t>(i)];
        if (box.isEmpty())
            continue;  // blanks between words carry no box of their own
        united = united.isNull() ? box : united.united(box);
    }
    // Still null when the whole range consists of blanks, so such a range has no box even though
    // its indices are valid.
    if (united.isNull())
        return std::nullopt;
    // In these coordinates QRectF's "top" is the smaller y, the bottom edge.
    return TextRectangle{QPointF(united.left(), united.top()), QPointF(united.right(), united.bottom())};
}

std::span<const RecognizedText> RecognizedTextObservation::topCandidates(int maxCount) const {
    // A negative maxCount is raised to 0 before the unsigned cast, which would otherwise turn it
    // into a huge count. The span points into candidates and is valid only while that vector stays
    // unmodified.
    const auto count = std::min<std::size_t>(candidates.size(), static_cast<std::size_t>(std::max(0, maxCount)));
    return {candidates.data(), count};
}

double MultiArray::at(const std::vector<int>& index) const {
    if (index.size() != shape.size())
        return 0;
    std::size_t offset = 0;
    for (std::size_t d = 0; d < shape.size(); ++d) {
        if (index[d] < 0 || index[d] >= shape[d])
            return 0;
        // With shape {2, 3} and index {1, 2} the offset goes 0, 1, then 1 * 3 + 2 = 5, the last of
        // six values.
        offset = offset * static_cast<std::size_t>(shape[d]) + static_cast<std::size_t>(index[d]);
    }
    return offset < values.size() ? values[offset] : 0;
}

} // namespace kelvane::vision
