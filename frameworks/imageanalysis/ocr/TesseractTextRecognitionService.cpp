#include "ocr/TesseractTextRecognitionService.h"

#include "ocr/IncrementalTextRecognizer.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <sched.h>

#include <algorithm>
#include <array>
#include <utility>

namespace kelvane::ocr {

namespace {

const QString systemDataPath = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
const QString defaultLanguage = QStringLiteral("en-US");
const QString recognizerThreadsKey = QStringLiteral("KelvaneRecognizerThreads");

// The languages of the accurate recognizer's second revision, by the names
// the server uses, with Tesseract's names for them.
constexpr std::array<std::pair<const char*, const char*>, 8> languageTable{{
    {"en-US", "eng"},
    {"fr-FR", "fra"},
    {"it-IT", "ita"},
    {"de-DE", "deu"},
    {"es-ES", "spa"},
    {"pt-BR", "por"},
    {"zh-Hans", "chi_sim"},
    {"zh-Hant", "chi_tra"},
}};

// A recognizer's first line costs it several times what the lines after it
// do (what it sets up and touches on first use). A made-up line of strokes is
// read as soon as the recognizer is made, which is ahead of the session's
// first frame when the readers are prepared, so that its first card does not
// pay for it.
void readFirstLine(TesseractLineRecognizer& recognizer) {
    QImage line(240, 40, QImage::Format_Grayscale8);
    line.fill(255);
    for (int stroke = 0; stroke < 16; ++stroke) {
        const int left = 12 + stroke * 13 + (stroke / 4) * 6;
        for (int y = 10; y < 30; ++y) {
            uchar* row = line.scanLine(y);
            for (int x = left; x < left + 3 + (stroke % 3) * 2; ++x)
                row[x] = 0;
        }
    }
    (void)recognizer.recognizeLine(line, QRect(10, 8, 220, 24));
}

QString resolvedDataPath(const QString& given) {
    if (!given.isEmpty())
        return given;
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    return prefix.isEmpty() ? systemDataPath : QString::fromLocal8Bit(prefix);
}

} // namespace

TesseractTextRecognitionService::TesseractTextRecognitionService(QString dataPath, std::optional<std::size_t> recognizers)
    : dataPath_(resolvedDataPath(dataPath)), recognizers_(recognizers) {}

std::size_t TesseractTextRecognitionService::defaultRecognizerCount() {
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    if (defaults->objectForKey(recognizerThreadsKey).isValid()) {
        const qint64 threads = defaults->integerForKey(recognizerThreadsKey);
        if (threads >= 1 && threads <= 8)
            return static_cast<std::size_t>(threads);
    }
    // The analysis queue keeps one core; the others read a fresh frame's
    // lines side by side, up to eight of them (about 12 MB each). On a busy
    // machine each reader's thread gets its own share of the cores, so that
    // a frame of many lines, a card among them, is read sooner than on three.
    cpu_set_t allowed;
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return static_cast<std::size_t>(std::clamp(cores - 1, 1, 8));
}

std::optional<QString> TesseractTextRecognitionService::tesseractLanguage(const QString& language) {
    for (const auto& [name, tesseractName] : languageTable) {
        if (language == QLatin1String(name))
            return QString::fromLatin1(tesseractName);
    }
    return std::nullopt;
}

platform::Expected<QStringList> TesseractTextRecognitionService::supportedRecognitionLanguages(bool accurate,
                                                                                             int revision) const {
    (void)accurate;  // both levels read the same data here
    if (revision != 1 && revision != 2) {
        return platform::Error(vision::recognitionErrorDomain, 3,
                               QStringLiteral("The recognizer has no revision %1.").arg(revision));
    }
    if (!QFileInfo(dataPath_).isDir()) {
        return platform::Error(vision::recognitionErrorDomain, 4,
                               QStringLiteral("No text recognition data is installed."));
    }
    QStringList supported;
    for (const auto& [name, tesseractName] : languageTable) {
        if (QFileInfo::exists(QDir(dataPath_).filePath(QLatin1String(tesseractName) + QStringLiteral(".traineddata"))))
            supported << QString::fromLatin1(name);
    }
    return supported;
}

QStringList TesseractTextRecognitionService::defaultRecognitionLanguages() const { return {defaultLanguage}; }

std::shared_ptr<vision::TextRecognitionEngine> TesseractTextRecognitionService::makeEngine() {
    const QString dataPath = dataPath_;
    const std::size_t recognizers = recognizers_.value_or(defaultRecognizerCount());
    return std::make_shared<IncrementalTextRecognizer>([dataPath](const QStringList& languages) -> std::unique_ptr<LineReader> {
        QStringList names;
        // An empty list reads with the default language.
        for (const QString& language : languages.isEmpty() ? QStringList{defaultLanguage} : languages) {
            const auto name = tesseractLanguage(language);
            if (!name)
                return nullptr;
            names << *name;
        }
        auto recognizer = std::make_unique<TesseractLineRecognizer>(dataPath, names);
        if (!recognizer->isReady())
            return nullptr;
        readFirstLine(*recognizer);
        return std::make_unique<TesseractLineReader>(std::move(recognizer));
    }, LineFinderSettings{}, recognizers);
}

} // namespace kelvane::ocr
