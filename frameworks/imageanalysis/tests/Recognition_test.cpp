// The reading layers under the text request: tile comparison, line finding,
// the incremental recognizer (with a stand-in line reader), the pre-step
// filter and the frame classification model.

#include "KelvaneImageProcessor.h"
#include "KelvaneTestSupport.h"
#include "model/FrameClassifierModel.h"
#include "model/FrameFeatures.h"
#include "ocr/IncrementalTextRecognizer.h"
#include "ocr/LineFinder.h"
#include "ocr/TesseractTextRecognitionService.h"
#include "ocr/TileDiff.h"
#include "pipeline/ImageProcessingManager.h"
#include "pipeline/ImagePreprocessor.h"
#include "pipeline/TSVisionTrackerProcessor.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"
#include "platform/UserDefaults.h"
#include "support/FrameworkBundle.h"
#include "testing/CpuAffinity.h"
#include "testing/TemporaryHome.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace kelvane;

namespace {

// Draws dark blocks in place of glyphs: `words` of `letters` glyphs each.
void drawLine(QImage& image, int x, int y, int words, int letters = 5, int height = 12) {
    QPainter painter(&image);
    for (int w = 0; w < words; ++w) {
        for (int l = 0; l < letters; ++l)
            painter.fillRect(x + l * 9, y, 7, height, Qt::black);
        x += letters * 9 + 8;
    }
}

QImage blank(int width = 640, int height = 360) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(235);
    return image;
}

// Names each line by a hash of the pixels it reads, and counts the reads
// (of all the readers of a pool, on their threads).
class HashingReader : public ocr::LineReader {
public:
    explicit HashingReader(std::atomic<int>& reads) : reads_(reads) {}
    std::optional<ocr::LineText> readLine(const QImage& gray, const QRect& box) override {
        ++reads_;
        const QRect crop = cropFor(box, gray.size());
        QCryptographicHash hash(QCryptographicHash::Md5);
        for (int y = crop.top(); y <= crop.bottom(); ++y)
            hash.addData(QByteArrayView(gray.constScanLine(y) + crop.left(), crop.width()));
        ocr::LineText text;
        text.text = QString::fromLatin1(hash.result().toHex().left(8));
        text.characterBoxes.assign(static_cast<std::size_t>(text.text.size()), box);
        return text;
    }
    QRect cropFor(const QRect& box, const QSize& frame) const override {
        return box.adjusted(-4, -2, 4, 2).intersected(QRect(QPoint(0, 0), frame));
    }

private:
    std::atomic<int>& reads_;
};

QStringList texts(const std::vector<vision::RecognizedTextObservation>& observations) {
    QStringList list;
    for (const auto& o : observations)
        list << o.candidates.front().string();
    return list;
}

} // namespace

TEST(TileMap, FindsExactlyTheTilesThatDiffer) {
    QImage before = blank();
    QImage after = before;
    after.setPixel(100, 40, qRgb(0, 0, 0));
    const ocr::TileMap map = ocr::TileMap::compare(before, after);
    EXPECT_EQ(map.changedCount(), 1);
    EXPECT_TRUE(map.changed(100 / 32, 40 / 32));
    EXPECT_TRUE(map.touchesChange(QRect(90, 30, 20, 20)));
    EXPECT_FALSE(map.touchesChange(QRect(0, 0, 60, 30)));
    EXPECT_EQ(ocr::TileMap::compare(before, before).changedCount(), 0);
}

TEST(LineFinder, SeparatesLinesAndColumnsAndIgnoresRulesAndFrames) {
    QImage image = blank();
    drawLine(image, 20, 20, 4);     // one line of four words
    drawLine(image, 20, 40, 2);     // the next line, close below
    drawLine(image, 400, 20, 2);    // another column on the first row
    QPainter painter(&image);
    painter.fillRect(10, 80, 600, 2, Qt::black);          // a separator
    painter.setPen(Qt::black);
    painter.drawRect(20, 100, 300, 36);                    // a field's frame
    painter.end();
    drawLine(image, 30, 112, 3);                            // the field's text

    // Edges are marked on the pixel before each step: boxes reach one pixel
    // further up and left than the glyphs.
    const std::vector<QRect> lines = ocr::findTextLines(image);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], QRect(19, 19, 3 * 53 + 43 + 1, 13));
    EXPECT_EQ(lines[1], QRect(399, 19, 53 + 43 + 1, 13));
    EXPECT_EQ(lines[2].top(), 39);
    EXPECT_EQ(lines[3].top(), 111);
    EXPECT_EQ(lines[3].left(), 29);
}

TEST(LineFinder, TextInsideBoxesAndCellsIsALineOfItsOwn) {
    // The text alone gives the line; inside each decoration the same line is
    // found, and nothing else reaches into it.
    QImage plain = blank();
    drawLine(plain, 40, 40, 2);
    const std::vector<QRect> alone = ocr::findTextLines(plain);
    ASSERT_EQ(alone.size(), 1u);
    const QRect text = alone.front();

    const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> decorations{
        {"a narrow field's border, close around", [](QPainter& p) {
             p.setPen(QColor(90, 90, 90));
             p.drawRect(36, 35, 112, 21);
         }},
        {"a focused field: border and ring", [](QPainter& p) {
             p.fillRect(30, 29, 124, 33, QColor(150, 180, 250));
             p.fillRect(33, 32, 118, 27, QColor(20, 90, 220));
             p.fillRect(35, 34, 114, 23, Qt::white);
         }},
        {"a chat bubble", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(170, 170, 175));
             p.drawRoundedRect(30, 30, 124, 32, 14, 14);
         }},
        {"a spreadsheet cell", [](QPainter& p) {
             for (int y : {36, 56})
                 p.fillRect(0, y, 640, 1, QColor(170, 170, 170));
             for (int x : {36, 160})
                 p.fillRect(x, 0, 1, 360, QColor(170, 170, 170));
         }},
        {"an underline close under the glyphs", [](QPainter& p) { p.fillRect(30, 53, 140, 1, Qt::black); }},
    };
    for (const auto& [name, decorate] : decorations) {
        QImage image = blank();
        QPainter painter(&image);
        decorate(painter);
        painter.end();
        drawLine(image, 40, 40, 2);
        const std::vector<QRect> lines = ocr::findTextLines(image);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), text), 1) << name;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const QRect& line) { return line.intersects(text); }), 1)
            << name;
    }
}

TEST(LineFinder, GlyphsThatTouchStayText) {
    // Antialiased digits touch through grey: the marks above them make one
    // long run, yet every glyph edge in it also steps sideways.
    QImage image = blank();
    QPainter painter(&image);
    for (int glyph = 0; glyph < 16; ++glyph) {
        painter.fillRect(20 + glyph * 8, 30, 7, 12, Qt::black);
        painter.fillRect(27 + glyph * 8, 30, 1, 12, QColor(140, 140, 140));
    }
    painter.end();
    const std::vector<QRect> lines = ocr::findTextLines(image);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().left(), 19);
    EXPECT_GE(lines.front().width(), 16 * 8);
    EXPECT_GE(lines.front().height(), 12);
}

