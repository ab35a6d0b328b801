#include "platform/ui/Mnemonics.h"

#include "platform/ui/Legibility.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleOption>
#include <QWidget>

namespace platform::ui {

namespace {

// The letter a text marks, or a null character.
QChar markedLetter(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        // "& " is an ampersand of the text, not a mark.
        if (text.at(i + 1).isLetterOrNumber())
            return text.at(i + 1).toLower();
    }
    return QChar();
}

// Where the mark goes: the first free letter that begins a word, else any free letter.
qsizetype markPosition(const QString& text, const QSet<QChar>& taken) {
    qsizetype anyFree = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar letter = text.at(i);
        if (!letter.isLetterOrNumber() || taken.contains(letter.toLower()))
            continue;
        if (i == 0 || !text.at(i - 1).isLetterOrNumber())
            return i;
        if (anyFree < 0)
            anyFree = i;
    }
    return anyFree;
}

// The escaped text of an action that got no letter.
constexpr const char* NoLetterFor = "platform.ui.noMnemonicFor";

bool altHeld = false;

// The colour a control stands on: that of the nearest widget under it that
// paints its background (a box may be left transparent over its window).
QColor colourUnder(const QStyleOption& option, const QWidget* widget) {
    for (const QWidget* each = widget; each; each = each->isWindow() ? nullptr : each->parentWidget()) {
        const QColor colour = each->palette().color(QPalette::Window);
        if ((each->autoFillBackground() || each->isWindow()) && colour.alpha() == 255)
            return colour;
    }
    return option.palette.color(QPalette::Window);
}

// A button that has the keyboard shows a ring of the selection's colour,
// made to stand out of what is beside it: the desktop's focus on a dark
// button, or none at all on a flat tool button, can hardly be seen.
void drawFocusRing(const QStyleOption& option, QPainter* painter, const QWidget* widget) {
    if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_Enabled))
        return;
    const QColor ring = legibleOn(colourUnder(option, widget), option.palette.color(QPalette::Highlight));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ring, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 3, 3);
    painter->restore();
}

// A radio button's or a check box's outline in a colour that stands out of
// what it stands on, chosen or not (the desktop's is nearly the window's).
void drawIndicatorOutline(QStyle::PrimitiveElement element, const QStyleOption& option, QPainter* painter, const QWidget* widget) {
    const QColor outline = legibleOn(colourUnder(option, widget), option.palette.color(QPalette::WindowText));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(outline, 1.5));
    painter->setBrush(Qt::NoBrush);
    const QRectF box = QRectF(option.rect).adjusted(0.75, 0.75, -0.75, -0.75);
    if (element == QStyle::PE_IndicatorRadioButton)
        painter->drawEllipse(box);
    else
        painter->drawRoundedRect(box, 2, 2);
    painter->restore();
}

// The application's style: the desktop's, with the letters of menus
// underlined while Alt is held and placeholders, selections and links that
// can be read (the desktop's palette passes through here, light or dark).
class MnemonicStyle final : public QProxyStyle {
public:
    using QProxyStyle::polish;
    void polish(QPalette& palette) override {
        QProxyStyle::polish(palette);
        makePlaceholdersLegible(palette);
        makeSelectionsAndLinksLegible(palette);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (option && (element == PE_IndicatorRadioButton || element == PE_IndicatorCheckBox))
            drawIndicatorOutline(element, *option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        // The bevel too: a button with a style sheet of its own (the mask
        // bar's Unmask) is drawn through its bevel, not as a whole.
        if (option && (element == CE_PushButton || element == CE_PushButtonBevel))
            drawFocusRing(*option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (option && control == CC_ToolButton)
            drawFocusRing(*option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override {
        if (hint == SH_UnderlineShortcut)
            return altHeld ? 1 : 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Alt down and up anywhere in the application; leaving the application lets go.
class AltWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        bool held = altHeld;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Alt)
                held = event->type() == QEvent::KeyPress;
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            held = false;
        }
        if (held != altHeld) {
            altHeld = held;
            for (QWidget* widget : QApplication::allWidgets())
                if (widget->isVisible())
                    widget->update();
        }
        return false;
    }
};

} // namespace

QString withoutMnemonic(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        plain.append(text.at(i));
    }
    return plain;
}

void assignMnemonics(const QList<QAction*>& actions) {
    QSet<QChar> taken;
    QList<QAction*> unmarked;
    for (QAction* action : actions) {
        if (action->isSeparator() || action->text().isEmpty())
            continue;
        // A text left without a letter (none was free) is not escaped again.
        if (action->property(NoLetterFor).toString() == action->text())
            continue;
        const QChar marked = markedLetter(action->text());
        if (marked.isNull())
            unmarked << action;
        else
            taken.insert(marked);
    }
    for (QAction* action : unmarked) {
        // An ampersand of the text itself ("Terms & Conditions") reads as one.
        QString text = action->text();
        text.replace(u'&', QStringLiteral("&&"));
        const qsizetype at = markPosition(action->text(), taken);
        if (at < 0) {
            if (text != action->text())
                action->setText(text);
            action->setProperty(NoLetterFor, text);
            continue;
        }
        taken.insert(action->text().at(at).toLower());
        // The position in the escaped text: each ampersand before it doubled.
        const qsizetype escapedAt = at + action->text().left(at).count(u'&');
        text.insert(escapedAt, u'&');
        action->setText(text);
    }
}

void assignMnemonics(QMenuBar* bar) {
    if (!bar)
        return;
    assignMnemonics(bar->actions());
    for (QAction* entry : bar->actions())
        if (QMenu* menu = entry->menu())
            assignMnemonics(menu);
}

void assignMnemonics(QMenu* menu) {
    if (menu)
        assignMnemonics(menu->actions());
}

void openFirstMenuOnF10(QWidget* window, QMenuBar* bar) {
    if (!window || !bar)
        return;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F10), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, bar, [bar = QPointer<QMenuBar>(bar)] {
        if (!bar)
            return;
        for (QAction* entry : bar->actions())
            if (entry->isVisible() && entry->menu()) {
                bar->setActiveAction(entry);
                return;
            }
    });
}

void underlineMnemonicsWhileAltIsHeld() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    static QPointer<QObject> watch;
    if (!application || watch)
        return;
    QApplication::setStyle(new MnemonicStyle);
    watch = new AltWatch(application);
    application->installEventFilter(watch);
}

} // namespace platform::ui
