#include "ocr/IncrementalTextRecognizer.h"

#include "pipeline/ImagePreprocessor.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>
#include <unordered_map>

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

// The same pixels in rectangle `inA` of one image and `inB` of the other.
bool samePixels(const QImage& a, const QRect& inA, const QImage& b, const QRect& inB) {
    if (inA.size() != inB.size())
        return false;
    for (int row = 0; row < inA.height(); ++row) {
        if (std::memcmp(a.constScanLine(inA.top() + row) + inA.left(), b.constScanLine(inB.top() + row) + inB.left(),
                        static_cast<std::size_t>(inA.width())) != 0)
            return false;
    }
    return true;
}

// A reading taken to another place: its character boxes move with it.
std::optional<LineText> moved(std::optional<LineText> text, const QPoint& offset) {
    if (text) {
        for (QRect& box : text->characterBoxes) {
            if (!box.isEmpty())
                box.translate(offset);
        }
    }
    return text;
}

} // namespace

// The lines already read, by the content of their crops: of the previous
// frame, and of the frame in progress as its lines are read.
class IncrementalTextRecognizer::ContentIndex {
public:
    void add(const QImage& image, const Line& line) { lines_.emplace(line.contentKey, Entry{&image, &line}); }

    // A line with the same pixels around a box of the same place in its crop.
    const Line* find(const QImage& image, const Line& line) const {
        const auto [first, last] = lines_.equal_range(line.contentKey);
        for (auto it = first; it != last; ++it) {
            const Line& other = *it->second.line;
            if (other.box.topLeft() - other.crop.topLeft() == line.box.topLeft() - line.crop.topLeft()
                && other.box.size() == line.box.size() && samePixels(*it->second.image, other.crop, image, line.crop))
                return &other;
        }
        return nullptr;
    }

private:
    struct Entry {
        const QImage* image;
        const Line* line;
    };
    std::unordered_multimap<std::size_t, Entry> lines_;
};

IncrementalTextRecognizer::IncrementalTextRecognizer(ReaderFactory readerFactory, LineFinderSettings settings,
                                                     std::size_t readerCount)
    : readerFactory_(std::move(readerFactory)), settings_(settings), readerCount_(std::max<std::size_t>(1, readerCount)) {}

std::vector<std::unique_ptr<LineReader>> IncrementalTextRecognizer::makeReaders(const ReaderFactory& factory,
                                                                                const QStringList& languages,
                                                                                std::size_t count) {
    // Each reader is made on a thread of its own, all at once: making one
    // takes a while, and on a busy machine each thread gets its own share, so
    // the set is ready in about the time of one.
    std::vector<std::unique_ptr<LineReader>> readers(count);
    {
        std::vector<std::jthread> makers;
        makers.reserve(count - 1);
        for (std::size_t i = 1; i < count; ++i)
            makers.emplace_back([&factory, &languages, &readers, i] { readers[i] = factory(languages); });
        readers.front() = factory(languages);
    }
    if (std::any_of(readers.begin(), readers.end(), [](const std::unique_ptr<LineReader>& reader) { return !reader; }))
        return {};
    return readers;
}

platform::Expected<void> IncrementalTextRecognizer::prepareReader(const QStringList& languages) {
    if (readers_ && readerLanguages_ == languages)
        return {};
    // Other languages read differently: nothing of earlier frames carries over.
    previous_ = QImage();
    previousLines_.clear();
    earlier_.clear();
    readers_.reset();
    readerLanguages_.reset();
    std::vector<std::unique_ptr<LineReader>> readers;
    if (preparing_) {
        // The preparation ends before the factory is called here, so that it
        // never runs on two threads at once.
        std::vector<std::unique_ptr<LineReader>> prepared = preparing_->readers.get();
        if (preparing_->languages == languages)
            readers = std::move(prepared);
        preparing_.reset();
    }
    if (readers.empty())
        readers = makeReaders(readerFactory_, languages, readerCount_);
    if (readers.empty()) {
        return platform::Error(vision::recognitionErrorDomain, 2,
                               QStringLiteral("The text recognizer could not load the languages %1.").arg(languages.join(u',')));
    }
    readers_ = std::make_unique<LineReaderPool>(std::move(readers));
    readerLanguages_ = languages;
    return {};
}

