#include "pii/StringTracker.h"

#include "support/Log.h"

namespace kelvane {

using support::logDebug;

namespace {
// A string last seen more than this many frames ago is forgotten.
constexpr qint64 obsoleteAfterFrames = 6;
} // namespace

void StringTracker::trackFrame(const QStringList& strings) {
    for (const QString& string : strings) {
        Sighting& sighting = seenStrings_[string];
        sighting.lastSeenFrame = frameIndex;
        sighting.count += 1;
        if (isVisionLogsEnabled) {
            // The matched number itself never reaches the log.
            logDebug(QStringLiteral("Seen ") + support::redacted(QStringLiteral("matched number"), string) + u' '
                     + QString::number(sighting.count) + QStringLiteral(" times"));
        }
    }

    for (auto it = seenStrings_.begin(); it != seenStrings_.end();) {
        const bool obsolete = it->second.lastSeenFrame < frameIndex - obsoleteAfterFrames;
        if (!obsolete && it->second.count > bestCount) {
            bestCount = it->second.count;
            bestString = it->first;
        }
        it = obsolete ? seenStrings_.erase(it) : std::next(it);
    }
    frameIndex += 1;
}

std::optional<QString> StringTracker::confirmedString() const {
    logDebug(QStringLiteral("Best Count=") + QString::number(bestCount));
    if (bestCount < confidenceFrameCount)
        return std::nullopt;
    return bestString;
}

void StringTracker::reset(const QString& string) {
    logDebug(QStringLiteral("reset(string:)"));
    seenStrings_.erase(string);
    bestCount = 0;
    bestString.clear();
}

PIIQuadrant piiQuadrantDetection(QPointF bLeft, QPointF tRight) {
    logDebug(QStringLiteral("piiQuadrantDetection(bLeft:tRight:)"));
    const bool leftRight = bLeft.x() > 0.5;
    const bool leftTop = bLeft.y() > 0.5;
    const bool rightRight = tRight.x() > 0.5;
    const bool rightTop = tRight.y() > 0.5;

    if (leftRight)
        return leftTop ? PIIQuadrant::TopRight : (rightTop ? PIIQuadrant::RightHalf : PIIQuadrant::BottomRight);
    if (leftTop)
        return rightRight ? PIIQuadrant::TopHalf : PIIQuadrant::TopLeft;
    if (rightRight)
        return rightTop ? PIIQuadrant::FullScreen : PIIQuadrant::BottomHalf;
    return rightTop ? PIIQuadrant::LeftHalf : PIIQuadrant::BottomLeft;
}

} // namespace kelvane
