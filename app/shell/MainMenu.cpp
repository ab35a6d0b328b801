/*
 * Builds the menu bar and keeps what its items need as dynamic Qt properties on the actions and
 * menus: a tag, the action an item is validated by, and whether the menu validates its items.
 * Opening a menu lets the delegate adjust it, then validates it and assigns letters; hiding it
 * enables the validated items again. A command is checked once more when it is triggered, so the
 * enabled look of an item is not the last gate. Handlers hold the delegate weakly, so the commands
 * of a bar that outlives it do nothing. The bar built or set last is remembered without being
 * owned, and windows borrow its entries.
 */
#include "app/shell/MainMenu.h"

#include "app/foundation/LocalizedText.h"
#include "app/shell/MenuRules.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "platform/ui/Mnemonics.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <functional>

namespace tessera {

namespace {

// An absent property has a meaning too: no tag reads as 0, no action keeps an item out of
// validation, and no autoenables flag counts as true.
const char* const TagProperty = "tag";
const char* const ActionProperty = "menuAction";
const char* const AutoenablesProperty = "autoenablesItems";

// A QPointer, because the caller of build() owns the bar: once that bar is destroyed this reads as
// null instead of dangling.
QPointer<QMenuBar>& currentBar() {
    static QPointer<QMenuBar> bar;
    return bar;
}

using Command = std::function<void(TSSAppDelegate&)>;

bool autoenablesItems(const QMenu* menu) {
    const QVariant autoenables = menu->property(AutoenablesProperty);
    return !autoenables.isValid() || autoenables.toBool();
}

// The action is stored even when it is Other, which is what lets validation tell a command item
// from a separator or a listed window. A tag of 0 is not stored, since a missing tag reads as 0
// anyway.
QAction* addItem(QMenu* menu, const std::weak_ptr<TSSAppDelegate>& weak, const QString& title, menu::Action action, Command command,
                 int tag = 0, const QKeySequence& shortcut = QKeySequence()) {
    QAction* item = menu->addAction(title);
    item->setProperty(ActionProperty, int(action));
    if (tag)
        item->setProperty(TagProperty, tag);
    // A standard key has no binding on some platforms and is then empty; the item stays without a
    // shortcut there.
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    // The item is also the connection's context, so the handler goes away with it. The command may
    // be empty, for an item that only displays a state.
    QObject::connect(item, &QAction::triggered, item, [weak, action, command = std::move(command)] {
        const auto delegate = weak.lock();
        // A shortcut reaches the command without the menu opening: the rule
        // decides here as well.
        if (delegate && command && delegate->validateUserInterfaceItem(action))
            command(*delegate);
    });
    return item;
}

QMenu* addEntry(QMenuBar* bar, const QString& title, const std::weak_ptr<TSSAppDelegate>& weak, int tag = 0) {
    QMenu* menu = bar->addMenu(title);
    if (tag)
        menu->menuAction()->setProperty(TagProperty, tag);
    // The delegate's changes come first, so validation sees the menu as adjusted and has the last
    // word on what is enabled. With the delegate gone, the items stay as they are and only the
    // letters are assigned.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, weak] {
        if (const auto delegate = weak.lock()) {
            delegate->menuWillOpen(menu);
            MainMenu::validateItems(menu, *delegate);
        }
        // An item retitled as its menu opens gets its letter too.
        platform::ui::assignMnemonics(menu);
    });
    // Between openings every item is enabled, so that its shortcut reaches
    // the command, which validates it then.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        // A menu with validation switched off keeps the enabled states somebody set by hand, so
        // they must not be overwritten here either.
        if (!autoenablesItems(menu))
            return;
        for (QAction* item : menu->actions())
            if (item->property(ActionProperty).isValid())
                item->setEnabled(true);
    });
    return menu;
}

// The Window menu's list of the open windows, made anew as it opens: each
// by its title, the active one checked; choosing one brings it to the front.
const char* const WindowItemProperty = "windowItem";

