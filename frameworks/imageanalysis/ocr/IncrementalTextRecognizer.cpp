#include "ocr/IncrementalTextRecognizer.h"

#include "pipeline/ImagePreprocessor.h"

#include <cstring>
#include <map>
#include <tuple>

namespace kelvane::ocr {

namespace {

// Boxes in frame pixels to the recognizer's normalized form: origin at the
// lower left, 0 to 1. QRectF's "top" then holds the lower edge.
QRectF normalized(const QRect& box, const QSize& frame) {
    const double width = frame.width();
    const double height = frame.height();
    return QRectF(box.left() / width, (height - (box.top() + box.height())) / height, box.width() / width,
                  box.height() / height);
}

using BoxKey = std::tuple<int, int, int, int>;

BoxKey keyOf(const QRect& rect) { return {rect.left(), rect.top(), rect.width(), rect.height()}; }

// The same pixels in the rectangle of both frames.
bool samePixels(const QImage& a, const QImage& b, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        if (std::memcmp(a.constScanLine(y) + rect.left(), b.constScanLine(y) + rect.left(),
                        static_cast<std::size_t>(rect.width())) != 0)
            return false;
    }
    return true;
}

} // namespace

IncrementalTextRecognizer::IncrementalTextRecognizer(ReaderFactory readerFactory, LineFinderSettings settings)
    : readerFactory_(std::move(readerFactory)), settings_(settings) {}

platform::Expected<void> IncrementalTextRecognizer::prepareReader(const QStringList& languages) {
    if (reader_ && readerLanguages_ == languages)
        return {};
    // Other languages read differently: nothing of earlier frames carries over.
    previous_ = QImage();
    previousLines_.clear();
    reader_ = readerFactory_(languages);
    readerLanguages_ = languages;
    if (!reader_) {
        readerLanguages_.reset();
        return platform::Error(vision::recognitionErrorDomain, 2,
                               QStringLiteral("The text recognizer could not load the languages %1.").arg(languages.join(u',')));
    }
    return {};
}

QImage IncrementalTextRecognizer::analysedImage(const QImage& image, const QRectF& regionOfInterest) {
    const QImage gray = luminance(image);
    if (regionOfInterest == QRectF(0, 0, 1, 1))
        return gray;
    // The region is normalized with its origin at the lower left.
    const QRect region(qRound(regionOfInterest.x() * gray.width()),
                       qRound((1.0 - regionOfInterest.y() - regionOfInterest.height()) * gray.height()),
                       qRound(regionOfInterest.width() * gray.width()),
                       qRound(regionOfInterest.height() * gray.height()));
    return gray.copy(region.intersected(gray.rect()));
}

platform::Expected<std::vector<vision::RecognizedTextObservation>> IncrementalTextRecognizer::recognize(
    const QImage& image, const vision::TextRecognitionOptions& options) {
    if (auto ready = prepareReader(options.recognitionLanguages); !ready)
        return ready.error();
    const QImage gray = analysedImage(image, options.regionOfInterest);
    ++statistics_.frames;

    std::optional<TileMap> changes;
    if (!previous_.isNull() && previous_.size() == gray.size()) {
        changes = TileMap::compare(previous_, gray);
        if (changes->changedCount() == 0) {
            ++statistics_.unchangedFrames;
            statistics_.linesCarriedOver += static_cast<qint64>(previousLines_.size());
            return observations(previousLines_, gray.size());
        }
        if (changes->changedFraction() > wholeFrameChangeFraction)
            changes.reset();
    }
    if (!changes)
        ++statistics_.wholeFrames;

    std::vector<Line> lines = readLines(gray, changes ? &*changes : nullptr);
    auto result = observations(lines, gray.size());
    previous_ = gray;
    previousLines_ = std::move(lines);
    return result;
}

platform::Expected<std::vector<vision::RecognizedTextObservation>> IncrementalTextRecognizer::recognizeWhole(
    const QImage& image, const vision::TextRecognitionOptions& options) {
    if (auto ready = prepareReader(options.recognitionLanguages); !ready)
        return ready.error();
    const QImage gray = analysedImage(image, options.regionOfInterest);
    std::vector<Line> lines;
    for (const QRect& box : findTextLines(gray, settings_))
        lines.push_back(Line{box, reader_->cropFor(box, gray.size()), reader_->readLine(gray, box)});
    return observations(lines, gray.size());
}

std::vector<IncrementalTextRecognizer::Line> IncrementalTextRecognizer::readLines(const QImage& gray,
                                                                                   const TileMap* changes) {
    std::map<BoxKey, const Line*> earlier;
    if (changes) {
        for (const Line& line : previousLines_)
            earlier.emplace(keyOf(line.box), &line);
    }
    std::vector<Line> lines;
    for (const QRect& box : findTextLines(gray, settings_)) {
        Line line{box, reader_->cropFor(box, gray.size()), std::nullopt};
        // A line read from the same pixels reads the same again.
        const auto found = earlier.find(keyOf(box));
        if (found != earlier.end() && found->second->crop == line.crop
            && (!changes->touchesChange(line.crop) || samePixels(previous_, gray, line.crop))) {
            line.text = found->second->text;
            ++statistics_.linesCarriedOver;
        } else {
            line.text = reader_->readLine(gray, box);
            ++statistics_.linesRead;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<vision::RecognizedTextObservation> IncrementalTextRecognizer::observations(const std::vector<Line>& lines,
                                                                                        const QSize& frame) const {
    std::vector<vision::RecognizedTextObservation> result;
    for (const Line& line : lines) {
        if (!line.text)
            continue;
        std::vector<QRectF> boxes;
        boxes.reserve(line.text->characterBoxes.size());
        for (const QRect& box : line.text->characterBoxes)
            boxes.push_back(box.isEmpty() ? QRectF() : normalized(box, frame));
        vision::RecognizedTextObservation observation;
        observation.boundingBox = normalized(line.box, frame);
        observation.candidates.emplace_back(line.text->text, line.text->confidence, std::move(boxes));
        result.push_back(std::move(observation));
    }
    return result;
}

} // namespace kelvane::ocr