TEST(LineFinder, LightTextOnADarkBackgroundIsFoundToo) {
    QImage image = blank();
    QPainter(&image).fillRect(0, 0, 640, 100, QColor(30, 30, 30));
    QPainter painter(&image);
    for (int glyph = 0; glyph < 8; ++glyph)
        painter.fillRect(20 + glyph * 9, 30, 7, 12, Qt::white);  // a light word on dark
    painter.end();
    EXPECT_EQ(ocr::findTextLines(image), (std::vector{QRect(19, 29, 8 * 9 - 1, 13)}));
}

TEST(IncrementalRecognizer, GivesWhatReadingTheWholeFrameGivesWhileReadingOnlyWhatChanged) {
    std::atomic<int> reads = 0;
    ocr::IncrementalTextRecognizer recognizer([&](const QStringList&) { return std::make_unique<HashingReader>(reads); });
    const vision::TextRecognitionOptions options;

    QImage frame = blank();
    for (int row = 0; row < 10; ++row)
        drawLine(frame, 20, 20 + row * 30, 1 + row % 5, 3 + row / 5);  // ten different lines
    auto first = recognizer.recognize(frame, options);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 10u);
    EXPECT_EQ(reads.load(), 10);

    // Unchanged: nothing is read again.
    auto same = recognizer.recognize(frame, options);
    EXPECT_EQ(texts(*same), texts(*first));
    EXPECT_EQ(reads.load(), 10);
    EXPECT_EQ(recognizer.statistics().unchangedFrames, 1);

    // One line changes: only it is read; the result equals a whole reading.
    QImage changed = frame;
    QPainter(&changed).fillRect(20, 110, 200, 14, QColor(235, 235, 235));
    drawLine(changed, 20, 110, 2, 6);
    auto incremental = recognizer.recognize(changed, options);
    EXPECT_EQ(reads.load(), 11);
    std::atomic<int> wholeReads = 0;
    ocr::IncrementalTextRecognizer whole([&](const QStringList&) { return std::make_unique<HashingReader>(wholeReads); });
    auto reference = whole.recognizeWhole(changed, options);
    EXPECT_EQ(texts(*incremental), texts(*reference));
    EXPECT_NE(texts(*incremental), texts(*first));
}

// A line's figures are its glyphs that stand on the baseline and reach its
// top; lower ones (lower-case letters) do not count, a wide one counts as the
// figures that could touch in it.
TEST(LineFinder, ALineHoldsAsManyFiguresAsItsTallGlyphsCanBe) {
    QImage image = blank();
    drawLine(image, 20, 20, 4, 4);  // sixteen figures
    QPainter painter(&image);
    for (int glyph = 0; glyph < 20; ++glyph)  // "minimum", with two tall letters
        painter.fillRect(20 + glyph * 9, 104 + (glyph % 10 == 3 ? 0 : 4), 7, glyph % 10 == 3 ? 12 : 8, Qt::black);
    for (int pair = 0; pair < 3; ++pair)
        painter.fillRect(20 + pair * 22, 170, 16, 12, Qt::black);  // figures that touch, two by two
    painter.end();
    const std::vector<ocr::TextLine> lines = ocr::findTextLineShapes(image);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_GE(lines[0].figureCapacity, 16);
    EXPECT_LE(lines[0].figureCapacity, 32);
    EXPECT_LE(lines[1].figureCapacity, 4);
    EXPECT_GE(lines[2].figureCapacity, 6);
}

// Lines that cannot hold the figures asked for are not read, whole or
// incrementally, and a change of what is asked for reads the frame anew.
TEST(IncrementalRecognizer, LinesThatCannotHoldTheFiguresAskedForAreNotRead) {
    std::atomic<int> reads = 0;
    ocr::IncrementalTextRecognizer recognizer([&](const QStringList&) { return std::make_unique<HashingReader>(reads); });
    QImage frame = blank();
    drawLine(frame, 20, 20, 4, 4);   // sixteen figures
    drawLine(frame, 20, 60, 1, 3);   // three
    drawLine(frame, 20, 100, 2, 5);  // ten
    vision::TextRecognitionOptions options;
    options.minimumFigures = 13;
    // The lines not read are lines without text: the frame is not one whose
    // text could not be read.
    const auto read = recognizer.recognize(frame, options);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3u);
    EXPECT_FALSE(read->at(0).candidates.front().string().isEmpty());
    EXPECT_TRUE(read->at(1).candidates.front().string().isEmpty());
    EXPECT_TRUE(read->at(2).candidates.front().string().isEmpty());
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(recognizer.statistics().linesSkipped, 2);
    EXPECT_EQ(texts(*recognizer.recognizeWhole(frame, options)), texts(*read));
    options.minimumFigures = 0;
    EXPECT_EQ(recognizer.recognize(frame, options)->size(), 3u);
    EXPECT_EQ(reads.load(), 5);  // one, once more whole, then all three
}

// A text that needs every line, once read, has the lines left unread read
// too in that frame; they keep their reading while they stay as they are, and
// a frame without it reads them no more than before.
TEST(IncrementalRecognizer, ATextThatNeedsEveryLineHasTheUnreadLinesRead) {
    std::atomic<int> reads = 0;
    // The top line reads as the form's label.
    class LabelReader : public HashingReader {
    public:
        using HashingReader::HashingReader;
        std::optional<ocr::LineText> readLine(const QImage& gray, const QRect& box) override {
            auto text = HashingReader::readLine(gray, box);
            if (text && box.top() < 40)
                text->text.prepend(QStringLiteral("Expiry "));
            return text;
        }
    };
    ocr::IncrementalTextRecognizer recognizer([&](const QStringList&) { return std::make_unique<LabelReader>(reads); });
    vision::TextRecognitionOptions options;
    options.minimumFigures = 13;
    options.everyLineWhenRead = {vision::TextNeedingEveryLine{QStringLiteral("Expiry"), 16}};
    QImage form = blank();
    drawLine(form, 20, 20, 4, 4);   // sixteen figures: the label
    drawLine(form, 20, 60, 1, 3);   // three
    drawLine(form, 20, 100, 2, 5);  // ten
    const auto read = recognizer.recognize(form, options);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3u);
    for (const auto& line : *read)
        EXPECT_FALSE(line.candidates.front().string().isEmpty());
    EXPECT_EQ(reads.load(), 3);
    EXPECT_EQ(recognizer.statistics().linesSkipped, 0);
    EXPECT_EQ(texts(*recognizer.recognizeWhole(form, options)), texts(*read));
    reads = 0;

    // Another line appears: what was read stays read, and only the new line is.
    QImage more = form.copy();
    drawLine(more, 20, 140, 1, 2);
    const auto again = recognizer.recognize(more, options);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), 4u);
    EXPECT_EQ(texts(*again).mid(0, 3), texts(*read));
    EXPECT_EQ(reads.load(), 1);

    // Without the label the short lines are left unread.
    reads = 0;
    QImage plain = blank();
    drawLine(plain, 20, 60, 1, 3);
    drawLine(plain, 20, 100, 2, 5);
    drawLine(plain, 20, 140, 4, 4);
    ocr::IncrementalTextRecognizer fresh([&](const QStringList&) { return std::make_unique<LabelReader>(reads); });
    const auto unlabelled = fresh.recognize(plain, options);
    ASSERT_TRUE(unlabelled);
    EXPECT_EQ(texts(*unlabelled), (QStringList{QString(), QString(), texts(*fresh.recognizeWhole(plain, options)).last()}));
    EXPECT_EQ(reads.load(), 2);  // the long line, then once more whole

    // A line read that decides the frame anyway leaves the rest unread.
    reads = 0;
    options.everyLineWhenRead.front().enough =
        std::make_shared<const std::function<bool(const QString&)>>([](const QString& line) { return line.startsWith(u"Expiry"); });
    ocr::IncrementalTextRecognizer decided([&](const QStringList&) { return std::make_unique<LabelReader>(reads); });
    const auto enough = decided.recognize(form, options);
    ASSERT_TRUE(enough);
    EXPECT_EQ(texts(*enough).mid(1), (QStringList{QString(), QString()}));
    EXPECT_EQ(reads.load(), 1);
}

