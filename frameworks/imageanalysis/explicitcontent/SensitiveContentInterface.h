#pragma once

// The platform's sensitive-content analysis, behind a small interface. This
// platform has none: the standard analysis reports itself unavailable, which
// switches the explicit-content check off. Tests install a scripted one.

#include "KelvaneCompletionHandlers.h"
#include "platform/Error.h"

#include <QImage>

#include <memory>

namespace kelvane {

class ExplicitContentClassifier;

// The platform's verdict on one image.
struct SensitivityVerdict {
    bool isSensitive = false;
    double score = 0;
};

// Options the handler is created with.
struct SensitiveContentAnalysisOptions {
    bool vImageScaling = true;
    bool useAnyAvailableComputeDevice = true;
};

class SensitiveContentAnalysisHandler {
public:
    virtual ~SensitiveContentAnalysisHandler() = default;
    virtual platform::Expected<SensitivityVerdict> analyzeImage(const QImage& image) = 0;
};

// The platform service itself.
class SensitiveContentAnalysis {
public:
    virtual ~SensitiveContentAnalysis() = default;
    virtual bool isAvailable() const = 0;
    virtual platform::Expected<std::shared_ptr<SensitiveContentAnalysisHandler>> makeHandler(
        const SensitiveContentAnalysisOptions& options) = 0;

    // The process's analysis: unavailable unless a test installed another.
    static std::shared_ptr<SensitiveContentAnalysis> shared();
    static void setSharedForTesting(std::shared_ptr<SensitiveContentAnalysis> analysis);
};

class SensitiveContentInterface {
public:
    // Nothing when the analysis is unavailable or its handler cannot be made.
    static std::unique_ptr<SensitiveContentInterface> create();

    // Runs the analysis on the calling thread and hands the verdict to the
    // classifier; the handler is called exactly once.
    void analyze(const QImage& image, ExplicitContentClassifier& classifier,
                 const ExplicitContentCompletionHandler& completionHandler);

    const std::shared_ptr<SensitiveContentAnalysisHandler>& handler() const { return handler_; }

private:
    explicit SensitiveContentInterface(std::shared_ptr<SensitiveContentAnalysisHandler> handler)
        : handler_(std::move(handler)) {}

    std::shared_ptr<SensitiveContentAnalysisHandler> handler_;
};

} // namespace kelvane