// Removes the items of the previous opening by their marker property, so the fixed items of the
// menu stay. The loop runs over the list actions() returned by value, so deleting an action, which
// also takes it off the menu, does not disturb the iteration.
void listWindows(QMenu* menu) {
    for (QAction* item : menu->actions())
        if (item->property(WindowItemProperty).toBool())
            delete item;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Keeps ordinary windows and dialogs and leaves out popups, tool windows and tooltips. A
        // minimized window still counts as visible in Qt, so it is listed and can be brought back
        // from here.
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || window->windowTitle().isEmpty() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        QAction* item = menu->addAction(window->windowTitle());
        item->setProperty(WindowItemProperty, true);
        item->setCheckable(true);
        item->setChecked(window->isActiveWindow());
        // The window can be destroyed between the listing and the choice, hence the guarded
        // pointer.
        QObject::connect(item, &QAction::triggered, item, [shown = QPointer<QWidget>(window)] {
            if (!shown)
                return;
            // Raising alone does not bring a minimized window back, so it is restored first.
            if (shown->isMinimized())
                shown->showNormal();
            shown->raise();
            shown->activateWindow();
        });
    }
    // The letters assigned by the menu's own opening handler came before these items existed, so
    // the menu needs a second pass.
    platform::ui::assignMnemonics(menu);
}

} // namespace