// With the kinds a service enables and the payment form, a line is read for
// the form's date label only if it holds in a row as many figures as the
// label does: six. An amount, a date or a word with tall letters holds five
// at most between its lower-case letters, and is left unread.
TEST(IncrementalRecognizer, OnlyALineThatCanHoldTheDateLabelsFiguresIsReadForThePaymentForm) {
    testing_support::TemporaryHome home;
    test::ScriptedServices scripted;
    auto created = KelvaneImageProcessor::create(
        test::configuration(test::configurationJson(
            QJsonArray{test::record(QStringLiteral("CreditCard"), test::cardPattern, {QStringLiteral("Sample")}),
                       test::record(QStringLiteral("SSN"), test::ssnPattern, {QStringLiteral("SSN")}),
                       test::record(QStringLiteral("RoutingNumber"), test::routingPattern, {QStringLiteral("Routing")}),
                       test::record(QStringLiteral("PaymentWindow"), std::nullopt)},
            1)),
        nullptr, false, std::make_shared<test::RecordingDelegate>(), scripted.services());
    ASSERT_TRUE(created) << created.error().localizedDescription().toStdString();
    const ImageProcessingManager& manager = created.value()->imageProcessorManager();
    vision::TextRecognitionOptions options;
    options.minimumFigures = manager.minimumFiguresToRead();
    options.everyLineWhenRead = manager.everyLineWhenRead();
    ASSERT_EQ(options.minimumFigures, 9);

    // Rows of `figures` tall glyphs, each row ended by a lower-case letter
    // (ink from the middle of the line down to its baseline only).
    const auto drawRows = [](QImage& image, int y, int figures, int rows) {
        QPainter painter(&image);
        int x = 20;
        for (int row = 0; row < rows; ++row) {
            for (int figure = 0; figure < figures; ++figure, x += 9)
                painter.fillRect(x, y, 7, 12, Qt::black);
            painter.fillRect(x, y + 5, 8, 7, Qt::black);
            x += 11;
        }
    };
    std::atomic<int> reads = 0;
    ocr::IncrementalTextRecognizer recognizer([&](const QStringList&) { return std::make_unique<HashingReader>(reads); });
    QImage frame = blank(800, 200);
    drawRows(frame, 20, 5, 4);   // five in a row
    drawRows(frame, 60, 6, 4);   // six: could be the label
    drawRows(frame, 100, 9, 2);  // nine: could be a number
    const auto shapes = ocr::findTextLineShapes(frame);
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].figureCapacity, 5);
    EXPECT_EQ(shapes[1].figureCapacity, 6);
    EXPECT_GE(shapes[2].figureCapacity, 9);
    const auto read = recognizer.recognize(frame, options);
    ASSERT_TRUE(read);
    EXPECT_EQ(texts(*read).mid(0, 1), QStringList{QString()});
    EXPECT_FALSE(read->at(1).candidates.front().string().isEmpty());
    EXPECT_FALSE(read->at(2).candidates.front().string().isEmpty());
    EXPECT_EQ(reads.load(), 2);
    KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr);
}

// A line that changes back and forth (a caret that blinks in a field) is
// read in each of its states once: the lines of the frames before the
// previous one are found by content too, two frames back and no further.
TEST(IncrementalRecognizer, ALineThatChangesBackIsNotReadAgain) {
    std::atomic<int> reads = 0;
    ocr::IncrementalTextRecognizer recognizer([&](const QStringList&) { return std::make_unique<HashingReader>(reads); });
    const vision::TextRecognitionOptions options;
    QImage frame = blank();
    for (int row = 0; row < 4; ++row)
        drawLine(frame, 20, 20 + row * 30, 1 + row, 3);
    QImage caret = frame.copy();
    QPainter(&caret).fillRect(20 + 3 * 9 + 4, 50, 2, 12, QColor(30, 30, 30));  // after the second line's word
    QImage other = frame.copy();
    drawLine(other, 20, 50, 5, 6);
    QImage third = frame.copy();
    drawLine(third, 20, 50, 4, 7);
    ASSERT_TRUE(recognizer.recognize(frame, options));
    const int first = reads.load();
    const auto expected = texts(*recognizer.recognize(frame, options));
    for (int blink = 0; blink < 3; ++blink) {
        ASSERT_TRUE(recognizer.recognize(caret, options));
        EXPECT_EQ(texts(*recognizer.recognize(frame, options)), expected);
    }
    EXPECT_EQ(reads.load(), first + 1);  // the line with the caret, once
    // Three other states in between: the first state is read again.
    for (const QImage* image : {&caret, &other, &third, &frame})
        ASSERT_TRUE(recognizer.recognize(*image, options));
    EXPECT_EQ(reads.load(), first + 4);
}

