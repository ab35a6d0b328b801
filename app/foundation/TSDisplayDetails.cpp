#include "app/foundation/TSDisplayDetails.h"

#include "app/foundation/NSScreenDisplayInfo.h"
#include "platform/Format.h"
#include "platform/Mutex.h"
#include "platform/SharedInstance.h"

#include <QStringList>

#include <cmath>
#include <mutex>

namespace tessera {

namespace {

const QString InitialPrefix = QStringLiteral("Anonymous Display Setting modelIdentfier=");
const QString RightWord = QStringLiteral("right");
const QString TopWord = QStringLiteral("top");
const QString CoordinatesMarker = QStringLiteral("coordinates=");
const QString FirstValuesMarker = QStringLiteral(" x1");

platform::SharedInstance<TSDisplayDetails>& sharedDisplayDetails() {
    static platform::SharedInstance<TSDisplayDetails> instance([] { return std::make_shared<TSDisplayDetails>(); });
    return instance;
}

QString frameText(const platform::Screen& screen) {
    const QRectF& f = screen.frame;
    return platform::format("%.0f_%.0f_%.0f_%.0f", f.x(), f.y(), f.width(), f.height());
}

QString framesText(const QList<platform::Screen>& screens) {
    QStringList frames;
    for (const platform::Screen& screen : screens)
        frames.append(frameText(screen));
    return frames.join(u'X');
}

QString valuesText(const char* format, const platform::Screen& screen) {
    const QRectF& f = screen.frame;
    return platform::format(format, f.x(), f.y(), f.width(), f.height());
}

bool isSideBySide(TSScreenAlignment alignment) {
    return alignment == TSScreenAlignment::SecondOnRight || alignment == TSScreenAlignment::SecondOnLeft;
}

bool isStacked(TSScreenAlignment alignment) {
    return alignment == TSScreenAlignment::SecondBelow || alignment == TSScreenAlignment::SecondAbove;
}

} // namespace

std::optional<TSScreenAlignment> screenAlignmentFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue > 4)
        return std::nullopt;
    return static_cast<TSScreenAlignment>(rawValue);
}

struct TSDisplayDetails::Impl {
    mutable platform::Mutex mutex;
    QString prefix TESSERA_GUARDED_BY(mutex) = InitialPrefix;
    TSScreenAlignment alignment TESSERA_GUARDED_BY(mutex) = TSScreenAlignment::Unknown;

    // Screens A and B, A described first.
    QString twoScreenDescription(const platform::Screen& a, const platform::Screen& b, const QString& word) const
        TESSERA_REQUIRES(mutex) {
        return prefix + NSScreenDisplayInfo::getModelIdentifier() + u'_' + NSScreenDisplayInfo::getDisplayName()
            + QStringLiteral(" totalScreens=2 arrangement=") + word
            + u' ' + CoordinatesMarker + frameText(a) + u'X' + frameText(b) + u' '
            + valuesText("x1=%.0f y1=%.0f w1=%.0f h1=%.0f", a) + u' '
            + valuesText("x2=%.0f y2=%.0f w2=%.0f h2=%.0f", b);
    }
};

std::shared_ptr<TSDisplayDetails> TSDisplayDetails::displayDetails() {
    return sharedDisplayDetails().get();
}

void TSDisplayDetails::resetDisplayDetailsForTesting() {
    sharedDisplayDetails().set(nullptr);
}

TSDisplayDetails::TSDisplayDetails() : d_(std::make_unique<Impl>()) {}

TSDisplayDetails::~TSDisplayDetails() = default;

QString TSDisplayDetails::prefixString() const {
    platform::MutexLock lock(d_->mutex);
    return d_->prefix;
}

void TSDisplayDetails::setPrefixString(const QString& prefix) {
    platform::MutexLock lock(d_->mutex);
    d_->prefix = prefix;
}

TSScreenAlignment TSDisplayDetails::screenAlignment() const {
    platform::MutexLock lock(d_->mutex);
    return d_->alignment;
}

