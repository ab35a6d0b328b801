#pragma once

// The application's main menu: its entries, their tags and the delegate's
// command behind each item. Items are validated when their menu opens and
// again when a shortcut fires, so a command never runs while its rule
// refuses it. Main thread.

#include <QString>

#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tessera {

class TSSAppDelegate;

namespace menu {
enum class Action;
}

class MainMenu {
public:
    // The menu bar with every entry, its commands calling the delegate.
    static std::unique_ptr<QMenuBar> build(const std::shared_ptr<TSSAppDelegate>& delegate);
    // The menu bar the application shows (the last one built or set); none
    // before. The menu helpers of the main view controller act on it.
    static QMenuBar* current();
    static void setCurrent(QMenuBar* bar);
    // Where the desktop has no menu bar of its own, a window shows the main
    // menu's entries (the same menus) along its top edge; nothing otherwise.
    static void attachTo(QWidget* window);

    // Lookups by tag (the item's "tag" property) and position.
    static QMenu* submenuOfEntryTagged(QMenuBar* bar, int tag);
    static QMenu* submenuOfEntryAt(QMenuBar* bar, int index);
    // The entry whose submenu holds an item of that tag.
    static QMenu* submenuHoldingItemTagged(QMenuBar* bar, int tag);
    static QAction* itemTagged(QMenu* menu, int tag);
    static int tag(const QAction* item);
    // The action an item validates by; Other for items without a rule.
    static menu::Action action(const QAction* item);
    // A menu whose items are not validated when it opens.
    static void setAutoenablesItems(QMenu* menu, bool autoenables);
    // Validates the items of a menu as it opens (the menu's own
    // aboutToShow runs this).
    static void validateItems(QMenu* menu, TSSAppDelegate& delegate);
    // Validates every item of every entry; how long the whole menu takes.
    static void validateAll(QMenuBar* bar, TSSAppDelegate& delegate);
};

} // namespace tessera