TEST(IncrementalRecognizer, WhatMovedIsNotReadAgainOnlyWhatAppearedOnOneReaderOrSeveral) {
    // A page of fourteen different lines, taller than the frame.
    QImage page = blank(640, 500);
    for (int row = 0; row < 14; ++row)
        drawLine(page, 20, 20 + row * 30, 1 + row % 5, 3 + row / 5);
    const QImage top = page.copy(0, 0, 640, 360);

    struct Case {
        const char* name;
        QImage next;
        qint64 reads;
        qint64 moved;
    };
    QImage dragged = blank();
    QPainter(&dragged).drawImage(QPoint(37, 11), top.copy(0, 0, 600, 340));
    QImage repeated = top;
    drawLine(repeated, 300, 20, 1, 3);  // the same pixels as the first line
    QImage newTwice = top;
    drawLine(newTwice, 300, 50, 1, 7);  // a new line, and the same again twice below
    drawLine(newTwice, 300, 140, 1, 7);
    drawLine(newTwice, 300, 230, 1, 7);
    const std::vector<Case> cases{
        // Scrolled by 60: lines 2 to 10 moved; line 11 (cut off before), 12
        // and the cut-off line 13 are new.
        {"a scroll", page.copy(0, 60, 640, 360), 3, 9},
        {"a dragged window", dragged, 0, 11},
        {"a copy of a line beside it", repeated, 0, 1},
        {"a new line shown three times", newTwice, 1, 2},
    };
    for (const std::size_t readerCount : {std::size_t{1}, std::size_t{3}}) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + " on " + std::to_string(readerCount) + " readers";
            std::atomic<int> reads = 0;
            ocr::IncrementalTextRecognizer recognizer(
                [&](const QStringList&) { return std::make_unique<HashingReader>(reads); }, {}, readerCount);
            ASSERT_TRUE(recognizer.recognize(top, {}));
            reads = 0;
            const auto next = recognizer.recognize(c.next, {});
            ASSERT_TRUE(next);
            EXPECT_EQ(reads.load(), c.reads) << name;
            EXPECT_EQ(recognizer.statistics().linesFoundByContent, c.moved) << name;

            std::atomic<int> wholeReads = 0;
            ocr::IncrementalTextRecognizer whole([&](const QStringList&) { return std::make_unique<HashingReader>(wholeReads); });
            const auto reference = whole.recognizeWhole(c.next, {});
            ASSERT_EQ(next->size(), reference->size()) << name;
            for (std::size_t i = 0; i < next->size(); ++i) {
                const auto& got = (*next)[i].candidates.front();
                const auto& want = (*reference)[i].candidates.front();
                EXPECT_EQ(got.string(), want.string()) << name << " line " << i;
                EXPECT_EQ((*next)[i].boundingBox, (*reference)[i].boundingBox) << name << " line " << i;
                EXPECT_EQ(got.boundingBox(0, 1)->bottomLeft, want.boundingBox(0, 1)->bottomLeft) << name << " line " << i;
            }
        }
    }
}

TEST(IncrementalRecognizer, ANewSizeOrNewLanguagesStartOver) {
    std::atomic<int> reads = 0;
    int readers = 0;
    ocr::IncrementalTextRecognizer recognizer([&](const QStringList&) {
        ++readers;
        return std::make_unique<HashingReader>(reads);
    });
    QImage frame = blank();
    drawLine(frame, 20, 20, 3);
    vision::TextRecognitionOptions options;
    recognizer.recognize(frame, options);
    recognizer.recognize(frame.copy(0, 0, 600, 300), options);
    EXPECT_EQ(reads.load(), 2);
    options.recognitionLanguages = {QStringLiteral("fr-FR")};
    recognizer.recognize(frame, options);
    EXPECT_EQ(readers, 2);
    EXPECT_EQ(reads.load(), 3);
}

// Incremental recognizers of two readers, which note the threads that make them.
class CountingReaderService : public vision::TextRecognitionService {
public:
    platform::Expected<QStringList> supportedRecognitionLanguages(bool, int) const override {
        return QStringList{QStringLiteral("en-US")};
    }
    QStringList defaultRecognitionLanguages() const override { return {QStringLiteral("en-US")}; }
    std::shared_ptr<vision::TextRecognitionEngine> makeEngine() override {
        return std::make_shared<ocr::IncrementalTextRecognizer>(
            [this](const QStringList&) {
                std::lock_guard lock(mutex);  // the readers of a set are made at once
                madeOn.push_back(std::this_thread::get_id());
                return std::make_unique<HashingReader>(reads);
            },
            ocr::LineFinderSettings{}, 2);
    }

    std::mutex mutex;
    std::vector<std::thread::id> madeOn;  // read once a frame has been recognized
    std::atomic<int> reads = 0;
};

// Loading a recognizer takes a while: neither the set-up (on whatever thread
// it runs) nor the first frame with text, which may hold a card, makes them.
TEST(IncrementalRecognizer, TheReadersAreMadeOffTheSetUpsThreadFromTheSetUpOnNotByTheFirstFrame) {
    const auto service = std::make_shared<CountingReaderService>();
    TSVisionTrackerProcessor tracker(vision::VisionServices{service, nullptr});
    tracker.setupTextDetection({QStringLiteral("en-US")}, {});

    QImage frame = blank();
    drawLine(frame, 20, 20, 3);
    tracker.processImage(true, frame);
    EXPECT_EQ(service->reads.load(), 1);
    ASSERT_EQ(service->madeOn.size(), 2u);
    for (const std::thread::id thread : service->madeOn)
        EXPECT_NE(thread, std::this_thread::get_id());
}

namespace {

// Readers made by a recognizer's factory, with the languages and the thread
// of each; a line reads as the languages of the reader that read it, or as
// the text given.
class ReaderFactoryLog {
public:
    // Lines read as `readsAs`, when given.
    explicit ReaderFactoryLog(QString readsAs = QString()) : readsAs_(std::move(readsAs)) {}

    struct Made {
        std::thread::id thread;
        QStringList languages;
    };

    // `overlaps` counts the readers begun while one of other languages was
    // in the making.
    ocr::IncrementalTextRecognizer::ReaderFactory factory(std::size_t* overlaps) {
        return [this, overlaps](const QStringList& languages) -> std::unique_ptr<ocr::LineReader> {
            std::unique_lock lock(mutex_);
            const QString key = languages.join(u',');
            if (std::any_of(running_.begin(), running_.end(), [&](const QString& other) { return other != key; }))
                ++*overlaps;
            running_.insert(key);
            made_.push_back({std::this_thread::get_id(), languages});
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_.contains(key); });
            running_.erase(running_.find(key));
            return std::make_unique<TaggedReader>(readsAs_.isEmpty() ? key : readsAs_);
        };
    }
    // Readers of these languages wait in the factory until released.
    void hold(const QStringList& languages) {
        std::lock_guard lock(mutex_);
        held_.insert(languages.join(u','));
    }
    void release(const QStringList& languages) {
        std::lock_guard lock(mutex_);
        held_.erase(languages.join(u','));
        changed_.notify_all();
    }
    // Waits until `count` readers are in the making at once.
    bool waitForReadersInTheMaking(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return running_.size() >= count; });
    }
    bool waitForReaderOf(const QStringList& languages) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::any_of(made_.begin(), made_.end(), [&](const Made& made) { return made.languages == languages; });
        });
    }
    std::vector<Made> made() const {
        std::lock_guard lock(mutex_);
        return made_;
    }

private:
    class TaggedReader : public ocr::LineReader {
    public:
        explicit TaggedReader(QString tag) : tag_(std::move(tag)) {}
        std::optional<ocr::LineText> readLine(const QImage&, const QRect& box) override {
            ocr::LineText text;
            text.text = tag_;
            text.characterBoxes.assign(static_cast<std::size_t>(tag_.size()), box);
            return text;
        }
        QRect cropFor(const QRect& box, const QSize& frame) const override {
            return box.adjusted(-4, -2, 4, 2).intersected(QRect(QPoint(0, 0), frame));
        }

    private:
        QString tag_;
    };

    const QString readsAs_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Made> made_;
    std::set<QString> held_;
    std::multiset<QString> running_;  // the languages of each reader in the making
};

} // namespace