// The caller owns the bar and must keep it alive as long as its menus are shown; the bar also
// becomes the current one, replacing the one before it. Entries are added in display order, which
// submenuOfEntryAt() depends on: 0 is File, 3 the session entry and 5 Help.
std::unique_ptr<QMenuBar> MainMenu::build(const std::shared_ptr<TSSAppDelegate>& delegate) {
    auto bar = std::make_unique<QMenuBar>();
    const std::weak_ptr<TSSAppDelegate> weak = delegate;
    using menu::Action;
    namespace Tag = menu::Tag;

    // The desktop's order: File, Edit, View, the application's own, Window, Help;
    // About in Help, Preferences in Edit, Quit at the end of File.
    QMenu* file = addEntry(bar.get(), localizedText(QStringLiteral("LOC_MenuFile")), weak);
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuNewScreenSharingWindow")), Action::NewWindow,
            [](TSSAppDelegate& d) { d.createNewWindowController(); }, 0, QKeySequence::New);
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuNewSharedSettingsWindow")), Action::NewSharedSettingsWindow,
            [](TSSAppDelegate& d) { d.createNewSharedSettingsWindowController(); }, Tag::NewSharedSettingsWindow);
    file->addSeparator();
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuNewMacSession")), Action::NewMacSession,
            [](TSSAppDelegate& d) { d.createNewSession(QStringLiteral("Mac")); });
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuNewiOSSession")), Action::NewiOSSession,
            [](TSSAppDelegate& d) { d.createNewSession(QStringLiteral("iOS")); }, Tag::NewiOSSession);
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuNewVisionOSSession")), Action::NewVisionOSSession,
            [](TSSAppDelegate& d) { d.createNewSession(QStringLiteral("visionOS")); }, Tag::NewVisionOSSession);
    file->addSeparator();
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuJoinTesseraSession")), Action::JoinSession,
            [](TSSAppDelegate& d) { d.joinScreenSharingSession(Tag::JoinTessera); }, Tag::JoinTessera);
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuJoinOutpostSession")), Action::JoinSession,
            [](TSSAppDelegate& d) { d.joinScreenSharingSession(Tag::JoinOutpost); }, Tag::JoinOutpost);
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuTrainingSession")), Action::ShowTraining, [](TSSAppDelegate& d) { d.showTrainingWindow(); });
    file->addSeparator();
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuCloseWindow")), Action::CloseAllActiveSessionsAndWindow,
            [](TSSAppDelegate& d) { d.closeAllActiveSeesionsAndWindow(); }, 0, QKeySequence::Close);
    addItem(file, weak, localizedText(QStringLiteral("LOC_MenuQuitTessera")), Action::Other, [](TSSAppDelegate& d) { d.quitTheApp(); }, 0,
            QKeySequence::Quit);

    QMenu* edit = addEntry(bar.get(), localizedText(QStringLiteral("LOC_MenuEdit")), weak);
    addItem(edit, weak, localizedText(QStringLiteral("LOC_MenuPreferences")), Action::Other, [](TSSAppDelegate& d) { d.showPreferences(); }, 0,
            QKeySequence(QStringLiteral("Ctrl+,")));

    QMenu* view = addEntry(bar.get(), localizedText(QStringLiteral("LOC_MenuView")), weak, Tag::ViewMenu);
    addItem(view, weak, localizedText(QStringLiteral("LOC_ShowDevices")), Action::Other,
            [](TSSAppDelegate& d) {
                // With no active window controller the item stays enabled, as Other, but choosing
                // it does nothing.
                if (const auto front = d.coordinator()->getActiveWindowController())
                    front->showHideDevices();
            },
            Tag::ShowDevices);
    addItem(view, weak, localizedText(QStringLiteral("LOC_MessageTitle")), Action::Other, [](TSSAppDelegate& d) { d.toggleMessageWindow(); });

    QMenu* session = addEntry(bar.get(), localizedText(QStringLiteral("LOC_MenuSession")), weak, Tag::AccountMenu);
    addItem(session, weak, localizedText(QStringLiteral("LOC_MenuEndCurrentSession")), Action::CloseRequestWindow,
            [](TSSAppDelegate& d) { d.closeTheRequestWindow(); }, Tag::EndSession);
    addItem(session, weak, localizedText(QStringLiteral("LOC_MenuPauseOrResumeSession")), Action::PauseResume,
            [](TSSAppDelegate& d) { d.pauseResumeSession(); });
    addItem(session, weak, localizedText(QStringLiteral("LOC_MenuTakeScreenshot")), Action::CaptureScreenShot,
            [](TSSAppDelegate& d) { d.captureScreenShotMenu(); });
    // The separator carries a tag so that itemTagged() can find it like an item. It has no action
    // property, so validation passes over it.
    session->addSeparator()->setProperty(TagProperty, Tag::OutpostAccount);
    addItem(session, weak, localizedText(QStringLiteral("LOC_ResetOutpostPassword")), Action::Other, [](TSSAppDelegate& d) { d.resetOutpostPassword(); },
            Tag::ResetOutpostPassword);

    QMenu* windows = addEntry(bar.get(), localizedText(QStringLiteral("LOC_MenuWindow")), weak);
    // Works on the active window and not through the delegate, yet addItem() still requires a
    // living delegate that accepts the action before this runs.
    addItem(windows, weak, localizedText(QStringLiteral("LOC_MenuMinimize")), Action::Other,
            [](TSSAppDelegate&) {
                if (QWidget* front = QApplication::activeWindow())
                    front->showMinimized();
            });
    windows->addSeparator();
    // Qt calls slots in the order they were connected, so this runs after the handler from
    // addEntry(). The listed windows carry no action property and are therefore neither validated
    // nor re-enabled.
    QObject::connect(windows, &QMenu::aboutToShow, windows, [windows] { listWindows(windows); });

    QMenu* help = addEntry(bar.get(), localizedText(QStringLiteral("LOC_MenuHelp")), weak, Tag::HelpMenu);
    addItem(help, weak, localizedText(QStringLiteral("LOC_MenuTesseraHelp")), Action::Other, [](TSSAppDelegate& d) { d.didClickTesseraHelp(); });
    addItem(help, weak, localizedText(QStringLiteral("LOC_MenuKeyboardShortcuts")), Action::Other, [](TSSAppDelegate& d) { d.keyboardShortcutList(); });
    addItem(help, weak, localizedText(QStringLiteral("LOC_MenuDiagnostics")), Action::LaunchPlexaOrWindlass, [](TSSAppDelegate& d) { d.launchPlexaOrWindlass(); },
            Tag::Feedback);
    // Shows whether the debug logging profile is installed.
    QAction* debug = addItem(help, weak, localizedText(QStringLiteral("LOC_MenuDebugLoggingProfileInstalled")), Action::Other, nullptr, Tag::DebugLogging);
    debug->setCheckable(true);
    help->addSeparator();
    addItem(help, weak, localizedText(QStringLiteral("LOC_MenuCopyAdvisorID")), Action::Other, [](TSSAppDelegate& d) { d.copyToClipboard(QStringLiteral("ZUID")); });
    addItem(help, weak, localizedText(QStringLiteral("LOC_MenuCopyAdvisorEmail")), Action::Other,
            [](TSSAppDelegate& d) { d.copyToClipboard(QStringLiteral("Email")); });
    help->addSeparator();
    addItem(help, weak, localizedText(QStringLiteral("LOC_MenuAboutTessera")), Action::Other, [](TSSAppDelegate& d) { d.about(); });

    // Covers the titles on the bar itself; the items inside a menu get their letters as it opens.
    platform::ui::assignMnemonics(bar.get());
    setCurrent(bar.get());
    return bar;
}

