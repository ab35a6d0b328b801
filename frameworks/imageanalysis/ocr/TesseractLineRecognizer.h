#pragma once

// Reads one text line of a frame with Tesseract. One recognizer owns one
// engine and serves one thread at a time; Tesseract's own threading is kept
// off (it made frames slower).

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kelvane::ocr {

struct LineText {
    QString text;
    float confidence = 0;
    // One box per UTF-16 unit of the text, in frame pixels; empty for blanks.
    std::vector<QRect> characterBoxes;
};

class TesseractLineRecognizer {
public:
    // `languages` are Tesseract's names ("eng", "fra").
    TesseractLineRecognizer(QString dataPath, QStringList languages);
    ~TesseractLineRecognizer();
    TesseractLineRecognizer(const TesseractLineRecognizer&) = delete;
    TesseractLineRecognizer& operator=(const TesseractLineRecognizer&) = delete;

    bool isReady() const;
    const QStringList& languages() const { return languages_; }

    // The text of the line whose glyphs lie in `box` of an 8-bit gray frame;
    // nothing when the engine reads no text there.
    std::optional<LineText> recognizeLine(const QImage& gray, const QRect& box);

    // Runs Tesseract's parallel regions on the calling thread alone, for this
    // thread (recognizeLine does it itself).
    static void keepTesseractOnThisThread();

    // The part of the frame that recognizeLine(box) reads.
    static QRect cropFor(const QRect& box, const QSize& frame);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
    QStringList languages_;
};

} // namespace kelvane::ocr
