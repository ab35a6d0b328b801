#include "ocr/TesseractTextRecognitionService.h"

#include "ocr/IncrementalTextRecognizer.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace kelvane::ocr {

namespace {

const QString systemDataPath = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
const QString defaultLanguage = QStringLiteral("en-US");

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

QString resolvedDataPath(const QString& given) {
    if (!given.isEmpty())
        return given;
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    return prefix.isEmpty() ? systemDataPath : QString::fromLocal8Bit(prefix);
}

} // namespace

TesseractTextRecognitionService::TesseractTextRecognitionService(QString dataPath)
    : dataPath_(resolvedDataPath(dataPath)) {}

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
        return std::make_unique<TesseractLineReader>(std::move(recognizer));
    });
}

} // namespace kelvane::ocr