QMenuBar* MainMenu::current() {
    return currentBar().data();
}

void MainMenu::setCurrent(QMenuBar* bar) {
    currentBar() = bar;
}

// The window's bar gets the very same entry actions and not copies, so tags, validation and
// handlers work alike from each window. The menus remain owned by the main bar: destroying it
// takes the entries out of the windows as well. An entry added to the main bar afterwards does not
// appear in a bar attached earlier. A window without a layout gets nothing, because the layout is
// what places the bar.
void MainMenu::attachTo(QWidget* window) {
    QMenuBar* bar = current();
    if (!bar || !window || !window->layout() || bar->isNativeMenuBar())
        return;
    auto* shown = new QMenuBar(window);
    // Keeps this bar inside the window, where a platform might otherwise take it over.
    shown->setNativeMenuBar(false);
    shown->addActions(bar->actions());
    window->layout()->setMenuBar(shown);
    platform::ui::openFirstMenuOnF10(window, shown);
}

// The bar must not be null, though current() can return null, so callers check first. Tag 0
// matches the first entry without a tag: for a bar from build() that is File.
QMenu* MainMenu::submenuOfEntryTagged(QMenuBar* bar, int tag) {
    for (QAction* entry : bar->actions())
        if (entry->menu() && MainMenu::tag(entry) == tag)
            return entry->menu();
    return nullptr;
}

// Looks one level deep, at the direct items of each entry's menu, and the first match in display
// order wins.
QMenu* MainMenu::submenuHoldingItemTagged(QMenuBar* bar, int tag) {
    for (QAction* entry : bar->actions())
        if (entry->menu() && itemTagged(entry->menu(), tag))
            return entry->menu();
    return nullptr;
}

// Out of range gives null: with the six entries of build(), both -1 and 6 do. An entry without a
// submenu gives null too.
QMenu* MainMenu::submenuOfEntryAt(QMenuBar* bar, int index) {
    const QList<QAction*> entries = bar->actions();
    return index >= 0 && index < entries.size() ? entries.at(index)->menu() : nullptr;
}

// Separators take part in the search, so asking for tag 0 can return one.
QAction* MainMenu::itemTagged(QMenu* menu, int tag) {
    for (QAction* item : menu->actions())
        if (MainMenu::tag(item) == tag)
            return item;
    return nullptr;
}

int MainMenu::tag(const QAction* item) {
    return item ? item->property(TagProperty).toInt() : 0;
}

// The property holds the enumerator as an int, written by addItem(). A null item, a separator or a
// listed window has none and reads as Other.
menu::Action MainMenu::action(const QAction* item) {
    const QVariant action = item ? item->property(ActionProperty) : QVariant();
    return action.isValid() ? menu::Action(action.toInt()) : menu::Action::Other;
}

// Turning this off stops both validation on opening and the enabling on hiding, so the enabled
// states then belong to whoever sets them.
void MainMenu::setAutoenablesItems(QMenu* menu, bool autoenables) {
    menu->setProperty(AutoenablesProperty, autoenables);
}

void MainMenu::validateItems(QMenu* menu, TSSAppDelegate& delegate) {
    if (!autoenablesItems(menu))
        return;
    for (QAction* item : menu->actions())
        if (item->property(ActionProperty).isValid())
            item->setEnabled(delegate.validateUserInterfaceItem(action(item)));
}

// No menu is opened here, so the hiding handler does not follow: a refused item stays disabled,
// and its shortcut silent, until something enables it again, such as the next opening and closing
// of its menu.
void MainMenu::validateAll(QMenuBar* bar, TSSAppDelegate& delegate) {
    for (QAction* entry : bar->actions())
        if (QMenu* menu = entry->menu())
            validateItems(menu, delegate);
}

} // namespace tessera
