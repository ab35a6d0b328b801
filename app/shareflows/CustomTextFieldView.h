#pragma once

// The one-line entry of a customer's account identifier or phone number: an
// editable field, a status image and a verify button taking turns at its
// trailing end, a border that can turn into an error colour, and a popover
// with a message under the field. Confirming (the button, or Return in the
// field whether the button is enabled or not) hands the text, trimmed of
// spaces and tabs, to the delegate.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace platform::ui {
class Popover;
}

namespace tessera {

class PopupViewController;

class CustomTextFieldViewDelegate {
public:
    virtual ~CustomTextFieldViewDelegate() = default;
    virtual void verifyInputClicked(const QString& text) = 0;
};

// The whole text is an e-mail address (no trimming).
bool isValidEmail(const QString& text);
// The text without spaces and tabs at either end; line breaks stay.
QString trimmingSpacesAndTabs(const QString& text);

class CustomTextFieldView : public QWidget {
public:
    // The trailing area as the layout has it.
    struct Trailing {
        int imageWidth = 0;
        int buttonWidth = 0;
        int textFieldTrailing = 0;  // negative: the text ends that far before the edge
        friend bool operator==(const Trailing&, const Trailing&) = default;
    };

    explicit CustomTextFieldView(QWidget* parent = nullptr);
    ~CustomTextFieldView() override;

    QLineEdit* textField() const { return textField_; }
    QLabel* statusImage() const { return statusImage_; }
    QToolButton* verifyButton() const { return verifyButton_; }
    Trailing trailing() const { return trailing_; }

    void setDelegate(std::weak_ptr<CustomTextFieldViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Appearance properties; each store has its effect at once.
    std::optional<QImage> buttonImage() const { return buttonImage_; }
    void setButtonImage(const std::optional<QImage>& image);
    std::optional<QImage> image() const { return image_; }
    void setImage(const std::optional<QImage>& image);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& colour);
    QColor backGroundColor() const { return backGroundColor_; }
    void setBackGroundColor(const QColor& colour);

    // What the border shows now.
    QColor layerBorderColor() const { return layerBorderColor_; }
    double layerBorderWidth() const { return layerBorderWidth_; }

    void disableVerifyButton();
    void enableVerifyButton();
    void verifyButtonClicked();
    void showErrorBorder(const QColor& colour);
    void resetBorder();
    void showPopover(const QString& message);
    void closePopover();
    platform::ui::Popover* popover() const { return popover_; }

    // The border's colour in its normal look.
    static QColor gridColor();

    // As high as its text field with a margin, so that a layout gives it room.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The text runs to the trailing edge, with neither image nor button.
    void pinTextFieldToTrailingEdge();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    void setupUI();
    void updateStatusImage();
    void updateButtonImage();
    void applyTrailing();
    void applyBorder();

    QLineEdit* textField_;
    QLabel* statusImage_;
    QToolButton* verifyButton_;
    platform::ui::Popover* popover_;
    std::unique_ptr<PopupViewController> popup_;
    std::weak_ptr<CustomTextFieldViewDelegate> delegate_;
    Trailing trailing_;

    std::optional<QImage> buttonImage_;
    std::optional<QImage> image_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    QColor borderColor_ = QColor(0, 0, 0, 0);
    QColor backGroundColor_ = QColor(0, 0, 0, 0);
    QColor layerBorderColor_;
    double layerBorderWidth_ = 0;
};

} // namespace tessera