// The set-up prepares the readers for one set of languages, and before they
// are made prepares them for others. The readers of a set are made side by
// side, each on a thread of its own, but never beside those of another set.
// The first frame, in the others, reads with the readers made ahead for
// them: none is made on its own thread, and the first set is dropped.
TEST(IncrementalRecognizer, TheFirstFrameReadsWithTheReadersPreparedForItsLanguagesAlsoAfterAPrepareOfOthers) {
    const QStringList english{QStringLiteral("en-US")}, french{QStringLiteral("fr-FR")};
    ReaderFactoryLog log;
    std::size_t overlaps = 0;
    ocr::IncrementalTextRecognizer recognizer(log.factory(&overlaps), ocr::LineFinderSettings{}, 2);
    vision::TextRecognitionOptions options;
    options.recognitionLanguages = english;
    log.hold(english);
    ASSERT_TRUE(recognizer.prepare(options));
    ASSERT_TRUE(log.waitForReaderOf(english));

    // Both English readers are in the making at once. The French readers
    // are asked for while the English ones are held there, and let go from
    // another thread meanwhile: the French preparation waits for them, then
    // makes its own.
    const bool sideBySide = log.waitForReadersInTheMaking(2);
    std::thread releaser([&] { log.release(english); });
    options.recognitionLanguages = french;
    ASSERT_TRUE(recognizer.prepare(options));
    releaser.join();
    EXPECT_TRUE(sideBySide) << "the readers of one set are made one after the other";

    QImage frame = blank();
    drawLine(frame, 20, 20, 3);
    drawLine(frame, 20, 60, 2);
    const auto lines = recognizer.recognize(frame, options);
    ASSERT_TRUE(lines);
    EXPECT_EQ(texts(lines.value()), (QStringList{QStringLiteral("fr-FR"), QStringLiteral("fr-FR")}));
    const auto made = log.made();
    ASSERT_EQ(made.size(), 4u) << "two readers for each preparation, and none more";
    for (const auto& reader : made)
        EXPECT_NE(reader.thread, std::this_thread::get_id()) << reader.languages.join(u',').toStdString() << " made by the frame";
    EXPECT_EQ(overlaps, 0u);
}

// The same through a processor's set-up, as a session's first frame comes:
// the card on it is read, and masked, by the readers made at the set-up.
TEST(IncrementalRecognizer, AProcessorsFirstFrameReadsItsCardWithTheReadersMadeAtItsSetUp) {
    testing_support::TemporaryHome home;
    ReaderFactoryLog log(QStringLiteral("4111 1111 1111 1111"));
    std::size_t overlaps = 0;
    class Service : public vision::TextRecognitionService {
    public:
        explicit Service(ocr::IncrementalTextRecognizer::ReaderFactory factory) : factory_(std::move(factory)) {}
        platform::Expected<QStringList> supportedRecognitionLanguages(bool, int) const override {
            return QStringList{QStringLiteral("en-US")};
        }
        QStringList defaultRecognitionLanguages() const override { return {QStringLiteral("en-US")}; }
        std::shared_ptr<vision::TextRecognitionEngine> makeEngine() override {
            return std::make_shared<ocr::IncrementalTextRecognizer>(factory_, ocr::LineFinderSettings{}, 2);
        }

    private:
        ocr::IncrementalTextRecognizer::ReaderFactory factory_;
    };
    auto created = KelvaneImageProcessor::create(
        test::configuration(test::configurationJson(QJsonArray{test::record(QStringLiteral("CreditCard"), test::cardPattern)}, 1)),
        nullptr, false, std::make_shared<test::RecordingDelegate>(),
        vision::VisionServices{std::make_shared<Service>(log.factory(&overlaps)), std::make_shared<test::ScriptedModelService>()});
    ASSERT_TRUE(created) << created.error().localizedDescription().toStdString();
    QImage frame = blank(1280, 720).convertToFormat(QImage::Format_RGB32);
    drawLine(frame, 40, 200, 4, 4, 14);

    std::optional<PiiTypes> type;
    created.value()->process(frame, 2, [&](const std::optional<platform::Error>&, ImageProcessorResult, std::optional<PiiTypes> kind,
                                           std::optional<PIIQuadrant>, std::optional<QRectF>) { type = kind; });
    EXPECT_EQ(type, PiiTypes::CreditCard);
    const auto made = log.made();
    ASSERT_EQ(made.size(), 2u);
    for (const auto& reader : made) {
        EXPECT_NE(reader.thread, std::this_thread::get_id()) << "made by the first frame";
        EXPECT_EQ(reader.languages, QStringList{QStringLiteral("en-US")});
    }
    EXPECT_EQ(overlaps, 0u);
    KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr);
}

TEST(IncrementalRecognizer, BoxesAreNormalizedWithTheOriginAtTheLowerLeft) {
    std::atomic<int> reads = 0;
    ocr::IncrementalTextRecognizer recognizer([&](const QStringList&) { return std::make_unique<HashingReader>(reads); });
    QImage frame = blank(400, 200);
    drawLine(frame, 40, 20, 1, 4, 20);  // 4 glyphs: x 40..71, y 20..39
    const auto observations = recognizer.recognize(frame, {});
    ASSERT_EQ(observations->size(), 1u);
    const QRectF box = observations->front().boundingBox;
    // The box is x 39..71, y 19..39 in pixels (one more above and left).
    EXPECT_DOUBLE_EQ(box.x(), 39 / 400.0);
    EXPECT_DOUBLE_EQ(box.y(), 0.8);  // bottom edge 40 px from the top of 200
    EXPECT_DOUBLE_EQ(box.height(), 21 / 200.0);
    const auto range = observations->front().candidates.front().boundingBox(0, 2);
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(range->bottomLeft.y(), 0.8);
    EXPECT_DOUBLE_EQ(range->topRight.y(), 1.0 - 19 / 200.0);
}

namespace {

// What the readers of a pool did: on which threads each read, which were
// destroyed, and whether one was destroyed in the middle of a read. Reads
// wait at a gate while it is closed, and until `readersToMeet` readers have
// begun one: the pool promises no reader a line, and on a busy machine the
// threads of the other readers can take a whole frame before the caller's
// thread takes one.
struct PoolRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, std::set<std::thread::id>> threadsOf;
    std::set<int> destroyed;
    int readsInProgress = 0;
    int linesRead = 0;
    bool destroyedDuringARead = false;
    bool gateOpen = true;
    std::size_t readersToMeet = 0;

    template <typename Condition>
    void waitFor(Condition condition) {
        std::unique_lock lock(mutex);
        changed.wait(lock, condition);
    }
};