void TSDisplayDetails::setScreenAlignment(TSScreenAlignment alignment) {
    platform::MutexLock lock(d_->mutex);
    d_->alignment = alignment;
}

QList<platform::Screen> TSDisplayDetails::screens() const {
    return platform::Screens::shared()->screens();
}

std::optional<QString> TSDisplayDetails::advisorDisplayDetails(const std::optional<platform::Screen>& screen) const {
    const QList<platform::Screen> all = screens();
    platform::MutexLock lock(d_->mutex);
    if (all.size() != 2) {
        // The model is the machine's, once per screen: read once.
        const QStringList models(all.size(), NSScreenDisplayInfo::getModelIdentifier());
        return d_->prefix + models.join(u'_') + QStringLiteral(" totalScreens=") + QString::number(all.size()) + u' '
            + CoordinatesMarker + framesText(all);
    }
    if (!screen || (*screen != all.at(0) && *screen != all.at(1)))
        return std::nullopt;
    const platform::Screen& first = all.at(0);
    const platform::Screen& second = all.at(1);
    switch (d_->alignment) {
    case TSScreenAlignment::SecondOnRight:
        return d_->twoScreenDescription(first, second, RightWord);
    case TSScreenAlignment::SecondOnLeft:
        return d_->twoScreenDescription(second, first, RightWord);
    case TSScreenAlignment::SecondBelow:
        return d_->twoScreenDescription(first, second, TopWord);
    case TSScreenAlignment::SecondAbove:
        return d_->twoScreenDescription(second, first, TopWord);
    case TSScreenAlignment::Unknown:
        break;
    }
    return std::nullopt;
}

QString TSDisplayDetails::advisorScreenCoordinates(const std::optional<platform::Screen>& screen) const {
    if (!screen)
        return QStringLiteral("Not Available");
    const QList<platform::Screen> all = screens();
    if (all.size() == 2) {
        QString coordinates = advisorDisplayDetails(screen).value_or(QStringLiteral(""));
        if (const qsizetype start = coordinates.indexOf(CoordinatesMarker); start >= 0) {
            coordinates = coordinates.mid(start + CoordinatesMarker.size());
            if (const qsizetype end = coordinates.indexOf(FirstValuesMarker); end >= 0)
                coordinates = coordinates.left(end);
        }
        return coordinates;
    }
    if (all.size() == 1)
        return frameText(*screen);
    return framesText(all);
}

int TSDisplayDetails::screenIndexForScreen(const std::optional<platform::Screen>& screen) {
    const QList<platform::Screen> all = screens();
    platform::MutexLock lock(d_->mutex);
    d_->alignment = TSScreenAlignment::Unknown;
    if (all.size() != 2)
        return 0;
    const QRectF s1 = all.at(0).frame;
    const QRectF s2 = all.at(1).frame;
    int position = 0;
    if (s2.x() == s1.width() || std::fabs(s2.x()) == s2.width()) {
        if (s2.x() < 0) {
            d_->alignment = TSScreenAlignment::SecondOnLeft;
            position = 1;
        } else if (s2.x() > 0) {
            d_->alignment = TSScreenAlignment::SecondOnRight;
            position = 2;
        }
    }
    if (std::fabs(s2.y()) == s2.height() && s2.y() <= 0) {
        d_->alignment = TSScreenAlignment::SecondBelow;
        position = s2.x() < 0 ? 1 : 2;
    }
    if (std::fabs(s2.y()) == s1.height() && s2.y() >= 0) {
        d_->alignment = TSScreenAlignment::SecondAbove;
        position = s2.x() > 0 ? 2 : 1;
    }
    if (screen && *screen == all.at(1))
        return position;
    const bool firstKnown =
        (isStacked(d_->alignment) && s1.y() <= 0) || (isSideBySide(d_->alignment) && s1.x() == 0);
    if (!firstKnown)
        return 0;
    return position == 1 ? 2 : 1;
}

} // namespace tessera