platform::Expected<void> IncrementalTextRecognizer::prepare(const vision::TextRecognitionOptions& options) {
    const QStringList& languages = options.recognitionLanguages;
    if ((readers_ && readerLanguages_ == languages) || (preparing_ && preparing_->languages == languages))
        return {};
    if (preparing_) {
        preparing_->readers.wait();
        preparing_.reset();
    }
    preparing_ = Preparing{languages, std::async(std::launch::async, makeReaders, readerFactory_, languages, readerCount_)};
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
    if (options.minimumFigures != previousMinimumFigures_) {
        // Lines left unread before may be needed now.
        previous_ = QImage();
        previousLines_.clear();
        earlier_.clear();
        previousMinimumFigures_ = options.minimumFigures;
    }

    std::optional<TileMap> changes;
    if (!previous_.isNull() && previous_.size() == gray.size()) {
        changes = TileMap::compare(previous_, gray);
        if (changes->changedCount() == 0) {
            ++statistics_.unchangedFrames;
            statistics_.linesCarriedOver += static_cast<qint64>(previousLines_.size());
            return observations(previousLines_, gray.size());
        }
    }
    if (!changes)
        ++statistics_.wholeFrames;

    std::vector<Line> lines = readLines(gray, changes ? &*changes : nullptr, options);
    auto result = observations(lines, gray.size());
    if (changes) {
        earlier_.push_back(EarlierFrame{std::move(previous_), std::move(previousLines_)});
        if (earlier_.size() > keptEarlierFrames)
            earlier_.pop_front();
    } else {
        earlier_.clear();  // another size: nothing of those frames is found again
    }
    previous_ = gray;
    previousLines_ = std::move(lines);
    return result;
}

platform::Expected<std::vector<vision::RecognizedTextObservation>> IncrementalTextRecognizer::recognizeWhole(
    const QImage& image, const vision::TextRecognitionOptions& options) {
    if (auto ready = prepareReader(options.recognitionLanguages); !ready)
        return ready.error();
    const QImage gray = analysedImage(image, options.regionOfInterest);
    const std::vector<TextLine> found = findTextLineShapes(gray, settings_);
    std::vector<QRect> boxes;
    for (const TextLine& line : found) {
        if (needsReading(line, options))
            boxes.push_back(line.box);
    }
    std::vector<std::optional<LineText>> texts = readers_->readLines(gray, boxes);
    std::vector<Line> lines;
    lines.reserve(found.size());
    std::size_t read = 0;
    for (const TextLine& line : found) {
        const bool unread = !needsReading(line, options);
        lines.push_back(Line{line.box, readers_->cropFor(line.box, gray.size()),
                             unread ? std::optional<LineText>(LineText{}) : std::move(texts[read++]), 0, unread});
    }
    readTheRestWhenNeeded(gray, lines, options.everyLineWhenRead);
    return observations(lines, gray.size());
}

std::size_t IncrementalTextRecognizer::contentKey(const QImage& gray, const QRect& box, const QRect& crop) {
    std::size_t key = qHashMulti(0, crop.width(), crop.height(), box.left() - crop.left(), box.top() - crop.top(),
                                 box.width(), box.height());
    for (int y = crop.top(); y <= crop.bottom(); ++y)
        key = qHashBits(gray.constScanLine(y) + crop.left(), static_cast<std::size_t>(crop.width()), key);
    return key;
}

