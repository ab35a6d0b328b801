#include "app/views/SessionViewControls.h"

#include "app/foundation/LocalizedText.h"
#include "app/views/AppKitExtensions.h"
#include "app/views/SessionViewImages.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace tessera {

namespace {

QImage image(const char* name) {
    return sessionViewImageNamed(QString::fromLatin1(name)).value_or(QImage());
}

void drawImage(QPainter& painter, const QImage& picture, const QRectF& at, double opacity) {
    if (picture.isNull())
        return;
    painter.save();
    painter.setOpacity(opacity);
    painter.drawImage(at, picture);
    painter.restore();
}

void strokeOutline(QPainter& painter, const QRectF& bounds, bool selected) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected)
        painter.setPen(QPen(QColor::fromRgbF(0.2f, 0.6f, 0.86f, 0.7f), 3));
    else
        painter.setPen(QPen(QColor(142, 142, 147), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(popoverBezierPathWithRect(bounds));
    painter.restore();
}

} // namespace

QPainterPath popoverBezierPathWithRect(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, rect.width() - 2, rect.height() - 2), 6, 6);
    return path;
}

TSSOptionButton::TSSOptionButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
}

void TSSOptionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawCell(painter);
    strokeOutline(painter, rect(), isSelected);
    drawIcons(painter);
}

void TSSOptionButton::drawCell(QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = isSelected ? QColor(Qt::white) : !isEnabled() ? QColor(236, 236, 236) : QColor(255, 255, 255, 178);
    painter.fillPath(popoverBezierPathWithRect(rect()), fill);
    QString key;
    int left = 64;
    if (cellIdentifier == QLatin1String("TS_OSX_BtnCell")) {
        key = QStringLiteral("LOC_OSXButtonTitle");
        left = 60;
    } else if (cellIdentifier == QLatin1String("TS_Other_BtnCell")) {
        key = QStringLiteral("LOC_OtherButtonTitle");
    } else if (cellIdentifier == QLatin1String("TS_iOS_BtnCell")) {
        key = QStringLiteral("LOC_iOSButtonTitle");
    } else if (cellIdentifier == QLatin1String("TS_Tamarack_BtnCell")) {
        key = QStringLiteral("LOC_TamarackButtonTitle");
    }
    if (!key.isEmpty()) {
        QFont font = this->font();
        font.setPointSize(12);
        painter.setFont(font);
        painter.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor::fromRgbF(0.33f, 0.33f, 0.33f));
        const QString title = localizedText(key);
        const int height = painter.fontMetrics().height();
        painter.drawText(QRect(left, (this->height() - height) / 2, width(), height), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    painter.restore();
}

void TSSOptionButton::drawIcons(QPainter& painter) {
    const double x = 0;
    const double y = 0;
    const double opacity = isSelected ? 1.0 : isEnabled() ? 0.7 : 0.4;
    const auto tinted = [this](const QImage& picture) {
        return isEnabled() ? picture : imageTintWithColor(picture, Qt::lightGray, 0.3);
    };
    const bool mac = identifier == QLatin1String("TS_OSX_Btn");
    const bool handheld = identifier == QLatin1String("TS_iOS_Btn");
    if (mac || handheld) {
        const QImage main = tinted(image(mac ? "macOSIcon_normal" : "iOSIcon_normal"));
        if (!isError) {
            drawImage(painter, main, mac ? QRectF(x + 10, y + 11, 46, 45) : QRectF(x + 14, y + 11, 42, 45), opacity);
            return;
        }
        drawImage(painter, image("AlertCautionIcon"), QRectF(x + 10, y + 7, 45, 50), opacity);
        const char* badge = isSelected ? (mac ? "macOSIcon_selected" : "iOSIcon_selected")
                            : isEnabled() ? (mac ? "macOSIcon_unselected" : "iOSIcon_unselected")
                                          : (mac ? "macOSIcon_disabled" : "iOSIcon_disabled");
        drawImage(painter, image(badge), mac ? QRectF(x + 34, y + 31, 22, 22) : QRectF(x + 35, y + 32, 22, 22),
                  isSelected ? opacity : 1.0);
        return;
    }
    const bool other = identifier == QLatin1String("TS_Other_Btn");
    const bool tamarack = identifier == QLatin1String("TS_Tamarack_Btn");
    if (!other && !tamarack)
        return;
    // The platform's standard user image for the Tamarack option: the grey
    // computer stands in for it.
    const QImage main = image("greyiMacIcon_medium");
    if (!isError) {
        // The other computer in the Mac's and the handheld's colour, whole
        // inside its plate: in its light grey it hardly stood out of it.
        if (other)
            drawImage(painter, tinted(imageTintWithColor(main, QColor(60, 60, 60), 1.0)), QRectF(x + 18, y + 4, 35, 56), opacity);
        else
            drawImage(painter, main, QRectF(x + 14, y + 15, 45, 40), opacity);
        return;
    }
    drawImage(painter, image("AlertCautionIcon"), QRectF(x + 10, y + 8, 45, 50), opacity);
    drawImage(painter, main, QRectF(x + 30, y + 26, 26, 40), isSelected ? opacity : 0.9);
}

TSSOptionButtonS::TSSOptionButtonS(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
}

void TSSOptionButtonS::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    strokeOutline(painter, rect(), isSelected);
}

TSProgressButton::TSProgressButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
}

void TSProgressButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QString state = progressState.value_or(QStringLiteral("(none)"));
    const bool current = selectedState == QStringLiteral("YES");
    const QRectF at(1, -2, 21, 35);
    const char* name = nullptr;
    if (state == QLatin1String("Success"))
        name = current ? "greenFilledSuccessIcon_big" : "greenSuccessIcon_big";
    else if (state == QLatin1String("Failure"))
        name = current ? "redFilledXErrorIcon" : "redXErrorIcon";
    else if (state == QLatin1String("selected"))
        name = "greyFilledCircle";
    else if (progressState && state.isEmpty())
        name = "greyBorderedCircle_big";
    if (name)
        painter.drawImage(at, image(name));
    if (progressState && (state == QLatin1String("selected") || state.isEmpty()) && progressTitle) {
        QFont font = this->font();
        font.setPointSize(10);
        painter.setFont(font);
        painter.setPen(state == QLatin1String("selected") ? QColor(Qt::white) : QColor(125, 125, 125));
        const QSize size = painter.fontMetrics().size(0, *progressTitle);
        painter.drawText(QRect(QPoint(8, 9), size), Qt::AlignLeft | Qt::AlignTop, *progressTitle);
    }
}

TSPergolaProgressButton::TSPergolaProgressButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
}

void TSPergolaProgressButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!progressState)
        return;
    QPainter painter(this);
    const QRectF at(0, 0, 24, 24);
    if (*progressState == QLatin1String("Success"))
        painter.drawImage(at, imageTintWithColor(image("greyCheckIcon"), QColor(52, 199, 89), 1.0));
    else if (*progressState == QLatin1String("Failure"))
        painter.drawImage(at, imageTintWithColor(image("greyCrossIcon"), QColor(255, 59, 48), 1.0));
    else if (progressState->isEmpty())
        painter.drawImage(at, imageTintWithColor(image("greyEmptyIcon"), QColor(142, 142, 147), 1.0));
}

TSProgressBox::TSProgressBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
}

void TSProgressBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, 100, 0.5), QColor(125, 125, 125));
}

TSPergolaProgressBox::TSPergolaProgressBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
}

void TSPergolaProgressBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QRectF(0, 0, 105, 1), imageTintWithColor(image("dottedLine"), QColor(142, 142, 147), 1.0));
}

} // namespace tessera