class RecordingReader : public ocr::LineReader {
public:
    RecordingReader(int number, PoolRecord& record, bool fails = false)
        : number_(number), record_(record), fails_(fails) {}
    ~RecordingReader() override {
        std::lock_guard lock(record_.mutex);
        record_.destroyed.insert(number_);
        record_.destroyedDuringARead = record_.destroyedDuringARead || inRead_;
        record_.changed.notify_all();
    }
    std::optional<ocr::LineText> readLine(const QImage&, const QRect& box) override {
        {
            std::unique_lock lock(record_.mutex);
            inRead_ = true;
            ++record_.readsInProgress;
            record_.threadsOf[number_].insert(std::this_thread::get_id());
            record_.changed.notify_all();
            record_.changed.wait(lock, [&] {
                return record_.gateOpen && record_.threadsOf.size() >= record_.readersToMeet;
            });
            --record_.readsInProgress;
            ++record_.linesRead;
            inRead_ = false;
            record_.changed.notify_all();
        }
        if (fails_)
            return std::nullopt;
        ocr::LineText text;
        text.text = QStringLiteral("line at %1,%2").arg(box.x()).arg(box.y());
        return text;
    }
    QRect cropFor(const QRect& box, const QSize&) const override { return box; }

private:
    int number_;
    PoolRecord& record_;
    bool fails_;
    bool inRead_ = false;  // under the record's mutex
};

std::unique_ptr<ocr::LineReaderPool> makePool(PoolRecord& record, int readers) {
    std::vector<std::unique_ptr<ocr::LineReader>> list;
    for (int i = 0; i < readers; ++i)
        list.push_back(std::make_unique<RecordingReader>(i, record));
    return std::make_unique<ocr::LineReaderPool>(std::move(list));
}

std::vector<QRect> someBoxes(int count) {
    std::vector<QRect> boxes;
    for (int i = 0; i < count; ++i)
        boxes.emplace_back(10 + i, 20 * i, 30 + (i * 37) % 200, 12);
    return boxes;
}

} // namespace

TEST(LineReaderPool, EachReaderKeepsToOneThreadAndTheResultsKeepTheLinesOrder) {
    PoolRecord record;
    // Every reader reads a line of the first frame, so that each one's
    // thread is seen.
    record.readersToMeet = 3;
    auto pool = makePool(record, 3);
    const std::vector<QRect> boxes = someBoxes(40);
    const QImage frame = blank();
    for (int frameNumber = 0; frameNumber < 5; ++frameNumber) {
        const auto results = pool->readLines(frame, boxes);
        ASSERT_EQ(results.size(), boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            ASSERT_TRUE(results[i]);
            EXPECT_EQ(results[i]->text, QStringLiteral("line at %1,%2").arg(boxes[i].x()).arg(boxes[i].y()));
        }
    }
    EXPECT_EQ(record.linesRead, 5 * 40);
    for (const auto& [reader, threads] : record.threadsOf)
        EXPECT_EQ(threads.size(), 1u) << "reader " << reader;
    EXPECT_EQ(record.threadsOf[0], std::set{std::this_thread::get_id()});
    EXPECT_TRUE(pool->readLines(frame, {}).empty());
    pool.reset();
    EXPECT_EQ(record.destroyed, (std::set{0, 1, 2}));
}

TEST(LineReaderPool, DestroyedWhileAFrameIsReadItWaitsForTheFrameAndFreesEveryReader) {
    PoolRecord record;
    record.gateOpen = false;
    auto pool = makePool(record, 3);
    const std::vector<QRect> boxes = someBoxes(12);
    std::vector<std::optional<ocr::LineText>> results;
    std::thread frame([&] { results = pool->readLines(blank(), boxes); });
    // Each reader has a line and waits at the gate.
    record.waitFor([&] { return record.readsInProgress == 3; });
    std::atomic<bool> destroying = false;
    std::thread destroyer([&] {
        destroying = true;
        pool.reset();
    });
    while (!destroying)
        std::this_thread::yield();
    {
        std::lock_guard lock(record.mutex);
        record.gateOpen = true;
    }
    record.changed.notify_all();
    frame.join();
    destroyer.join();
    EXPECT_FALSE(record.destroyedDuringARead);
    EXPECT_EQ(record.destroyed, (std::set{0, 1, 2}));
    ASSERT_EQ(results.size(), boxes.size());
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](const auto& text) { return text.has_value(); }));
}

TEST(IncrementalRecognizer, AFrameWhoseLinesAllFailReportsNoLinesOnOneReaderOrSeveral) {
    QImage frame = blank();
    for (int row = 0; row < 8; ++row)
        drawLine(frame, 20, 20 + row * 30, 1 + row % 4, 3 + row / 4);  // eight different lines
    for (const std::size_t readerCount : {std::size_t{1}, std::size_t{3}}) {
        PoolRecord record;
        std::atomic<int> made = 0;
        ocr::IncrementalTextRecognizer recognizer(
            [&](const QStringList&) { return std::make_unique<RecordingReader>(made++, record, true); }, {}, readerCount);
        const auto lines = recognizer.recognize(frame, {});
        ASSERT_TRUE(lines) << readerCount;
        EXPECT_TRUE(lines->empty()) << readerCount;
        EXPECT_EQ(recognizer.statistics().linesRead, 8) << readerCount;
        EXPECT_EQ(made.load(), static_cast<int>(readerCount));
        // The same frame again is answered from the one before.
        const auto again = recognizer.recognize(frame, {});
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->empty());
        EXPECT_EQ(recognizer.statistics().unchangedFrames, 1);
    }
}

TEST(TesseractService, RecognizersFollowTheUserDefaultOrTheCoresLessOne) {
    testing_support::TemporaryHome home;
    platform::UserDefaults::resetStandardUserDefaults();
    const int cores = testing_support::availableCores();
    struct Case {
        QVariant setting;  // none when invalid
        int cores;
        std::size_t recognizers;
    };
    const std::vector<Case> cases{
        {{}, 1, 1}, {{}, 2, 1}, {{}, 3, 2}, {{}, 4, 3}, {{}, 8, 7}, {{}, 9, 8}, {{}, 12, 8},
        {2, 1, 2}, {8, 2, 8}, {1, 4, 1},
        {0, 3, 2}, {9, 3, 2}, {-1, 3, 2}, {QStringLiteral("many"), 3, 2},
    };
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        if (c.cores > cores)
            continue;  // not on this machine
        if (c.setting.isValid())
            ASSERT_TRUE(defaults->setObject(c.setting, QStringLiteral("KelvaneRecognizerThreads")));
        else
            defaults->removeObjectForKey(QStringLiteral("KelvaneRecognizerThreads"));
        ASSERT_TRUE(testing_support::runOnFirstCores(c.cores));
        EXPECT_EQ(ocr::TesseractTextRecognitionService::defaultRecognizerCount(), c.recognizers)
            << c.setting.toString().toStdString() << " on " << c.cores << " cores";
    }
    testing_support::runOnFirstCores(cores);
    platform::UserDefaults::resetStandardUserDefaults();
}

