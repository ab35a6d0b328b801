#pragma once

// The framework's own access to the configuration values that the
// application does not see.

#include "KelvaneConfiguration.h"

namespace kelvane {

struct ConfigurationInternals {
    static qint64 confidanceFrameCount(const KelvaneConfiguration& c) { return c.confidanceFrameCount_; }
    static bool enableVisionLogs(const KelvaneConfiguration& c) { return c.enableVisionLogs_; }
    static const QStringList& countryList(const KelvaneConfiguration& c) { return c.countryList_; }
    static const QStringList& languageList(const KelvaneConfiguration& c) { return c.languageList_; }
    static const QList<PII>& piiSupported(const KelvaneConfiguration& c) { return c.piiSupported_; }
    static const std::optional<QString>& kelvaneOption1(const KelvaneConfiguration& c) { return c.kelvaneOption1_; }
    static const std::optional<QString>& kelvaneOption2(const KelvaneConfiguration& c) { return c.kelvaneOption2_; }

    // For building configurations in code (tests, tools).
    static void setConfidanceFrameCount(KelvaneConfiguration& c, qint64 v) { c.confidanceFrameCount_ = v; }
    static void setEnableVisionLogs(KelvaneConfiguration& c, bool v) { c.enableVisionLogs_ = v; }
    static void setLanguageList(KelvaneConfiguration& c, QStringList v) { c.languageList_ = std::move(v); }
    static void setPiiSupported(KelvaneConfiguration& c, QList<PII> v) { c.piiSupported_ = std::move(v); }
};

} // namespace kelvane
