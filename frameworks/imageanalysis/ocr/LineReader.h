#pragma once

// Reads the text of one line of a frame; the standard reader is Tesseract.

#include "ocr/TesseractLineRecognizer.h"

namespace kelvane::ocr {

class LineReader {
public:
    virtual ~LineReader() = default;
    virtual std::optional<LineText> readLine(const QImage& gray, const QRect& box) = 0;
    // The part of the frame that readLine(box) looks at.
    virtual QRect cropFor(const QRect& box, const QSize& frame) const = 0;
};

class TesseractLineReader : public LineReader {
public:
    explicit TesseractLineReader(std::unique_ptr<TesseractLineRecognizer> recognizer)
        : recognizer_(std::move(recognizer)) {}

    std::optional<LineText> readLine(const QImage& gray, const QRect& box) override {
        return recognizer_->recognizeLine(gray, box);
    }
    QRect cropFor(const QRect& box, const QSize& frame) const override {
        return TesseractLineRecognizer::cropFor(box, frame);
    }

private:
    std::unique_ptr<TesseractLineRecognizer> recognizer_;
};

} // namespace kelvane::ocr