TEST(Preprocessor, SmoothsNoiseKeepsEdgesAndIsDeterministic) {
    QImage color(64, 32, QImage::Format_RGB32);
    color.fill(qRgb(200, 40, 40));
    for (int x = 0; x < 64; x += 2)
        color.setPixel(x, 5, qRgb(202, 41, 40));  // noise below the level
    QPainter(&color).fillRect(32, 0, 32, 32, Qt::white);

    const auto once = denoiseAndGrayScale(color, {});
    const auto twice = denoiseAndGrayScale(color, {});
    ASSERT_TRUE(once);
    EXPECT_EQ(*once, *twice);
    EXPECT_EQ(once->format(), QImage::Format_Grayscale8);
    const int flat = qGray(luminance(color).pixel(10, 10));
    EXPECT_EQ(qGray(once->pixel(10, 5)), flat);        // the noise is gone
    EXPECT_LT(qGray(once->pixel(31, 10)), flat);       // the edge is sharpened
    EXPECT_EQ(qGray(once->pixel(50, 10)), 255);
    EXPECT_FALSE(denoiseAndGrayScale(QImage(), {}));
}

// The next frame of a sequence, worked out only near the rows that changed,
// is the whole frame's result to the bit: at the edges, in bands, for one
// pixel; and whatever does not follow (another size or format) is done whole.
TEST(Preprocessor, WorkingOutOnlyTheChangedRowsGivesTheWholeFramesResult) {
    QImage first(97, 61, QImage::Format_RGB32);
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            first.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    const QImage firstResult = *denoiseAndGrayScale(first, {});
    struct Change {
        const char* name;
        QRect rect;
    };
    const Change changes[] = {{"the top row", QRect(0, 0, 97, 1)},     {"the bottom row", QRect(10, 60, 5, 1)},
                              {"one pixel", QRect(50, 30, 1, 1)},     {"a band", QRect(0, 20, 97, 9)},
                              {"two rows apart", QRect(3, 40, 1, 3)}, {"the left column", QRect(0, 0, 1, 61)}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        QImage next = first.copy();
        QPainter(&next).fillRect(change.rect, QColor(250, 250, 10));
        if (QStringLiteral("two rows apart") == QLatin1String(change.name))
            QPainter(&next).fillRect(QRect(60, 44, 2, 1), Qt::black);
        const auto incremental = denoiseAndGrayScale(next, {}, first, firstResult);
        ASSERT_TRUE(incremental);
        EXPECT_EQ(*incremental, *denoiseAndGrayScale(next, {}));
    }
    EXPECT_EQ(denoiseAndGrayScale(first, {}, first.copy(), firstResult)->cacheKey(), firstResult.cacheKey());  // nothing changed
    const QImage other = first.convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(*denoiseAndGrayScale(other, {}, first, firstResult), *denoiseAndGrayScale(other, {}));
    const QImage smaller = first.copy(0, 0, 50, 50);
    EXPECT_EQ(*denoiseAndGrayScale(smaller, {}, first, firstResult), *denoiseAndGrayScale(smaller, {}));
}

// A frame tall enough to be worked in strips gives, whole or from its
// changed rows, what one strip gives: at the strips' edges too, where each
// strip reads the rows of its neighbours.
TEST(Preprocessor, AFrameWorkedInStripsGivesWhatOneStripGives) {
    QImage first(83, 1100, QImage::Format_RGB32);
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            first.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    DenoiseSettings one;
    one.strips = 1;
    const QImage reference = *denoiseAndGrayScale(first, one);
    for (const int strips : {0, 3, 7, 8}) {
        SCOPED_TRACE(strips);
        DenoiseSettings settings;
        settings.strips = strips;
        EXPECT_EQ(*denoiseAndGrayScale(first, settings), reference);
    }
    // A change throughout, and single rows at and beside the edges of 8 and 3 strips.
    QImage everywhere = first.copy();
    QPainter(&everywhere).fillRect(QRect(0, 0, 83, 1100), QColor(40, 200, 90));
    QPainter(&everywhere).fillRect(QRect(5, 300, 60, 400), Qt::black);
    QImage edges = first.copy();
    for (const int y : {137, 138, 274, 366, 367, 733, 1099})
        QPainter(&edges).fillRect(QRect(y % 50, y, 20, 1), Qt::white);
    const QImage firstResult = *denoiseAndGrayScale(first, one);
    for (const QImage* next : {&everywhere, &edges}) {
        const QImage whole = *denoiseAndGrayScale(*next, one);
        for (const int strips : {0, 3, 8}) {
            SCOPED_TRACE(strips);
            DenoiseSettings settings;
            settings.strips = strips;
            EXPECT_EQ(*denoiseAndGrayScale(*next, settings, first, firstResult), whole);
        }
    }
}

namespace {

model::NetworkDefinition tinyNetwork() {
    model::NetworkDefinition network;
    network.inputWidth = model::gridWidth;
    network.inputHeight = model::gridHeight;
    network.classLabels = {QStringLiteral("invalid"), QStringLiteral("normal")};
    model::DenseLayer layer;
    layer.inputs = model::featureCount;
    layer.outputs = 2;
    layer.activation = model::DenseLayer::Activation::softmax;
    layer.weights.assign(static_cast<std::size_t>(2 * model::featureCount), 0.0f);
    // Brightness of the first cell votes for "invalid".
    layer.weights[0] = 10.0f;
    layer.bias = {-5.0f, 0.0f};
    network.layers.push_back(layer);
    return network;
}

} // namespace

TEST(FrameClassifierModel, CompilesLoadsAndEvaluates) {
    testing_support::TemporaryHome home;
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("tiny.mlmodel")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tinyNetwork().toJson());
    file.close();

    model::FrameClassifierModelService service;
    const auto compiled = service.compileModel(file.fileName());
    ASSERT_TRUE(compiled) << compiled.error().localizedDescription().toStdString();
    const auto loaded = service.loadModel(compiled->path);
    ASSERT_TRUE(loaded);

    QImage white(320, 180, QImage::Format_RGB32);
    white.fill(Qt::white);
    const auto outputs = loaded.value()->evaluate(white, vision::ImageCropAndScaleOption::scaleFill);
    ASSERT_TRUE(outputs);
    ASSERT_EQ(outputs->size(), 2u);
    EXPECT_EQ((*outputs)[0].stringValue, QStringLiteral("invalid"));
    const auto& probabilities = (*outputs)[1].multiArrayValue;
    ASSERT_TRUE(probabilities);
    EXPECT_EQ(probabilities->shape, (std::vector<int>{1, 2}));
    EXPECT_NEAR(probabilities->at({0, 0}), 1.0 / (1.0 + std::exp(-5.0)), 1e-5);
}

