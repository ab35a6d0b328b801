#pragma once

// The standard text recognition service: Tesseract with the language data
// installed on the machine. Languages are named as the server names them
// ("en-US"); a language is supported when its data is installed.

#include "vision/Services.h"

#include <QString>

#include <optional>

namespace kelvane::ocr {

class TesseractTextRecognitionService : public vision::TextRecognitionService {
public:
    // `dataPath` is Tesseract's data folder; empty for $TESSDATA_PREFIX or
    // the system's folder.
    explicit TesseractTextRecognitionService(QString dataPath = {});

    platform::Expected<QStringList> supportedRecognitionLanguages(bool accurate, int revision) const override;
    QStringList defaultRecognitionLanguages() const override;
    std::shared_ptr<vision::TextRecognitionEngine> makeEngine() override;

    // Tesseract's name for a language ("en-US" -> "eng").
    static std::optional<QString> tesseractLanguage(const QString& language);

    const QString& dataPath() const { return dataPath_; }

private:
    QString dataPath_;
};

} // namespace kelvane::ocr
