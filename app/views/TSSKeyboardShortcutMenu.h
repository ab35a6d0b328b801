#pragma once

// The keyboard-shortcut help window: the bundle's page
// "KeyboardShortcutLists.html" in a text browser.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QWidget>

#include <memory>

class QTextBrowser;

namespace tessera {

class TSSKeyboardShortcutMenu : public QWidget {
public:
    static inline const QString NibName = QStringLiteral("TSSKeyboardShortcutMenu");

    static std::unique_ptr<TSSKeyboardShortcutMenu> instantiate();
    TSSKeyboardShortcutMenu();

    QTextBrowser* keyboardShortcutContentView() const { return content_; }
    // Loads the help page; the browser stays empty without it.
    void loadWebsite();

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QTextBrowser* content_;
};

} // namespace tessera
