#include "app/shareflows/CustomTextFieldView.h"

#include "app/foundation/Fonts.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/TSLogger.h"
#include "app/shareflows/PopupViewController.h"
#include "app/shareflows/ShareFlowImages.h"
#include "platform/ui/Popover.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolButton>

#include <cmath>

namespace tessera {

namespace {

constexpr int TrailingWidth = 30;
constexpr int TrailingInset = 25;
constexpr int LeadingInset = 5;
constexpr double PopoverHeightPadding = 8.0;

} // namespace

bool isValidEmail(const QString& text) {
    TSLogger::logInfo(QStringLiteral("isValidEmail()"));
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}")));
    return pattern.match(text).hasMatch();
}

QString trimmingSpacesAndTabs(const QString& text) {
    const auto blank = [](QChar character) { return character == u' ' || character == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QColor CustomTextFieldView::gridColor() {
    return QColor(0xe6, 0xe6, 0xe6);
}

CustomTextFieldView::CustomTextFieldView(QWidget* parent)
    : QWidget(parent),
      textField_(new QLineEdit(this)),
      statusImage_(new QLabel(this)),
      verifyButton_(new QToolButton(this)),
      // A message beside the field: the advisor goes on typing in the field.
      popover_(new platform::ui::Popover(this, platform::ui::Popover::Keyboard::Leaves)) {
    mainQueue_.check("an identifier field");
    setupUI();
}

CustomTextFieldView::~CustomTextFieldView() = default;

void CustomTextFieldView::setupUI() {
    // The field.
    textField_->setFrame(false);
    textField_->setFont(Fonts::system());
    textField_->setPlaceholderText(localizedText(QStringLiteral("LOC_CorvanaIDOrPhone")));
    QObject::connect(textField_, &QLineEdit::returnPressed, this, [this] { verifyButtonClicked(); });
    // The verify button.
    verifyButton_->setAutoRaise(true);
    verifyButton_->setAccessibleName(localizedText(QStringLiteral("LOC_Verify")));
    QObject::connect(verifyButton_, &QToolButton::clicked, this, [this] { verifyButtonClicked(); });
    // The status image.
    TSLogger::logInfo(QStringLiteral("setupImageUI()"));
    statusImage_->setAlignment(Qt::AlignCenter);
    statusImage_->hide();

    layerBorderWidth_ = 1.0;
    layerBorderColor_ = gridColor();
    trailing_ = {};
    applyTrailing();
    disableVerifyButton();
}

QSize CustomTextFieldView::sizeHint() const {
    mainQueue_.check("an identifier field");
    const QSize field = textField_->sizeHint();
    return {LeadingInset + field.width() + 24, field.height() + 10};
}

QSize CustomTextFieldView::minimumSizeHint() const {
    mainQueue_.check("an identifier field");
    return {LeadingInset + 48, textField_->sizeHint().height() + 6};
}

void CustomTextFieldView::applyTrailing() {
    const int height = std::max(this->height(), textField_->sizeHint().height());
    // The field stops inside the border (pinned to the trailing edge, it
    // painted over the border's right side).
    const int border = int(std::ceil(layerBorderWidth_));
    const int fieldRight = width() + trailing_.textFieldTrailing - border;
    textField_->setGeometry(LeadingInset, (height - textField_->sizeHint().height()) / 2,
                            std::max(0, fieldRight - LeadingInset), textField_->sizeHint().height());
    verifyButton_->setGeometry(width() - trailing_.buttonWidth, 0, trailing_.buttonWidth, height);
    statusImage_->setGeometry(width() - trailing_.imageWidth, 0, trailing_.imageWidth, height);
}

void CustomTextFieldView::pinTextFieldToTrailingEdge() {
    buttonImage_.reset();
    image_.reset();
    verifyButton_->hide();
    statusImage_->hide();
    trailing_ = {};
    applyTrailing();
}

void CustomTextFieldView::applyBorder() {
    update();
}

void CustomTextFieldView::setButtonImage(const std::optional<QImage>& image) {
    mainQueue_.check("an identifier field");
    buttonImage_ = image;
    updateButtonImage();
}

void CustomTextFieldView::setImage(const std::optional<QImage>& image) {
    mainQueue_.check("an identifier field");
    image_ = image;
    updateStatusImage();
}

void CustomTextFieldView::setCornerRadius(double radius) {
    mainQueue_.check("an identifier field");
    cornerRadius_ = radius;
    applyBorder();
}

void CustomTextFieldView::setBorderWidth(double width) {
    mainQueue_.check("an identifier field");
    borderWidth_ = width;
    layerBorderWidth_ = width;
    applyBorder();
}

void CustomTextFieldView::setBorderColor(const QColor& colour) {
    mainQueue_.check("an identifier field");
    borderColor_ = colour;
    layerBorderColor_ = colour;
    applyBorder();
}

void CustomTextFieldView::setBackGroundColor(const QColor& colour) {
    mainQueue_.check("an identifier field");
    backGroundColor_ = colour;
    applyBorder();
    applyTrailing();
}

void CustomTextFieldView::updateStatusImage() {
    if (!image_) {
        trailing_.textFieldTrailing = 0;
        applyTrailing();
        return;
    }
    trailing_ = {TrailingWidth, 0, -TrailingInset};
    verifyButton_->hide();
    statusImage_->setPixmap(QPixmap::fromImage(*image_));
    statusImage_->show();
    applyTrailing();
}

void CustomTextFieldView::updateButtonImage() {
    if (!buttonImage_)
        return;
    trailing_ = {0, TrailingWidth, -TrailingInset};
    verifyButton_->show();
    statusImage_->hide();
    verifyButton_->setIcon(QIcon(QPixmap::fromImage(*buttonImage_)));
    applyTrailing();
}

void CustomTextFieldView::disableVerifyButton() {
    mainQueue_.check("an identifier field");
    setButtonImage(shareFlowImageNamed(QStringLiteral("greyRightArrowIcon")));
    verifyButton_->setEnabled(false);
}

void CustomTextFieldView::enableVerifyButton() {
    mainQueue_.check("an identifier field");
    setButtonImage(shareFlowImageNamed(QStringLiteral("blueRightArrowIcon")));
    verifyButton_->setEnabled(true);
}

void CustomTextFieldView::verifyButtonClicked() {
    mainQueue_.check("an identifier field");
    TSLogger::logInfo(QStringLiteral("verifyButtonClicked()"));
    const auto delegate = delegate_.lock();
    if (!delegate)
        return;
    delegate->verifyInputClicked(trimmingSpacesAndTabs(textField_->text()));
}

void CustomTextFieldView::showErrorBorder(const QColor& colour) {
    mainQueue_.check("an identifier field");
    setBorderColor(colour);
    setBorderWidth(1.0);
}

void CustomTextFieldView::resetBorder() {
    mainQueue_.check("an identifier field");
    layerBorderWidth_ = 1.0;
    layerBorderColor_ = gridColor();
    applyBorder();
}

void CustomTextFieldView::showPopover(const QString& message) {
    mainQueue_.check("an identifier field");
    popup_ = std::make_unique<PopupViewController>();
    popup_->setPopupTitle(message);
    const int height = int(PopupViewController::requiredHeight(popup_->label(), message, width()) + PopoverHeightPadding);
    auto* content = new QWidget();
    content->setFixedSize(width(), height);
    popup_->setView(content);
    popover_->setContentWidget(content);
    popover_->showRelativeTo(this, platform::ui::Popover::Edge::Bottom);
}

void CustomTextFieldView::closePopover() {
    mainQueue_.check("an identifier field");
    popover_->closePopover();
}

void CustomTextFieldView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyTrailing();
}

void CustomTextFieldView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(layerBorderWidth_ / 2, layerBorderWidth_ / 2, -layerBorderWidth_ / 2,
                                                 -layerBorderWidth_ / 2);
    QPainterPath path;
    path.addRoundedRect(frame, cornerRadius_, cornerRadius_);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.fillPath(path, backGroundColor_);
    if (layerBorderWidth_ > 0) {
        painter.setPen(QPen(layerBorderColor_, layerBorderWidth_));
        painter.drawPath(path);
    }
}

} // namespace tessera