std::vector<IncrementalTextRecognizer::Line> IncrementalTextRecognizer::readLines(
    const QImage& gray, const TileMap* changes, const vision::TextRecognitionOptions& options) {
    std::map<BoxKey, const Line*> inPlace;
    ContentIndex seen;
    if (changes) {
        for (const Line& line : previousLines_) {
            inPlace.emplace(keyOf(line.box), &line);
            seen.add(previous_, line);
        }
        for (const EarlierFrame& frame : earlier_) {
            for (const Line& line : frame.lines)
                seen.add(frame.gray, line);
        }
    }
    const std::vector<TextLine> found = findTextLineShapes(gray, settings_);
    std::vector<QRect> boxes;
    for (const TextLine& line : found)
        boxes.push_back(line.box);
    std::vector<Line> lines;
    lines.reserve(boxes.size());  // the index keeps pointers to them
    // The lines to read, and the lines with the same pixels as one of those
    // earlier in this frame, which take its reading once it is read.
    std::vector<std::size_t> toRead;
    std::vector<std::pair<std::size_t, std::size_t>> copies;  // (line, line it repeats)
    std::vector<char> pending(boxes.size(), 0);
    for (std::size_t at = 0; at < boxes.size(); ++at) {
        const QRect& box = boxes[at];
        const std::size_t index = lines.size();
        Line line{box, readers_->cropFor(box, gray.size()), std::nullopt};
        // A line whose crop did not change reads the same again (or stays unread).
        const auto same = inPlace.find(keyOf(box));
        if (same != inPlace.end() && same->second->crop == line.crop && !changes->touchesChange(line.crop)) {
            line.text = same->second->text;
            line.contentKey = same->second->contentKey;
            line.unread = same->second->unread;
            ++(line.unread ? statistics_.linesSkipped : statistics_.linesCarriedOver);
        } else if (!needsReading(found[at], options)) {
            // Found, and nothing in it can matter: it stays a line without text.
            line.text = LineText{};
            line.unread = true;
            ++statistics_.linesSkipped;
            lines.push_back(std::move(line));
            continue;
        } else {
            // Nor does one whose pixels were somewhere else before.
            line.contentKey = contentKey(gray, line.box, line.crop);
            if (const Line* same = seen.find(gray, line)) {
                const bool inThisFrame = same >= lines.data() && same < lines.data() + lines.size();
                const std::size_t source = inThisFrame ? static_cast<std::size_t>(same - lines.data()) : 0;
                if (inThisFrame && pending[source])
                    copies.emplace_back(index, source);
                else
                    line.text = moved(same->text, line.crop.topLeft() - same->crop.topLeft());
                pending[index] = inThisFrame && pending[source];
                ++(same->crop == line.crop ? statistics_.linesCarriedOver : statistics_.linesFoundByContent);
            } else {
                toRead.push_back(index);
                pending[index] = 1;
                ++statistics_.linesRead;
            }
        }
        lines.push_back(std::move(line));
        seen.add(gray, lines.back());
    }

    std::vector<QRect> readBoxes;
    readBoxes.reserve(toRead.size());
    for (std::size_t index : toRead)
        readBoxes.push_back(lines[index].box);
    std::vector<std::optional<LineText>> texts = readers_->readLines(gray, readBoxes);
    for (std::size_t i = 0; i < toRead.size(); ++i)
        lines[toRead[i]].text = std::move(texts[i]);
    // In line order, so that a repeat of a repeat finds its source read.
    for (const auto& [index, source] : copies)
        lines[index].text = moved(lines[source].text, lines[index].crop.topLeft() - lines[source].crop.topLeft());
    const auto rest = static_cast<qint64>(readTheRestWhenNeeded(gray, lines, options.everyLineWhenRead));
    statistics_.linesSkipped -= rest;
    statistics_.linesRead += rest;
    return lines;
}

bool IncrementalTextRecognizer::needsReading(const TextLine& line, const vision::TextRecognitionOptions& options) {
    if (line.figureCapacity >= options.minimumFigures)
        return true;
    // A character is at least a quarter of the line's height wide.
    return std::any_of(options.everyLineWhenRead.begin(), options.everyLineWhenRead.end(),
                       [&](const vision::TextNeedingEveryLine& text) {
                           return line.figureCapacity >= text.figures && 4 * line.box.width() >= text.text.size() * line.box.height();
                       });
}

std::size_t IncrementalTextRecognizer::readTheRestWhenNeeded(const QImage& gray, std::vector<Line>& lines,
                                                             const std::vector<vision::TextNeedingEveryLine>& everyLineWhenRead) {
    const auto holds = [&](const std::function<bool(const QString&)>& test) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const Line& line) { return line.text && !line.unread && test(line.text->text); });
    };
    const bool needed = std::any_of(everyLineWhenRead.begin(), everyLineWhenRead.end(), [&](const vision::TextNeedingEveryLine& text) {
        return holds([&](const QString& line) { return line.contains(text.text); }) && !(text.enough && holds(*text.enough));
    });
    if (!needed)
        return 0;
    std::vector<std::size_t> unread;
    std::vector<QRect> boxes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].unread) {
            unread.push_back(i);
            boxes.push_back(lines[i].box);
        }
    }
    std::vector<std::optional<LineText>> texts = readers_->readLines(gray, boxes);
    for (std::size_t i = 0; i < unread.size(); ++i) {
        Line& line = lines[unread[i]];
        line.text = std::move(texts[i]);
        line.unread = false;
        line.contentKey = contentKey(gray, line.box, line.crop);
    }
    return unread.size();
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
