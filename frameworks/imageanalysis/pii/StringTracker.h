#pragma once

// Confirms personal-data strings across frames: counts how often each string
// was recognized in recent frames and offers the most frequent one once its
// count reaches the threshold. Also the mapping of a finding's box to the
// screen region to mask.

#include "KelvaneTypes.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <map>

namespace kelvane {

class StringTracker {
public:
    struct Sighting {
        qint64 lastSeenFrame = 0;
        qint64 count = 0;
    };

    void trackFrame(const QStringList& strings);
    // The best string when its count has reached confidenceFrameCount.
    std::optional<QString> confirmedString() const;
    void reset(const QString& string);

    qint64 frameIndex = 0;
    qint64 confidenceFrameCount = 1;
    bool isVisionLogsEnabled = false;
    qint64 bestCount = 0;
    QString bestString;
    // Kept by the caller: frames in a row without personal data.
    qint64 falseBestCount = 0;

    // Visited in key order when the best string is chosen.
    const std::map<QString, Sighting>& seenStrings() const { return seenStrings_; }

private:
    std::map<QString, Sighting> seenStrings_;
};

// The region of a box given by its corners in normalized image coordinates
// (x from the left edge, y from the bottom edge, both 0 to 1).
PIIQuadrant piiQuadrantDetection(QPointF bLeft, QPointF tRight);

} // namespace kelvane
