#pragma once

// The system's sensitive-content analysis (platform/contentanalysis), behind
// the check's small interface. Its classifier's model is among Kelvane's
// resources, in "SensitiveContent".

#include "KelvaneCompletionHandlers.h"
#include "pipeline/LastFrame.h"
#include "platform/contentanalysis/SensitiveContentAnalysis.h"

#include <QImage>

#include <memory>
#include <optional>

namespace kelvane {

class ExplicitContentClassifier;

using platform::SensitiveContentAnalysis;
using platform::SensitiveContentAnalysisHandler;
using platform::SensitiveContentAnalysisOptions;
using platform::SensitivityVerdict;

class SensitiveContentInterface {
public:
    // The resource folder that holds the classifier's model files.
    static inline const QString ModelFolder = QStringLiteral("SensitiveContent");

    // Nothing when the analysis is unavailable or its handler cannot be made.
    static std::unique_ptr<SensitiveContentInterface> create();

    // Runs the analysis on the calling thread and hands the verdict to the
    // classifier; the handler is called exactly once. The last frame again
    // (samePixels) is not analysed again: its verdict is handed over anew.
    void analyze(const QImage& image, ExplicitContentClassifier& classifier,
                 const ExplicitContentCompletionHandler& completionHandler);
    void setReusesUnchangedFrames(bool reuses) { lastFrame_.setReuses(reuses); }

    const std::shared_ptr<SensitiveContentAnalysisHandler>& handler() const { return handler_; }

private:
    explicit SensitiveContentInterface(std::shared_ptr<SensitiveContentAnalysisHandler> handler)
        : handler_(std::move(handler)) {}

    std::shared_ptr<SensitiveContentAnalysisHandler> handler_;
    // The last frame analysed and its verdict (none when the analysis failed).
    LastFrame lastFrame_;
    std::optional<SensitivityVerdict> lastVerdict_;
};

} // namespace kelvane
