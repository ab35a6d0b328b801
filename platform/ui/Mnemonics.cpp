#include "platform/ui/Mnemonics.h"

#include "platform/ui/Legibility.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QProxyStyle>
#include <QShortcut>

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
