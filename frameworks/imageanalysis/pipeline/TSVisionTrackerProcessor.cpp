#include "pipeline/TSVisionTrackerProcessor.h"

#include "KelvaneError.h"
#include "platform/FileItems.h"
#include "platform/FileLock.h"
#include "platform/FileMove.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "support/FrameworkBundle.h"
#include "support/Log.h"
#include "support/MainBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>

namespace kelvane {

using support::logDebug;
using support::logInfo;

namespace {

const QString compiledModelName = QStringLiteral("pwguxbp34t_11493.mlmodelc");
// Without a bundle name the folder is named after the framework.
const QString fallbackBundleName = QStringLiteral("Kelvane");

const QString lockFileName = QStringLiteral(".lock");
const QString stagingPrefix = QStringLiteral(".staging-");

// Puts a copy of the compiler's output at `destination`, in place of what is
// there. Constructions in other threads and processes do the same at the same
// moment: each stages its copy under a name of its own, and the replacement
// and the loading that follows it hold the folder's lock, so that no one
// removes the copy that another is loading.
platform::Expected<void> replaceCompiledCopy(const QString& compiled, const QString& folder,
                                             const QString& destination) {
    QDir directory(folder);
    // A copy that an ended construction left behind half made is of no use.
    for (const QString& name : directory.entryList({stagingPrefix + u'*'}, QDir::AllEntries | QDir::Hidden))
        (void)platform::removeItem(directory.filePath(name));
    QTemporaryDir staging(directory.filePath(stagingPrefix + QStringLiteral("XXXXXX")));
    if (!staging.isValid())
        return platform::posixError(EACCES, folder);
    const QString staged = staging.filePath(QFileInfo(destination).fileName());
    if (auto copied = platform::copyItem(compiled, staged); !copied)
        return copied.error();
    if (auto removed = platform::removeItem(destination); !removed)
        return removed.error();
    return platform::moveWithoutReplacing(staged, destination);
}

bool isSubset(const QStringList& wanted, const QStringList& available) {
    for (const QString& language : wanted) {
        if (!available.contains(language))
            return false;
    }
    return true;
}

} // namespace

TSVisionTrackerProcessor::TSVisionTrackerProcessor(vision::VisionServices services) : services_(std::move(services)) {}

void TSVisionTrackerProcessor::setupTextDetection(const QStringList& customerLanguages, TextCompletion completionHandler) {
    logDebug(QStringLiteral("setupTextDetection(customerLanguages:withCompletionHandler:)"));
    auto request = std::make_shared<vision::RecognizeTextRequest>(services_.textRecognition, std::move(completionHandler));
    request->recognitionLevel = vision::RecognizeTextRequest::RecognitionLevel::accurate;
    request->usesLanguageCorrection = false;
    request->regionOfInterest = regionOfInterest_;
    logDebug(QStringLiteral("Customer languages to be supported: ") + support::textList(customerLanguages));
    request->revision = 2;

    const auto supported = request->supportedRecognitionLanguages();
    if (!supported) {
        logInfo(QStringLiteral("Recognition Language Error=") + supported.error().localizedDescription());
    } else if (isSubset(customerLanguages, supported.value())) {
        request->recognitionLanguages = customerLanguages;
        logDebug(QStringLiteral("Vision configured with requested languages."));
    } else {
        logDebug(QStringLiteral("Vision doesn't support requested languages."));
    }
    logInfo(QStringLiteral("Vision Language Configurator: ") + support::textList(request->recognitionLanguages));
    // The recognizers take a while to load: started now, off this thread,
    // they are ready or nearly so when the first frame with text (perhaps a
    // card) comes. Should that fail, each frame tries again and reports why.
    (void)request->prepare();
    textRecognitionRequest_ = std::move(request);
}

platform::Expected<QString> TSVisionTrackerProcessor::compiledModelDirectory() {
    const auto applicationSupport = platform::Paths::ensure(platform::Paths::Folder::ApplicationSupport);
    if (!applicationSupport)
        return applicationSupport.error();
    const QString bundleName = support::mainBundleName().value_or(fallbackBundleName);
    // A folder of its own: the application keeps other data in <bundle name>.
    return QDir(applicationSupport.value()).filePath(bundleName + QStringLiteral(".KelvaneModel"));
}

platform::Expected<void> TSVisionTrackerProcessor::setupModel(ModelCompletion completionHandler) {
    logDebug(QStringLiteral("setupModel(completionHandler:)"));
    const auto directory = compiledModelDirectory();
    if (!directory)
        return directory.error();

    const auto modelPath = support::FrameworkBundle::pathForResource(modelResourceName, modelResourceType);
    if (!modelPath || !QUrl::fromLocalFile(*modelPath).isValid()) {
        logInfo(QStringLiteral("Error=CoreML Model not found"));
        return KelvaneError::initilizationError(QStringLiteral("CoreML model not found")).toError();
    }

    // The compiler's output goes when this does, at the end of the set-up.
    const auto compiled = services_.models->compileModel(*modelPath);
    if (!compiled)
        return compiled.error();
    if (auto created = platform::Paths::createFolder(directory.value(), true); !created)
        return created.error();
    auto lock = platform::FileLock::acquire(QDir(directory.value()).filePath(lockFileName));
    if (!lock)
        return lock.error();
    const QString destination = QDir(directory.value()).filePath(compiledModelName);
    if (auto replaced = replaceCompiledCopy(compiled->path, directory.value(), destination); !replaced)
        return replaced.error();

    auto model = services_.models->loadModel(destination);
    if (!model)
        return model.error();
    auto request = std::make_shared<vision::CoreMLRequest>(std::move(model.value()), std::move(completionHandler));
    request->imageCropAndScaleOption = vision::ImageCropAndScaleOption::scaleFill;
    classificationRequest_ = std::move(request);
    logInfo(QStringLiteral("Model compilation successful"));
    return {};
}

void TSVisionTrackerProcessor::processImage(bool forTextRecognition, const QImage& image) {
    logDebug(QStringLiteral("TSVisionTrackerProcessor.cpp processImage(for:image:)"));
    vision::ImageRequestHandler handler(image);
    std::shared_ptr<vision::Request> request;
    if (forTextRecognition) {
        logDebug(QStringLiteral("createTextExtractionRequest()"));
        request = textRecognitionRequest_;
    } else {
        logDebug(QStringLiteral("createImageClassificationRequest()"));
        request = classificationRequest_;
    }
    requests_.clear();
    if (request)
        requests_.push_back(request);
    if (auto performed = handler.perform(requests_); !performed)
        logInfo(QStringLiteral("Tracking Error=") + performed.error().localizedDescription());
}

} // namespace kelvane
