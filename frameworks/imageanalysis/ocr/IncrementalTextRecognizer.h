#pragma once

// Text recognition that reads only what is new. Each frame is compared with
// the previous one tile by tile; an unchanged frame keeps its lines. In a
// changed frame a line keeps its reading when its crop did not change, and a
// line whose crop changed takes the reading of a line with the very same
// pixels elsewhere in the previous frame (or earlier in this one): what a
// scroll or a dragged window moved is not read again, only what it revealed.
// A line is read from its own crop of the frame, so a line with the same
// pixels would read the same again: the frame gets exactly the lines that
// reading it whole would give. The lines of the two frames before the
// previous one count too, so that what changes back (a caret that blinks, a
// line that toggles) is not read again either.
//
// A line that cannot hold as many figures in a row as the options ask for (a
// word, a label, a short value) is not read at all: it is a line with an
// empty text, so that a frame of such lines is a frame without anything in
// it, not a frame whose text could not be read. Once a line read holds one
// of the options' texts that need every line, the lines left unread are read
// too, and keep their reading while they stay as they are.
//
// The lines a frame needs read are read on `readerCount` readers at once
// (LineReaderPool). The readers are made once, and again when the languages
// change: from prepare() on, away from the caller's thread, since loading
// them takes a while, or else by the first frame that needs them; each one on
// a thread of its own, all at once.

#include "ocr/LineFinder.h"
#include "ocr/LineReader.h"
#include "ocr/LineReaderPool.h"
#include "ocr/TileDiff.h"
#include "vision/Services.h"

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace kelvane::ocr {

class IncrementalTextRecognizer : public vision::TextRecognitionEngine {
public:
    // Makes the reader for a list of recognition languages; nothing when the
    // languages cannot be loaded. The readers of one list are made side by
    // side, so it is called on several threads at once for the same
    // languages, but never for two lists at once.
    using ReaderFactory = std::function<std::unique_ptr<LineReader>(const QStringList& languages)>;

    explicit IncrementalTextRecognizer(ReaderFactory readerFactory, LineFinderSettings settings = {},
                                       std::size_t readerCount = 1);

    platform::Expected<std::vector<vision::RecognizedTextObservation>> recognize(
        const QImage& image, const vision::TextRecognitionOptions& options) override;
    // Starts making the readers for the options' languages on a thread of
    // their own and returns; the first frame takes them, waiting for the rest
    // of the work if there is any.
    platform::Expected<void> prepare(const vision::TextRecognitionOptions& options) override;

    // Reads every line of the frame, without using or keeping earlier frames.
    platform::Expected<std::vector<vision::RecognizedTextObservation>> recognizeWhole(
        const QImage& image, const vision::TextRecognitionOptions& options);

    struct Statistics {
        qint64 frames = 0;
        qint64 linesSkipped = 0;       // could not hold the figures asked for
        qint64 unchangedFrames = 0;
        qint64 wholeFrames = 0;        // without an earlier frame of the same size
        qint64 linesRead = 0;
        qint64 linesCarriedOver = 0;   // unchanged in place
        qint64 linesFoundByContent = 0;  // the same pixels elsewhere: moved, or repeated
    };
    const Statistics& statistics() const { return statistics_; }

private:
    struct Line {
        QRect box;
        QRect crop;
        std::optional<LineText> text;
        std::size_t contentKey = 0;  // of the crop's pixels and the box's place in it
        bool unread = false;         // could not hold the figures asked for: its text is empty
    };
    class ContentIndex;

    platform::Expected<void> prepareReader(const QStringList& languages);
    std::vector<Line> readLines(const QImage& gray, const TileMap* changes, const vision::TextRecognitionOptions& options);
    // Reads the lines left unread once a line read holds a text that needs
    // every line; how many it read.
    std::size_t readTheRestWhenNeeded(const QImage& gray, std::vector<Line>& lines,
                                      const std::vector<vision::TextNeedingEveryLine>& everyLineWhenRead);
    // Whether a line found could hold what the options look for.
    static bool needsReading(const TextLine& line, const vision::TextRecognitionOptions& options);
    static std::size_t contentKey(const QImage& gray, const QRect& box, const QRect& crop);
    std::vector<vision::RecognizedTextObservation> observations(const std::vector<Line>& lines, const QSize& frame) const;
    static QImage analysedImage(const QImage& image, const QRectF& regionOfInterest);

    struct Preparing {
        QStringList languages;
        std::future<std::vector<std::unique_ptr<LineReader>>> readers;  // none when one could not be made
    };
    static std::vector<std::unique_ptr<LineReader>> makeReaders(const ReaderFactory& factory, const QStringList& languages,
                                                                std::size_t count);

    ReaderFactory readerFactory_;
    LineFinderSettings settings_;
    std::size_t readerCount_;
    std::optional<Preparing> preparing_;
    std::unique_ptr<LineReaderPool> readers_;
    std::optional<QStringList> readerLanguages_;

    QImage previous_;
    std::vector<Line> previousLines_;
    int previousMinimumFigures_ = 0;  // what the lines of the frames kept were read for
    // Frames read before the previous one, the latest last.
    struct EarlierFrame {
        QImage gray;
        std::vector<Line> lines;
    };
    static constexpr std::size_t keptEarlierFrames = 2;
    std::deque<EarlierFrame> earlier_;
    Statistics statistics_;
};

} // namespace kelvane::ocr
