#pragma once

// Custom-drawn controls of the request and session screens: the device
// option buttons, the step markers of progress rows, their separators, and a
// button that carries an error. The owning screen sets their state and asks
// them to redraw; they hold no logic beyond drawing.

#include "platform/Error.h"

#include <QFrame>
#include <QPainterPath>
#include <QPushButton>
#include <QString>

#include <optional>

namespace tessera {

// The outline of the option buttons: a rectangle 1 point inside the bounds
// with corners of radius 6.
QPainterPath popoverBezierPathWithRect(const QRectF& rect);

// A device option: its cell draws the fill and the title, the button the
// outline and the icons chosen by its identifier ("TS_OSX_Btn", "TS_iOS_Btn",
// "TS_Other_Btn", "TS_Tamarack_Btn"; the cell's "TS_OSX_BtnCell" and so on).
class TSSOptionButton : public QPushButton {
public:
    explicit TSSOptionButton(QWidget* parent = nullptr);

    bool isSelected = false;
    bool isError = false;
    QString identifier;
    QString cellIdentifier;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawCell(QPainter& painter);
    void drawIcons(QPainter& painter);
};

// The small option button: its outline only.
class TSSOptionButtonS : public QPushButton {
public:
    explicit TSSOptionButtonS(QWidget* parent = nullptr);
    bool isSelected = false;
    bool isError = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A step of a progress row: "Success", "Failure", "selected" or the empty
// text (not reached); the current step has selectedState "YES".
class TSProgressButton : public QPushButton {
public:
    explicit TSProgressButton(QWidget* parent = nullptr);
    std::optional<QString> progressState;
    std::optional<QString> progressTitle;
    std::optional<QString> selectedState;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The newer step marker: a tinted check, cross or ring; no title.
class TSPergolaProgressButton : public QPushButton {
public:
    explicit TSPergolaProgressButton(QWidget* parent = nullptr);
    std::optional<QString> progressState;
    std::optional<QString> progressTitle;
    std::optional<QString> selectedState;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The thin grey line between steps.
class TSProgressBox : public QFrame {
public:
    explicit TSProgressBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The dotted line between the newer steps.
class TSPergolaProgressBox : public QFrame {
public:
    explicit TSPergolaProgressBox(QWidget* parent = nullptr);
    std::optional<QString> progressState;  // not drawn

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain button that carries the error it answers.
class TSErrorButton : public QPushButton {
public:
    explicit TSErrorButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    platform::OptionalError error;
};

} // namespace tessera
