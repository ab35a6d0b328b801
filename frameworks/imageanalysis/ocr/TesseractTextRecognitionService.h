#pragma once

// The standard text recognition service: Tesseract with the language data
// installed on the machine. Languages are named as the server names them
// ("en-US"); a language is supported when its data is installed.

#include "vision/Services.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace kelvane::ocr {

class TesseractTextRecognitionService : public vision::TextRecognitionService {
public:
    // `dataPath` is Tesseract's data folder; empty for $TESSDATA_PREFIX or
    // the system's folder. Each engine reads on `recognizers` recognizers at
    // once; without a number, on defaultRecognizerCount().
    explicit TesseractTextRecognitionService(QString dataPath = {}, std::optional<std::size_t> recognizers = std::nullopt);

    platform::Expected<QStringList> supportedRecognitionLanguages(bool accurate, int revision) const override;
    QStringList defaultRecognitionLanguages() const override;
    std::shared_ptr<vision::TextRecognitionEngine> makeEngine() override;

    // Tesseract's name for a language ("en-US" -> "eng").
    static std::optional<QString> tesseractLanguage(const QString& language);

    const QString& dataPath() const { return dataPath_; }

    // The user default "KelvaneRecognizerThreads" when it is 1 to 8;
    // otherwise the cores this process may run on less one, 1 to 8.
    static std::size_t defaultRecognizerCount();

private:
    QString dataPath_;
    std::optional<std::size_t> recognizers_;
};

} // namespace kelvane::ocr