TEST(FrameClassifierModel, RejectsBrokenModels) {
    testing_support::TemporaryHome home;
    QTemporaryDir folder;
    auto compile = [&](const QByteArray& content) {
        QFile file(folder.filePath(QStringLiteral("broken.mlmodel")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        file.close();
        model::FrameClassifierModelService service;
        return service.compileModel(file.fileName());
    };
    EXPECT_FALSE(compile("not json"));
    model::NetworkDefinition network = tinyNetwork();
    network.layers[0].weights.pop_back();
    EXPECT_FALSE(compile(network.toJson()));
    network = tinyNetwork();
    network.layers[0].activation = model::DenseLayer::Activation::relu;
    EXPECT_FALSE(compile(network.toJson()));
    model::FrameClassifierModelService service;
    EXPECT_FALSE(service.compileModel(folder.filePath(QStringLiteral("missing.mlmodel"))));

    const QByteArray binary = tinyNetwork().toBinary();
    EXPECT_TRUE(model::NetworkDefinition::fromBinary(binary));
    EXPECT_FALSE(model::NetworkDefinition::fromBinary(binary.left(binary.size() - 1)));
    EXPECT_FALSE(model::NetworkDefinition::fromBinary(binary + QByteArray(1, '\0')));
}

namespace {

QString writeTinyModel(const QTemporaryDir& folder) {
    QFile file(folder.filePath(QStringLiteral("tiny.mlmodel")));
    if (!file.open(QIODevice::WriteOnly) || file.write(tinyNetwork().toJson()) <= 0)
        return {};
    return file.fileName();
}

// The compiler's output folders in the user's temporary folder.
QStringList compilerOutputs() {
    return QDir(platform::Paths::temporary())
        .entryList({model::FrameClassifierModelService::outputFolderPrefix + u'*'}, QDir::AllEntries | QDir::NoDotAndDotDot);
}

// The id of a process that has ended and been reaped.
qint64 endedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST(FrameClassifierModel, TheCompilersOutputGoesWithTheLastCopyOfTheCompiledModel) {
    testing_support::TemporaryHome home;
    QTemporaryDir folder;
    const QString modelPath = writeTinyModel(folder);
    ASSERT_FALSE(modelPath.isEmpty());
    model::FrameClassifierModelService service;
    std::optional<vision::CompiledModel> kept;
    {
        const auto compiled = service.compileModel(modelPath);
        ASSERT_TRUE(compiled) << compiled.error().localizedDescription().toStdString();
        kept = compiled.value();
    }
    EXPECT_TRUE(kept->path.startsWith(platform::Paths::temporary() + u'/'));
    EXPECT_EQ(compilerOutputs().size(), 1);
    EXPECT_TRUE(service.loadModel(kept->path)) << "a copy keeps the output";
    const QString output = QFileInfo(kept->path).path();
    kept.reset();
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(compilerOutputs().isEmpty());

    // A temporary folder of the user's that is open to others is refused,
    // and the process's own takes its place.
    ASSERT_TRUE(QFile::setPermissions(platform::Paths::temporary(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                       | QFile::ReadOther | QFile::ExeOther));
    const auto elsewhere = service.compileModel(modelPath);
    ASSERT_TRUE(elsewhere) << elsewhere.error().localizedDescription().toStdString();
    EXPECT_TRUE(elsewhere->path.startsWith(QDir::tempPath() + u'/'));
    EXPECT_TRUE(compilerOutputs().isEmpty());
}

TEST(FrameClassifierModel, ACompilationRemovesTheOutputsOfProcessesThatNoLongerRun) {
    testing_support::TemporaryHome home;
    QTemporaryDir folder;
    const QString modelPath = writeTinyModel(folder);
    ASSERT_FALSE(modelPath.isEmpty());
    const auto own = platform::readProcessStatus(::getpid());
    const auto parent = platform::readProcessStatus(::getppid());
    ASSERT_TRUE(own && parent);
    const qint64 ended = endedProcess();
    const QString prefix = model::FrameClassifierModelService::outputFolderPrefix;
    struct Case {
        QString name;
        bool kept;
        const char* what;
    };
    const std::vector<Case> cases{
        {prefix + QStringLiteral("%1-%2-aaaaaa").arg(ended).arg(own->startTicks), false, "a process that ended"},
        {prefix + QStringLiteral("%1-%2-bbbbbb").arg(::getpid()).arg(own->startTicks + 1), false,
         "another process that had this one's id"},
        {prefix + QStringLiteral("%1-%2-cccccc").arg(::getppid()).arg(parent->startTicks), true, "a process that runs"},
        {prefix + QStringLiteral("%1-0-dddddd").arg(::getppid()), true, "a running process whose start was not read"},
        {prefix + QStringLiteral("%1-%2-eeeeee").arg(::getpid()).arg(own->startTicks), true,
         "this process's own, of another compilation"},
        {prefix + QStringLiteral("left-over"), true, "a name of another form"},
    };
    const QDir temporary(platform::Paths::ensure(platform::Paths::Folder::Temporary).value());
    for (const Case& c : cases) {
        ASSERT_TRUE(temporary.mkpath(c.name + QStringLiteral("/pwguxbp34t_11493.mlmodelc")));
        QFile inside(temporary.filePath(c.name + QStringLiteral("/pwguxbp34t_11493.mlmodelc/model.bin")));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    }
    // A link of an ended process's name is not followed into what it points at.
    QTemporaryDir elsewhere;
    QFile precious(elsewhere.filePath(QStringLiteral("precious")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    const QString link = prefix + QStringLiteral("%1-%2-ffffff").arg(ended).arg(own->startTicks);
    ASSERT_TRUE(QFile::link(elsewhere.path(), temporary.filePath(link)));

    model::FrameClassifierModelService service;
    const auto compiled = service.compileModel(modelPath);
    ASSERT_TRUE(compiled);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(temporary.filePath(c.name)), c.kept) << c.what;
    EXPECT_TRUE(QFileInfo::exists(precious.fileName()));
    EXPECT_TRUE(QFileInfo::exists(QDir(compiled->path).filePath(QStringLiteral("model.bin"))));
}

namespace {

// A passcode screen: a dark gradient, a row of dots and a keypad of circles.
QImage passcodeScreen() {
    QImage image(1170, 2532, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1170, 2532);
    gradient.setColorAt(0, QColor(30, 40, 70));
    gradient.setColorAt(1, QColor(70, 30, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    for (int i = 0; i < 6; ++i)
        painter.drawEllipse(QPoint(385 + i * 80, 700), 14, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    for (int key = 0; key < 10; ++key) {
        const int row = key / 3;
        const int column = key == 9 ? 1 : key % 3;
        painter.drawEllipse(QPoint(345 + column * 240, 1000 + row * 240), 95, 95);
    }
    return image;
}

} // namespace

TEST(FrameClassifierModel, TheShippedModelTellsAPasscodeScreenFromAnApplication) {
    const auto path = support::FrameworkBundle::pathForResource(QStringLiteral("Model/pwguxbp34t_11493"), QStringLiteral("mlmodel"));
    ASSERT_TRUE(path);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto network = model::NetworkDefinition::parse(file.readAll());
    ASSERT_TRUE(network);
    model::FrameClassifierModel classifier(std::move(network.value()));

    auto invalidConfidence = [&](const QImage& frame) {
        return classifier.evaluate(frame, vision::ImageCropAndScaleOption::scaleFill).value()[1].multiArrayValue->at({0, 0});
    };
    EXPECT_GT(invalidConfidence(passcodeScreen()), 0.5);  // class 0 wins: no text recognition
    QImage application = blank(1920, 1080);
    for (int row = 0; row < 30; ++row)
        drawLine(application, 40, 40 + row * 34, 2 + row % 7);
    EXPECT_LT(invalidConfidence(application), 0.5);
}
