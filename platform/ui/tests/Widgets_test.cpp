// The widget stand-ins of the windows: accessibility announcements and layout
// changes, popovers, segmented controls, the opener of addresses and the icons.

#include "platform/ui/Accessibility.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Legibility.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ReturnKey.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SystemUpdater.h"
#include "platform/ui/UrlOpener.h"
#include "platform/ui/WindowActivation.h"
#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "testing/Screenshots.h"
#include "testing/Waiting.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QFormLayout>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using platform::Accessibility;
using platform::ui::Popover;
using platform::ui::SegmentedControl;

namespace {

// A plain global because QAccessible's update handler is a bare function pointer and can capture
// nothing. It outlives a test, so whoever installs the handler empties it first.
std::vector<std::pair<QAccessible::Event, QString>> accessibilityEvents;

void recordAccessibilityEvent(QAccessibleEvent* event) {
    QString text;
    // An accessibility event can come without an object, and an object need not be a widget. The
    // cast gives null in both cases, and the event is then recorded with an empty text.
    if (auto* widget = qobject_cast<QWidget*>(event->object()))
        text = widget->accessibleName();
    accessibilityEvents.emplace_back(event->type(), text);
}

// Delivers a left press straight to the given widget, before returning and without asking which
// widget lies under the point. The point may therefore lie outside the widget, as (-10, -10) does
// for a popover. No release follows, so on its own this makes no click on a button.
void press(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Whether the pixmap draws something: not null and not wholly transparent.
bool drawsSomething(const QPixmap& pixmap) {
    // The conversion gives each pixel an alpha value whatever format the pixmap had. A null pixmap
    // becomes an image of 0 by 0, so the loops do not run and the answer is false.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

TEST(Icons, EveryNameOfTheDesignsDrawsAnIconAtTheViewsSizesInLightAndDark) {
    // The palette belongs to the whole application, so the one found here is kept and put back at
    // the end, or later tests would run in the dark one.
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    // Just the window's colour is changed, and that alone has to be enough to bring the dark icon
    // theme.
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    platform::ui::useIconThemeForPalette();
    for (const QPalette& palette : {original, dark}) {
        // The theme follows the palette by itself.
        QApplication::setPalette(palette);
        SCOPED_TRACE(QIcon::themeName().toStdString());
        for (const QString& name : platform::ui::mappedIconNames()) {
            const QIcon icon = platform::ui::icon(name);
            ASSERT_FALSE(icon.isNull()) << name.toStdString() << " (" << platform::ui::themeNameFor(name).toStdString() << ")";
            // A missing icon stops the test above, while a blank picture is noted and the walk
            // goes on, so one run lists each name and size that draws nothing.
            for (int side : {16, 22, 24, 32})
                EXPECT_TRUE(drawsSomething(icon.pixmap(side, side))) << name.toStdString() << " at " << side;
        }
    }
    // The loop ends with the dark palette in force, so the dark theme is expected before the
    // original returns. The light theme expected after it means that the test has to start from a
    // light palette.
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("breeze-dark"));
    QApplication::setPalette(original);
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("breeze"));
}

TEST(Accessibility, AnnouncementsAreRecordedInOrderAndReachTheUpdateHandlers) {
    // Recording begins before there is a window, so the first announcement has no window to carry
    // it and must still be in the record.
    Accessibility::startRecording();
    Accessibility::announce(QStringLiteral("before any window"), Accessibility::Priority::Low);
    QWidget window;
    window.resize(200, 100);
    window.show();
    accessibilityEvents.clear();
    // As when a screen reader listens.
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true);
    // There is one handler for the process. The previous one is kept and installed again right
    // after the two announcements, so no later event reaches the list.
    const auto previous = QAccessible::installUpdateHandler(&recordAccessibilityEvent);
    Accessibility::announce(QStringLiteral("Customer paused sharing"), Accessibility::Priority::High);
    Accessibility::announce(QStringLiteral("Session resumed"));
    QAccessible::installUpdateHandler(previous);
    QAccessible::setActive(wasActive);
    // The second announcement made with the handler names no priority and is expected as Medium,
    // the default. The comparison takes in order, text and priority, so a lost or doubled
    // announcement fails it too.
    EXPECT_EQ(Accessibility::recorded(),
              (std::vector<Accessibility::Announcement>{{QStringLiteral("before any window"), Accessibility::Priority::Low},
                                                        {QStringLiteral("Customer paused sharing"), Accessibility::Priority::High},
                                                        {QStringLiteral("Session resumed"), Accessibility::Priority::Medium}}));
    // The window's announcer carries the last one, as assistive technology reads it.
    QWidget* announcer = Accessibility::announcer(&window);
    // Asking twice must give the same widget. Were one made for each request, the texts checked
    // below could sit on another announcer than the one a screen reader follows.
    EXPECT_EQ(announcer, Accessibility::announcer(&window)) << "one announcer per window";
    EXPECT_EQ(announcer->accessibleName(), QStringLiteral("Session resumed"));
    EXPECT_EQ(announcer->accessibleDescription(), QStringLiteral("medium priority"));
    // Update handlers hear the alerts where the platform has an accessibility
    // bridge; the offscreen platform has none.
    if (QAccessible::isActive()) {
        std::vector<QString> alerts;
        // Other kinds of event may arrive between the two announcements, so the alerts are picked
        // out before their order is compared.
        for (const auto& [type, text] : accessibilityEvents)
            if (type == QAccessible::Alert)
                alerts.push_back(text);
        EXPECT_EQ(alerts, (std::vector<QString>{QStringLiteral("Customer paused sharing"), QStringLiteral("Session resumed")}));
    }
    // Stopping both ends the recording and empties it: the announcement made next must not show
    // up, and neither may the three from before.
    Accessibility::stopRecording();
    Accessibility::announce(QStringLiteral("not recorded"));
    EXPECT_TRUE(Accessibility::recorded().empty());
}

TEST(Accessibility, ALayoutChangeMovesTheFocusToItsElementAndIsRecorded) {
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    first->setFocus();

    Accessibility::startRecording();
    // The first change names an element and has to move the focus from the first field to the
    // second. The one after it names none and has to leave the focus there, yet it is still
    // recorded, as a null entry.
    Accessibility::layoutChanged(second);
    Accessibility::layoutChanged(nullptr);
    EXPECT_EQ(Accessibility::recordedLayoutChanges(), (std::vector<const QWidget*>{second, nullptr}));
    // Without an active window Qt reports no focus widget. The check is then passed over, so the
    // test does not depend on the platform activating its window.
    if (QApplication::focusWidget()) {
        EXPECT_EQ(QApplication::focusWidget(), second) << "none leaves the focus where the last change put it";
    }
    Accessibility::stopRecording();
    EXPECT_TRUE(Accessibility::recordedLayoutChanges().empty());
}

TEST(WindowActivation, EachActivatedWindowIsReportedAsTheMainOne) {
    // The second start finds the filter already installed on this application object and returns,
    // so starting twice is allowed. A second filter would post each activation twice.
    platform::ui::startWindowActivationNotifications();
    platform::ui::startWindowActivationNotifications();
    std::vector<const void*> senders;
    // The observer names no sender and so hears both windows. It refers to the local list of
    // senders, which is why it is removed before the test ends: a later activation would write to
    // a list that is gone.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::WindowDidBecomeMainNotification, nullptr,
        [&](const platform::Notification& notification) { senders.push_back(notification.sender); });
    QWidget first;
    QWidget second;
    QLineEdit inside(&second);
    // The first window comes round again, so the third report must come from activating a window
    // that is already shown. Neighbours in the list differ, so the last sender of one step can
    // never satisfy the wait of the next: before the third step the last sender is the second
    // window.
    for (QWidget* window : {&first, &second, &first}) {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(testing_support::waitUntil([&] { return !senders.empty() && senders.back() == window; }));
    }
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    // Qt passes a window's activation on to its visible child widgets, and a filter on the
    // application sees those events too. The field inside the second window is here to show that
    // the filter's isWindow() test drops them.
    EXPECT_EQ(std::count(senders.begin(), senders.end(), &inside), 0) << "windows only, once each activation";
}

TEST(UrlOpener, RecordsValidAddressesInsteadOfOpeningThem) {
    // Recording has to be on before the first open(), or the address would go to the desktop while
    // the tests run.
    platform::ui::UrlOpener::startRecording();
    EXPECT_TRUE(platform::ui::UrlOpener::open(QUrl(QStringLiteral("https://support.corvana.example/help"))));
    // A default QUrl is not valid. It must be refused with false and leave no trace in the record,
    // which is why exactly one address is expected below.
    EXPECT_FALSE(platform::ui::UrlOpener::open(QUrl()));
    EXPECT_EQ(platform::ui::UrlOpener::recorded(), (std::vector<QUrl>{QUrl(QStringLiteral("https://support.corvana.example/help"))}));
    platform::ui::UrlOpener::stopRecording();
}

// The desktop's updater is the one found on the program path, the current
// desktop's own first, started on its updates page; without one nothing is
// offered and nothing starts.
TEST(SystemUpdater, StartsTheDesktopsUpdaterOnItsUpdatesPage) {
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("started"));
    const auto install = [&](const char* program) {
        QFile script(folder.filePath(QLatin1String(program)));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"${0##*/} $*\" >> '%1'\n").arg(record).toUtf8());
        // Closing writes the script out, and Linux does not execute a file that is still open for
        // writing.
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    // Both variables belong to the whole process and are put back at the end.
    const QByteArray path = qgetenv("PATH");
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // With the temporary folder as the whole program path, an updater installed on the machine
    // cannot be found. Otherwise the two checks for "nothing offered" would depend on where the
    // tests run.
    qputenv("PATH", QFile::encodeName(folder.path()));
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    // Gives what the scripts have written so far, without echo's line end. It is empty while there
    // is no file yet, which the wait below takes as "not started".
    const auto started = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    };

    EXPECT_FALSE(platform::ui::SystemUpdater::available());
    EXPECT_FALSE(platform::ui::SystemUpdater::open());

    // Both programs are there before either case runs, so which one starts is decided by the
    // desktop's name and not by what is installed.
    install("plasma-discover");
    install("gnome-software");
    // XDG_CURRENT_DESKTOP can be a list parted by colons. The second case has its known name in
    // the second place, so comparing the whole value would miss it.
    const struct {
        const char* desktop;
        const char* started;
    } cases[] = {{"GNOME", "gnome-software --mode=updates"}, {"ubuntu:KDE", "plasma-discover --mode update"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        // The scripts append. A line left from the first case would end the second one's wait at
        // once and would also stand in the text compared.
        QFile::remove(record);
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        EXPECT_TRUE(platform::ui::SystemUpdater::available());
        EXPECT_TRUE(platform::ui::SystemUpdater::open());
        // The script is a process of its own and may write its line after open() has returned.
        EXPECT_TRUE(testing_support::waitUntil([&] { return !started().isEmpty(); }));
        EXPECT_EQ(started(), QLatin1String(c.started));
    }
    qputenv("PATH", path);
    // qgetenv() gives an empty value for a variable that is not set, so the variable is then
    // removed instead of being left behind empty.
    if (desktop.isEmpty())
        qunsetenv("XDG_CURRENT_DESKTOP");
    else
        qputenv("XDG_CURRENT_DESKTOP", desktop);
}

TEST(Popover, StandsAgainstEachEdgeOfItsAnchorWithinTheScreen) {
    const QRect anchor(100, 100, 50, 20);
    const QSize size(80, 40);
    const QRect screen(0, 0, 1000, 800);
    // Below and above, the popover is centred on the anchor's width: 100 + (50 - 80) / 2 = 85.
    // Below, its top is the anchor's top plus its height, 100 + 20 = 120. Above, it is the
    // anchor's top less the popover's height, 100 - 40 = 60.
    EXPECT_EQ(Popover::placement(anchor, Popover::Edge::Bottom, size, screen), QRect(85, 120, 80, 40));
    EXPECT_EQ(Popover::placement(anchor, Popover::Edge::Top, size, screen), QRect(85, 60, 80, 40));
    // At the sides it is centred on the anchor's height: 100 + (20 - 40) / 2 = 90. On the left it
    // starts at 100 - 80 = 20, on the right at 100 + 50 = 150.
    EXPECT_EQ(Popover::placement(anchor, Popover::Edge::Left, size, screen), QRect(20, 90, 80, 40));
    EXPECT_EQ(Popover::placement(anchor, Popover::Edge::Right, size, screen), QRect(150, 90, 80, 40));
    // Near the screen's edges it is kept on the screen.
    EXPECT_EQ(Popover::placement(QRect(0, 0, 20, 20), Popover::Edge::Left, size, screen).topLeft(), QPoint(0, 0));
    // Unbounded, this one would start at (955, 800), under the screen. It is moved until its last
    // pixel is (999, 799), as QRect's right and bottom are the last pixels inside, and it then
    // overlaps its anchor. In the case before, (-80, -10) becomes (0, 0).
    EXPECT_EQ(Popover::placement(QRect(990, 790, 10, 10), Popover::Edge::Bottom, size, screen).bottomRight(), QPoint(999, 799));
}

TEST(Popover, ShowsItsContentAndClosesOnAClickOutside) {
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QLabel(QStringLiteral("anchor"), &window);
    anchor->setGeometry(150, 100, 80, 20);
    window.show();
    Popover popover;
    popover.setContentWidget(new QLabel(QStringLiteral("Copied to the customer's clipboard")));
    int closed = 0;
    // Counts closings whatever brought them about: here a click outside, and later a call of
    // closePopover().
    popover.onClosed = [&closed] { ++closed; };
    popover.showRelativeTo(anchor, Popover::Edge::Bottom);
    ASSERT_TRUE(popover.isShown());
    // The popover is a window, so its geometry is in screen coordinates and the anchor's corner
    // has to be mapped to them. It stands directly under the anchor, with no gap.
    EXPECT_EQ(popover.geometry().top(), anchor->mapToGlobal(QPoint(0, 0)).y() + anchor->height());
    // The press goes to the popover itself with a point outside its rectangle. It has to judge by
    // the position, not by having received the event.
    press(&popover, QPoint(-10, -10));
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(closed, 1);

    popover.showRelativeTo(anchor, Popover::Edge::Right);
    press(&popover, QPoint(5, 5));  // inside: it stays
    EXPECT_TRUE(popover.isShown());
    popover.closePopover();
    EXPECT_EQ(closed, 2);
}

// A popover that takes the keyboard is a window that assistive technology
// sees, and still leaves as a popover does.
TEST(Popover, TakingTheKeyboardItIsAnAccessibleWindow_AndClosesOnEscapeAClickOutsideAndLosingTheKeyboard) {
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QToolButton(&window);
    anchor->setGeometry(150, 20, 80, 24);
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(20, 200, 200, 24);
    // Clicks on the anchor are counted because an anchor usually opens its popover when clicked.
    // The count shows below whether a closing click also reached the button.
    int anchorClicks = 0;
    QObject::connect(anchor, &QToolButton::clicked, [&anchorClicks] { ++anchorClicks; });
    window.show();
    QApplication::setActiveWindow(&window);
    Popover popover;
    auto* content = new QWidget;
    auto* field = new QLineEdit(content);
    field->setAccessibleName(QStringLiteral("Message"));
    popover.setContentWidget(content);
    // Goes up by one for each way out tried below: Escape, a click elsewhere, a click on the
    // anchor and the loss of the keyboard. A closing reported twice would put each later count
    // off.
    int closed = 0;
    popover.onClosed = [&closed] { ++closed; };
    // Shows the popover and waits until it is the active window, which may take a turn of the
    // event loop. The field is expected to have the focus although the test never gives it: the
    // popover has to place it in its content.
    const auto show = [&] {
        popover.showRelativeTo(anchor, Popover::Edge::Bottom);
        EXPECT_TRUE(testing_support::waitUntil([&] { return QApplication::activeWindow() == &popover; }))
            << "the popover does not take the keyboard";
        EXPECT_EQ(QApplication::focusWidget(), field);
    };

    show();
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true);
    // The children of the application's accessible object are its windows, and the popover is
    // looked for among them by identity. If there is no such object the loop does not run, and the
    // check below fails instead of the test crashing.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    bool heard = false;
    for (int i = 0; application && i < application->childCount(); ++i)
        heard = heard || application->child(i)->object() == &popover;
    QAccessible::setActive(wasActive);
    EXPECT_TRUE(heard) << "the popover is not among the application's accessible windows";

    // Escape goes to the field that has the focus, as from a real keyboard, so the popover has to
    // catch a key aimed at its content.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &escape);
    EXPECT_FALSE(popover.isShown()) << "Escape";
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(testing_support::waitUntil([&] { return QApplication::activeWindow() == &window; })) << "the keyboard back in its window";

    show();
    // This press is sent to a widget of the other window and never to the popover, which has to
    // notice it all the same.
    press(elsewhere, QPoint(5, 5));
    EXPECT_FALSE(popover.isShown()) << "a click outside";
    EXPECT_EQ(closed, 2);

    // A click on its anchor closes it and is not taken as a click that
    // opens it again.
    show();
    // A button emits its click on release, and only if it took the press before. No click after
    // both events means that the press was kept from the anchor. Otherwise a handler that shows
    // the popover on a click would bring it straight back.
    press(anchor, QPoint(5, 5));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), anchor->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(anchor, &release);
    EXPECT_FALSE(popover.isShown()) << "a click on the anchor";
    EXPECT_EQ(anchorClicks, 0);
    EXPECT_EQ(closed, 3);

    show();
    press(field, QPoint(5, 5));
    EXPECT_TRUE(popover.isShown()) << "a click inside";
    // Nothing is pressed here: another window becoming active has to be enough to close the
    // popover.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !popover.isShown(); })) << "the keyboard gone to another window";
    EXPECT_EQ(closed, 4);
}

TEST(Accessibility, AWidgetGivenARoleIsHeardInIt) {
    QWidget window;
    auto* pane = new QWidget(&window);
    Accessibility::setRole(pane, QAccessible::Grouping);
    pane->setAccessibleName(QStringLiteral("Customer"));
    // A plain QWidget like the pane, but given no role. It shows that the role is kept for the one
    // widget and not for its class.
    auto* plain = new QWidget(&window);
    auto* field = new QLineEdit(&window);
    // Qt keeps these interfaces in a cache of its own and owns them, so the tests do not delete
    // them.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Customer"));
    EXPECT_NE(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::Grouping) << "the others keep theirs";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->role(), QAccessible::EditableText);
}

// A combo box is heard by the label of its form row, its choice as its
// value; its list opens by a press. (The toolkit names it by its choice.)
TEST(Accessibility, AComboBoxIsHeardByItsLabel) {
    QWidget window;
    auto* form = new QFormLayout(&window);
    auto* labelled = new QComboBox(&window);
    // Asked for before the combo box has a label: addRow() makes the label two statements later
    // and ties it to the box as its buddy. The name therefore has to be looked up when it is asked
    // for, not when this is called.
    Accessibility::nameByLabel(labelled);
    labelled->addItems({QStringLiteral("Red"), QStringLiteral("Blue")});
    form->addRow(QStringLiteral("Pointer color"), labelled);
    auto* plain = new QComboBox(&window);
    plain->addItem(QStringLiteral("Full"));
    form->addRow(QStringLiteral("Quality"), plain);
    window.show();
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(labelled);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->role(), QAccessible::ComboBox);
    EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Pointer color"));
    EXPECT_EQ(heard->text(QAccessible::Value), QStringLiteral("Red"));
    // Another choice must change the value that is heard and leave the name alone, through the
    // interface that was fetched before the change.
    labelled->setCurrentIndex(1);
    EXPECT_EQ(heard->text(QAccessible::Value), QStringLiteral("Blue"));
    EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Pointer color"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::ComboBox) << "the others keep the toolkit's";
    ASSERT_TRUE(heard->actionInterface());
    ASSERT_TRUE(heard->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    // Runs the action as a screen reader would, without mouse or keyboard. The list must be open
    // as soon as the call returns.
    heard->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(labelled->view()->isVisible()) << "the list opens";
    // Closes the list again, so that no popup is open while its window is destroyed.
    labelled->hidePopup();
}

// An icon-only button is heard by its tool tip, following it; a button with
// a text or a name of its own keeps what it has.
TEST(Accessibility, AnIconOnlyButtonIsHeardByItsToolTip) {
    // Takes no widget: it holds for the buttons made after it, none of which is named in a call.
    Accessibility::nameIconOnlyButtonsByTheirToolTips();
    QWidget window;
    auto* icon = new QToolButton(&window);
    icon->setIcon(platform::ui::icon(QStringLiteral("chevron.down")));
    icon->setToolTip(QStringLiteral("Take a Screenshot"));
    auto* rich = new QToolButton(&window);
    // A tool tip may be rich text. The name has to be its plain text, without the tags.
    rich->setToolTip(QStringLiteral("<b>Send</b> the clipboard"));
    auto* titled = new QToolButton(&window);
    titled->setText(QStringLiteral("Verify"));
    titled->setToolTip(QStringLiteral("Checks the identifier"));
    auto* named = new QToolButton(&window);
    named->setAccessibleName(QStringLiteral("Mask or Unmask"));
    named->setToolTip(QStringLiteral("Actions"));
    window.show();
    // Fetches the name anew at each call, so a check after a change sees what would be heard at
    // that moment.
    const auto heard = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    EXPECT_EQ(heard(icon), QStringLiteral("Take a Screenshot"));
    EXPECT_EQ(heard(rich), QStringLiteral("Send the clipboard"));
    EXPECT_EQ(heard(titled), QStringLiteral("Verify"));
    EXPECT_EQ(heard(named), QStringLiteral("Mask or Unmask"));
    // The name has to follow a later tool tip, so one copied when the button was shown would fail
    // here. The button with a name of its own must not follow, which is checked next.
    icon->setToolTip(QStringLiteral("Take Another Screenshot"));
    EXPECT_EQ(heard(icon), QStringLiteral("Take Another Screenshot"));
    named->setToolTip(QStringLiteral("Other actions"));
    EXPECT_EQ(heard(named), QStringLiteral("Mask or Unmask"));

    // A text of one sign is no name; a label shown beside a button names it
    // until a tool tip, given later, says more.
    auto* sign = new QToolButton(&window);
    sign->setText(QStringLiteral("+"));
    sign->setToolTip(QStringLiteral("New Session"));
    auto* labelled = new QToolButton(&window);
    Accessibility::setFallbackName(labelled, QStringLiteral("Pause"));
    // The window is already visible, and widgets added to it after that are not shown by
    // themselves.
    sign->show();
    labelled->show();
    EXPECT_EQ(heard(sign), QStringLiteral("New Session"));
    EXPECT_EQ(heard(labelled), QStringLiteral("Pause"));
    labelled->setToolTip(QStringLiteral("Pause or resume screen sharing"));
    EXPECT_EQ(heard(labelled), QStringLiteral("Pause or resume screen sharing"));
    // With the tool tip gone the fallback must be heard again, so it has to be kept beside the
    // tool tip's name and not be overwritten by it. The order is tool tip first, fallback second.
    labelled->setToolTip(QString());
    EXPECT_EQ(heard(labelled), QStringLiteral("Pause"));
}

// The save panel offers the kinds of file asked for, the first chosen, and
// adds its suffix to a name typed without one; Cancel answers once.
TEST(SavePanel, TheFileDialogOffersTheKindsAskedForAndAddsTheFirstsSuffix) {
    QWidget window;
    window.show();
    platform::ui::FileDialogSavePanel panel;
    // Collects each answer instead of keeping the last, so that a second one for the same Cancel
    // would be seen.
    std::vector<int> answers;
    // begin() returns while the dialog is still open and answers later through the callback, so
    // the test can look the dialog up and work on it.
    panel.begin({QStringLiteral("Screenshot"), QString(), &window, {QStringLiteral("PNG image (*.png)")}},
                [&](int response, const QString&) { answers.push_back(response); });
    // The dialog is found as a child of the window given to begin(). One without that parent would
    // give null here.
    QFileDialog* dialog = window.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PNG image (*.png)")});
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("PNG image (*.png)"));
    // Taken from the first kind's pattern: "*.png" gives "png", without the dot, so a typed
    // "Screenshot" would be saved as "Screenshot.png".
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->reject();
    EXPECT_EQ(answers, std::vector<int>{platform::ui::SavePanelCancel});
}

// Text is made to stand out 4.5:1 on what lies under it, as close to the
// colour asked for as that allows; the style makes the desktop palette's
// placeholders, selections and links legible where they stand.
TEST(Legibility, TextStandsOutAtFourAndAHalfToOneAndKeepsAColourThatDoes) {
    using platform::ui::contrastRatio;
    using platform::ui::legibleOn;
    // The highest ratio there is. With relative luminances of 1 and 0 it comes to (1 + 0.05) / (0
    // + 0.05) = 21.
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 0.01);
    EXPECT_EQ(legibleOn(Qt::white, QColor(Qt::black)), QColor(Qt::black)) << "a colour that stands out stays";
    // Each pair falls short of 4.5 as it stands, so a colour passed through unchanged would fail:
    // the ratios are about 2.6, 4.0 and 2.0. Between them they need the text made darker on a
    // light ground and lighter on a dark one.
    const struct {
        QColor background;
        QColor preferred;
    } cases[] = {
        {QColor(0x64, 0xa9, 0xd4), Qt::white},           // white on a light selection
        {Qt::white, QColor(0x7f, 0x7f, 0x7f)},           // a grey placeholder
        {QColor(0x20, 0x23, 0x26), QColor(0x50, 0x50, 0x50)},  // dim text on a dark window
    };
    for (const auto& each : cases) {
        const QColor chosen = legibleOn(each.background, each.preferred);
        EXPECT_GE(contrastRatio(chosen, each.background), 4.5) << each.preferred.name().toStdString() << " on " << each.background.name().toStdString();
    }
    // Puts the application's style in place, whose polish() does the correcting below. It has to
    // come before the first palette is polished.
    platform::ui::underlineMnemonicsWhileAltIsHeld();
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    // Half-transparent black on white is seen as a mid grey with a ratio of about 4.0, just too
    // little. The style has to reckon with the colour as it is seen, since black taken without its
    // transparency would pass at 21.
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));  // the text's colour, half transparent
    QApplication::style()->polish(palette);
    EXPECT_GE(contrastRatio(palette.color(QPalette::Active, QPalette::PlaceholderText), Qt::white), 4.5);

    // A dark desktop theme: white on its light-blue selection, and the
    // toolkit's dark-blue link left on its dark window.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(32, 35, 38));
    dark.setColor(QPalette::Base, QColor(20, 22, 24));
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    dark.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    dark.setColor(QPalette::Link, QColor(0, 0, 255));
    // polish() rewrites the palette it is given. Before it, the white has a ratio of about 2.4 on
    // the selection, and the blue link about 2.1 on the field and 1.8 on the window.
    QApplication::style()->polish(dark);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_GE(contrastRatio(dark.color(group, QPalette::HighlightedText), dark.color(group, QPalette::Highlight)), 4.5) << "selection";
        // There is one link colour for both grounds, so it has to be legible on the field's and on
        // the window's at once.
        EXPECT_GE(contrastRatio(dark.color(group, QPalette::Link), dark.color(group, QPalette::Base)), 4.5) << "link on a field";
        EXPECT_GE(contrastRatio(dark.color(group, QPalette::Link), dark.color(group, QPalette::Window)), 4.5) << "link on a window";
    }
}

// A message popover (a field's error) beside a field on one page of two.
TEST(Popover, AMessageNeverStandsAgainstAnAnchorOutOfSight_AndEscapeInItsWindowClosesIt) {
    QWidget window;
    window.resize(400, 300);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 0, 400, 300);
    auto* field = new QLineEdit(page);
    field->setGeometry(20, 20, 200, 24);
    // A shortcut of the window that Escape would otherwise trigger.
    int windowShortcuts = 0;
    auto* cancel = new QAction(&window);
    cancel->setShortcut(Qt::Key_Escape);
    QObject::connect(cancel, &QAction::triggered, [&windowShortcuts] { ++windowShortcuts; });
    window.addAction(cancel);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // This popover leaves the keyboard where it is. The field keeps the focus while the message
    // shows, so Escape arrives at the field and not at the popover.
    Popover popover(nullptr, Popover::Keyboard::Leaves);
    popover.setContentWidget(new QLabel(QStringLiteral("Enter the customer's identifier")));
    int closed = 0;
    popover.onClosed = [&closed] { ++closed; };

    // Plays the two steps Qt takes for a key. A ShortcutOverride goes to the focused widget first;
    // if it is accepted, the key comes as an ordinary press, else the window's shortcuts may have
    // it. Returns false when nobody claimed the key, and sends no press then.
    const auto escape = [&] {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
        // The event starts out as not accepted, so that finding it accepted afterwards means
        // somebody claimed it.
        override.ignore();
        QApplication::sendEvent(field, &override);
        if (!override.isAccepted())
            return false;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(field, &key);
        return true;
    };
    popover.showRelativeTo(field, Popover::Edge::Bottom);
    ASSERT_TRUE(popover.isShown());
    EXPECT_TRUE(escape()) << "Escape went past the message to the window";
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(windowShortcuts, 0);
    EXPECT_EQ(closed, 1);
    // With no message, Escape is the window's again.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    override.ignore();
    QApplication::sendEvent(field, &override);
    EXPECT_FALSE(override.isAccepted());

    // The page gives way to another: the message goes with it, and none comes
    // for a field out of sight.
    popover.showRelativeTo(field, Popover::Edge::Bottom);
    ASSERT_TRUE(popover.isShown());
    // The page is hidden, not the field. The popover has to notice that its anchor went out of
    // sight with a parent, and to close before hide() returns, as the next check does not wait.
    page->hide();
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(closed, 2);
    popover.showRelativeTo(field, Popover::Edge::Bottom);
    EXPECT_FALSE(popover.isShown());
    page->show();
    popover.showRelativeTo(field, Popover::Edge::Bottom);
    EXPECT_TRUE(popover.isShown());
    // The counter is declared after the popover and so is destroyed before it. Closing here lets
    // onClosed run while the counter it refers to still exists.
    popover.closePopover();
}

TEST(SegmentedControl, SelectsByTrackingModeAndReportsEachClick) {
    SegmentedControl control;
    control.setSegmentCount(3);
    std::vector<int> actions;
    // The callback gets the segment's index and not its tag, as the small numbers compared below
    // show.
    control.onAction = [&actions](int segment) { actions.push_back(segment); };
    for (int segment = 0; segment < 3; ++segment) {
        control.setLabel(QStringLiteral("S%1").arg(segment), segment);
        control.setTag(100 + segment, segment);
    }
    // A tag is looked up to give an index: 100 + 2 belongs to segment 2, while 7 is no segment's
    // tag and gives -1.
    EXPECT_EQ(control.segmentWithTag(102), 2);
    EXPECT_EQ(control.segmentWithTag(7), -1);
    EXPECT_EQ(control.button(1)->objectName(), QStringLiteral("segment1"));

    control.button(1)->click();
    control.button(2)->click();
    EXPECT_EQ(control.selectedSegment(), 2);
    EXPECT_FALSE(control.isSelected(1)) << "one at a time";
    // Even where one segment is chosen at a time, the choice can be taken back by code, leaving
    // none and -1. Such a change is not reported: the list of actions below has no entry for it.
    control.setSelected(false, 2);
    EXPECT_EQ(control.selectedSegment(), -1);

    control.setTrackingMode(SegmentedControl::TrackingMode::SelectAny);
    control.button(0)->click();
    control.button(2)->click();
    EXPECT_TRUE(control.isSelected(0) && control.isSelected(2));

    // Changing to this mode drops the two chosen segments. A click in it is reported but leaves
    // nothing chosen.
    control.setTrackingMode(SegmentedControl::TrackingMode::Momentary);
    EXPECT_EQ(control.selectedSegment(), -1);
    control.button(1)->click();
    EXPECT_EQ(control.selectedSegment(), -1);
    // The clicks in order: 1 and 2 in the first mode, 0 and 2 with several allowed, then 1 in the
    // momentary mode.
    EXPECT_EQ(actions, (std::vector<int>{1, 2, 0, 2, 1}));

    control.setSegmentEnabled(false, 1);
    control.button(1)->click();
    EXPECT_EQ(actions.size(), 5u) << "a disabled segment does nothing";
}

// A person reaches every segment with Tab, chooses one with Space, and hears
// the control as a group of what it chooses.
TEST(SegmentedControl, TabReachesEverySegmentAndTheControlIsAGroup) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* control = new SegmentedControl(&window);
    control->setAccessibleName(QStringLiteral("Tessera or Outpost"));
    control->setSegmentCount(2);
    control->setLabel(QStringLiteral("Tessera"), 0);
    control->setLabel(QStringLiteral("Outpost"), 1);
    control->setSelected(true, 0);
    std::vector<int> actions;
    control->onAction = [&actions](int segment) { actions.push_back(segment); };
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(control);
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(testing_support::waitUntil([&] { return QApplication::focusWidget() == field; }));
    // Sends a key down and up to whichever widget has the focus, asked anew for each half. Tab
    // moves the focus on the way down, so its release goes to the next widget, as it does from a
    // keyboard.
    const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(QApplication::focusWidget(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(QApplication::focusWidget(), &up);
    };
    QStringList reached;
    // Three steps for two segments: the last one has to leave the control and come round to the
    // field, so the control does not hold the focus.
    for (int tab = 0; tab < 3; ++tab) {
        press(Qt::Key_Tab);
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        reached << (button ? button->text() : QApplication::focusWidget() == field ? QStringLiteral("field") : QStringLiteral("?"));
    }
    EXPECT_EQ(reached, (QStringList{"Tessera", "Outpost", "field"}));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), control->button(1));
    // Left and Right go along the row, and stop at its ends.
    press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), control->button(0));
    press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), control->button(0));
    press(Qt::Key_Right);
    ASSERT_EQ(QApplication::focusWidget(), control->button(1));
    press(Qt::Key_Space);
    EXPECT_EQ(control->selectedSegment(), 1);
    // One action, from Space. Tab and the arrow keys moved the focus over the segments without
    // choosing or reporting anything.
    EXPECT_EQ(actions, std::vector<int>{1});

    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(control);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->role(), QAccessible::Grouping);
    EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Tessera or Outpost"));
}

// A segment is heard as what it does in its control's mode: one of several
// choices, one of several switches, or a button pressed for an action.
TEST(SegmentedControl, ASegmentIsHeardInTheRoleOfItsMode) {
    SegmentedControl control;
    control.setSegmentCount(2);
    control.setLabel(QStringLiteral("Tessera"), 0);
    control.setLabel(QStringLiteral("Outpost"), 1);
    control.setSelected(true, 0);
    QMenu menu;
    struct Case {
        SegmentedControl::TrackingMode mode;
        QAccessible::Role role;
    };
    // The first mode comes again at the end, so a role that stayed behind from a mode in between
    // would be found. It also leaves the control choosing one at a time, which the checks after
    // the loop rely on.
    for (const Case& each : {Case{SegmentedControl::TrackingMode::SelectOne, QAccessible::RadioButton},
                             Case{SegmentedControl::TrackingMode::SelectAny, QAccessible::CheckBox},
                             Case{SegmentedControl::TrackingMode::Momentary, QAccessible::PushButton},
                             Case{SegmentedControl::TrackingMode::SelectOne, QAccessible::RadioButton}}) {
        SCOPED_TRACE(int(each.mode));
        control.setTrackingMode(each.mode);
        QAccessibleInterface* first = QAccessible::queryAccessibleInterface(control.button(0));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->role(), each.role);
        EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Tessera"));
        // A segment pressed for an action has no state to hear, so it must not be announced as one
        // that can be checked.
        EXPECT_EQ(bool(first->state().checkable), each.role != QAccessible::PushButton);
    }
    // Chosen or not, and chosen by assistive technology's press.
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(control.button(1));
    ASSERT_TRUE(second && second->actionInterface());
    EXPECT_FALSE(second->state().checked);
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(second->state().checked);
    EXPECT_EQ(control.selectedSegment(), 1);
    // A segment that opens a menu is heard as one.
    control.setMenu(&menu, 1);
    // Asked through the interface fetched before the menu was set, so the role has to be worked
    // out at each question and not fixed when the interface is made.
    EXPECT_EQ(second->role(), QAccessible::ButtonMenu);
}

// The chosen segment stands out of the others at 3:1 at least, in the
// desktop's light palette and in a dark one, and its label can be read on it.
TEST(SegmentedControl, TheChosenSegmentStandsOutAtThreeToOne) {
    using platform::ui::contrastRatio;
    platform::ui::underlineMnemonicsWhileAltIsHeld();  // the application's style
    // The palettes are taken by value because polish() rewrites them, and the window must get the
    // corrected colours.
    for (QPalette palette : {QApplication::style()->standardPalette(), testing_support::darkPalette()}) {
        QApplication::style()->polish(palette);
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        QWidget window;
        window.setPalette(palette);
        auto* control = new SegmentedControl(&window);
        control->setSegmentCount(2);
        control->setLabel(QStringLiteral("Tessera"), 0);
        control->setLabel(QStringLiteral("Outpost"), 1);
        control->setSelected(true, 0);
        // No layout manages the control here, so it has to take its proper size itself before its
        // buttons are pictured.
        control->adjustSize();
        window.show();
        const QImage chosen = control->button(0)->grab().toImage();
        const QImage other = control->button(1)->grab().toImage();
        // Beside the label, inside the frame.
        const QPoint at(4, chosen.height() / 2);
        // The chosen segment's fill. The same point in the other picture gives the fill it has to
        // stand out from.
        const QColor on = chosen.pixelColor(at);
        EXPECT_GE(contrastRatio(on, other.pixelColor(at)), 3.0) << on.name().toStdString() << " beside " << other.pixelColor(at).name().toStdString();
        // The label's darkest or lightest pixel against the segment.
        double label = 1;
        // Looks along the middle row for the pixel that differs most from the fill. The edges of
        // letters are blended with the ground and differ less, so the strongest pixel stands for
        // the label's own colour.
        for (int x = 0; x < chosen.width(); ++x)
            label = std::max(label, contrastRatio(chosen.pixelColor(x, chosen.height() / 2), on));
        EXPECT_GE(label, 4.5) << "the chosen label";
    }
    SegmentedControl control;
    control.setSegmentCount(2);
    control.setLabel(QStringLiteral("Tessera"), 0);
    control.setLabel(QStringLiteral("Outpost"), 1);
    control.setSelected(true, 0);
    EXPECT_TRUE(testing_support::saveScreenshot(&control, QStringLiteral("segmented-control/chosen")));
}

// A button that has the keyboard, a push button or a flat tool button, looks
// other than it does without it by 3:1 somewhere, and a radio button that is
// not chosen stands out of what it stands on by 3:1, in the light palette and
// in a dark one.
TEST(Focus, TheFocusedButtonAndTheRadioNotChosenStandOutAtThreeToOne) {
    using platform::ui::contrastRatio;
    platform::ui::underlineMnemonicsWhileAltIsHeld();  // the application's style
    // The strongest change between two pictures of one widget.
    const auto strongest = [](const QImage& one, const QImage& other) {
        // Starts at 1, the ratio of two equal colours, so two identical pictures give 1. The loops
        // stop at the smaller of the two sizes, so no pixel is read outside a picture.
        double most = 1;
        for (int y = 0; y < std::min(one.height(), other.height()); ++y)
            for (int x = 0; x < std::min(one.width(), other.width()); ++x)
                most = std::max(most, contrastRatio(one.pixelColor(x, y), other.pixelColor(x, y)));
        return most;
    };
    for (QPalette palette : {QApplication::style()->standardPalette(), testing_support::darkPalette()}) {
        QApplication::style()->polish(palette);
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        QWidget window;
        window.setPalette(palette);
        auto* column = new QVBoxLayout(&window);
        auto* other = new QLineEdit(&window);
        auto* push = new QPushButton(QStringLiteral("Connect"), &window);
        auto* flat = new QToolButton(&window);
        // Drawn without a frame while at rest, so the focus cannot rely on a frame that is already
        // there.
        flat->setAutoRaise(true);
        flat->setIcon(platform::ui::icon(QStringLiteral("sidebar.left")));
        flat->setFocusPolicy(Qt::TabFocus);
        auto* radio = new QRadioButton(&window);
        for (QWidget* each : {static_cast<QWidget*>(other), static_cast<QWidget*>(push), static_cast<QWidget*>(flat),
                              static_cast<QWidget*>(radio)})
            column->addWidget(each);
        window.show();
        window.activateWindow();
        // Focus is held and drawn in the active window, so without this wait the pictures could
        // show the button at rest both times.
        ASSERT_TRUE(testing_support::waitUntil([&] { return window.isActiveWindow(); }));
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(push), static_cast<QAbstractButton*>(flat)}) {
            SCOPED_TRACE(button->metaObject()->className());
            // The focus goes elsewhere first, so the picture taken next shows the button without
            // it. The Tab reason marks the move as made by keyboard, which a style may draw
            // differently from one made by mouse.
            other->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(testing_support::waitUntil([&] { return other->hasFocus(); }));
            const QImage without = button->grab().toImage();
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(testing_support::waitUntil([&] { return button->hasFocus(); }));
            EXPECT_GE(strongest(without, button->grab().toImage()), 3.0);
        }
        // The indicator's outline against the window around it.
        QStyleOptionButton option;
        // Fills the option from the radio button, so that the style gives the indicator's place in
        // the button's own coordinates, the same as those of the picture.
        option.initFrom(radio);
        const QRect indicator = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
        const QImage picture = radio->grab().toImage();
        double outline = 1;
        // Runs up to and including bottom() and right(), which for a QRect are the last row and
        // column inside it.
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                outline = std::max(outline, contrastRatio(picture.pixelColor(x, y), palette.color(QPalette::Window)));
        EXPECT_GE(outline, 3.0) << "the radio button not chosen";
    }
}

TEST(SegmentedControl, ASegmentWithAMenuOpensItInsteadOfSelecting) {
    QWidget window;
    SegmentedControl control(&window);
    control.setSegmentCount(2);
    QMenu menu;
    menu.addAction(QStringLiteral("Display 1"));
    control.setMenu(&menu, 1);
    EXPECT_EQ(control.menu(1), &menu);
    window.show();
    int actions = 0;
    control.onAction = [&actions](int) { ++actions; };
    bool shown = false;
    // Set up before the press because the open menu holds the press in an event loop of its own.
    // The timer fires in that loop, notes that the menu shows and closes it, and only then does
    // press() return.
    QTimer::singleShot(0, &menu, [&] {
        shown = menu.isVisible();
        menu.close();
    });
    press(control.button(1), QPoint(2, 2));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(control.isSelected(1));
    EXPECT_EQ(actions, 0);
}

} // namespace

namespace {

// A window that asks its own question before it closes, as the advisor
// window does: it refuses every close.
class QuestioningWindow : public QWidget {
protected:
    // Ignoring the event is how a Qt window declines to close, so close() on it always fails.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// A window that does its work as it closes, as the preferences window does.
class ClosingWindow : public QWidget {
public:
    bool closed = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        closed = true;
        event->accept();
    }
};

} // namespace

namespace {

// A decided quit, with the window that is open, ends the event loop; should
// the end not come, the loop ends by itself after a while and says so.
void quitWith(QWidget& window) {
    window.show();
    platform::Application::setShouldTerminateHandler([] { return platform::Application::TerminateReply::Now; });
    // Put off until the event loop runs, since a quit can end only a loop that has started.
    QTimer::singleShot(0, [] { platform::Application::terminate(); });
    bool endedByItself = false;
    QTimer::singleShot(20000, [&] {
        endedByItself = true;
        // Leaves with 1, where the decided quit is expected to give 0, so a loop ended by this
        // timer cannot pass for a proper end.
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(endedByItself);
    // The handler is the application's and not this call's, so it is taken away for the tests that
    // follow.
    platform::Application::setShouldTerminateHandler(nullptr);
}

} // namespace

TEST(ApplicationEnd, ADecidedQuitEndsTheEventLoopThoughAWindowRefusesToClose) {
    // The quit was already decided by the handler's Now, so this window's refusal must not hold it
    // up.
    QuestioningWindow window;
    quitWith(window);
}

TEST(ApplicationEnd, ADecidedQuitGivesAWindowThatMayCloseItsClose) {
    ClosingWindow window;
    quitWith(window);
    // Ending the loop is not enough: the window has to get its close event first, or the work it
    // does on closing would be lost.
    EXPECT_TRUE(window.closed) << "it did its closing work";
}

namespace {

// Each text gets a letter of its own in its menu: the first free one that
// begins a word, else any free one; a text's own mark and ampersand stay.
TEST(Mnemonics, EachTextTakesAFreeLetterAndKeepsItsOwnMark) {
    // In the second case "New Window" takes N, "New Session" has to go on to its next word and
    // takes S, and "Network" has no other word and takes its e. "E&xit" keeps x, so E is free for
    // "Export". Letters count without regard to case: once "A" has its letter, "a" stays without a
    // mark. A single ampersand that marks nothing is doubled, so that it shows as a sign.
    const struct {
        QStringList texts;
        QStringList expected;
    } cases[] = {
        {{"File", "Edit", "View", "Session", "Help"}, {"&File", "&Edit", "&View", "&Session", "&Help"}},
        {{"New Window", "New Session", "Network"}, {"&New Window", "New &Session", "N&etwork"}},
        {{"E&xit", "Export"}, {"E&xit", "&Export"}},
        {{"Terms & Conditions"}, {"&Terms && Conditions"}},
        {{"A", "a"}, {"&A", "a"}},
        {{"A", "a & a"}, {"&A", "a && a"}},
    };
    for (const auto& each : cases) {
        QList<QAction*> actions;
        // Owns the actions and deletes them at the end of each case.
        QObject owner;
        for (const QString& text : each.texts)
            actions << new QAction(text, &owner);
        // The second pass has to leave the texts as the first made them. It must take the marks
        // for the texts' own, and must not double an ampersand that is doubled already.
        platform::ui::assignMnemonics(actions);
        // As each opening of a menu does again.
        platform::ui::assignMnemonics(actions);
        QStringList texts;
        for (QAction* action : actions)
            texts << action->text();
        EXPECT_EQ(texts, each.expected) << each.texts.join(u',').toStdString();
    }
    // The way back to the text as it is read: the mark goes and the doubled ampersand becomes one.
    EXPECT_EQ(platform::ui::withoutMnemonic(QStringLiteral("&Terms && Conditions")), QStringLiteral("Terms & Conditions"));
}

// The letters show while Alt is held, and only then.
TEST(Mnemonics, TheLettersAreUnderlinedWhileAltIsHeld) {
    platform::ui::underlineMnemonicsWhileAltIsHeld();
    QMenuBar bar;
    bar.addMenu(QStringLiteral("&File"));
    EXPECT_EQ(bar.style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, &bar), 0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    EXPECT_EQ(bar.style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, &bar), 1);
    // The modifiers are those held just before the event, so the release still carries Alt while
    // the press did not. The style therefore cannot go by the modifiers alone.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(&bar, &release);
    EXPECT_EQ(bar.style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, &bar), 0);
}

// Return presses the focused button, push or tool, inside a dialog and out
// of it, once however long it is held, and not with Ctrl or Shift; a tool
// button with a menu opens it.
TEST(ReturnKey, PressesTheFocusedButtonOnceEverywhere) {
    // Sends Return down and up to a widget. The last argument marks the pair as repeats of a key
    // that is being held.
    const auto returnOn = [](QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool held = false) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, modifiers, QString(u'\r'), held);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, modifiers, QString(u'\r'), held);
        QApplication::sendEvent(widget, &up);
    };
    QWidget window;
    QDialog dialog;
    auto* windowLayout = new QVBoxLayout(&window);
    auto* dialogLayout = new QVBoxLayout(&dialog);
    QAbstractButton* buttons[] = {new QPushButton(QStringLiteral("Unmask"), &window), new QToolButton(&window),
                                  new QPushButton(QStringLiteral("Cancel"), &dialog), new QToolButton(&dialog)};
    auto* defaultOfDialog = new QPushButton(QStringLiteral("End"), &dialog);
    // A dialog gives Return to its default button when the focused widget leaves it unhandled.
    // This button's own count shows whether a Return was passed on like that.
    defaultOfDialog->setDefault(true);
    int pressedDefault = 0;
    QObject::connect(defaultOfDialog, &QPushButton::clicked, [&] { ++pressedDefault; });
    std::map<QAbstractButton*, int> pressed;
    for (QAbstractButton* button : buttons) {
        button->setText(button->text().isEmpty() ? QStringLiteral("Tool") : button->text());
        (button->window() == &window ? windowLayout : dialogLayout)->addWidget(button);
        QObject::connect(button, &QAbstractButton::clicked, [&pressed, button] { ++pressed[button]; });
    }
    dialogLayout->addWidget(defaultOfDialog);
    window.show();
    dialog.show();
    for (QAbstractButton* button : buttons) {
        SCOPED_TRACE(button->metaObject()->className() + std::string(" in a ") + button->window()->metaObject()->className());
        // The window and the dialog are open at once and only one can be active, so each button's
        // own window is brought forward before the button can have the focus.
        button->activateWindow();
        button->setFocus();
        ASSERT_TRUE(testing_support::waitUntil([&] { return button->hasFocus(); }));
        // Four tries, of which just the third may count: with Shift, with Ctrl, plain, and as a
        // repeat of a held key.
        returnOn(button, Qt::ShiftModifier);
        returnOn(button, Qt::ControlModifier);
        returnOn(button);
        returnOn(button, Qt::NoModifier, true);
        EXPECT_TRUE(testing_support::waitUntil([&] { return pressed[button] > 0; })) << "Return pressed nothing";
        // Lets a press that is still queued arrive, so that a second one would be counted before
        // the check for exactly one.
        QApplication::processEvents();
        EXPECT_EQ(pressed[button], 1);
    }
    EXPECT_EQ(pressedDefault, 0) << "the dialog's default was pressed with the focused button";

    auto* withMenu = new QToolButton(&window);
    withMenu->setText(QStringLiteral("Pointer"));
    withMenu->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(withMenu);
    menu->addAction(QStringLiteral("Arrow"));
    withMenu->setMenu(menu);
    windowLayout->addWidget(withMenu);
    withMenu->show();
    window.activateWindow();
    withMenu->setFocus();
    ASSERT_TRUE(testing_support::waitUntil([&] { return withMenu->hasFocus(); }));
    bool opened = false;
    QObject::connect(menu, &QMenu::aboutToShow, [&] {
        opened = true;
        // The menu is not yet visible when it announces itself, so closing it is put off until it
        // shows. Left open, it would hold the test.
        QTimer::singleShot(0, menu, [menu] { menu->close(); });
    });
    returnOn(withMenu);
    EXPECT_TRUE(testing_support::waitUntil([&] { return opened; })) << "Return on a button with a menu opens it";
}

// Return in a field presses the default button of the part of the window
// the field is in (or the button marked to be pressed so), not another
// part's, nor one hidden or disabled.
TEST(ReturnKey, InAFieldPressesTheNearestDefaultButton) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    struct Part {
        QWidget* panel;
        QLineEdit* field;
        QPushButton* connect;
        int pressed = 0;
    };
    // The click handlers refer to the elements, which an array of fixed size keeps in place.
    Part parts[3];
    for (Part& part : parts) {
        part.panel = new QWidget(&window);
        auto* inside = new QVBoxLayout(part.panel);
        part.field = new QLineEdit(part.panel);
        part.connect = new QPushButton(QStringLiteral("Connect"), part.panel);
        // The first part's button is pressed as a default without its look.
        if (&part == &parts[0])
            platform::ui::pressOnReturnAround(part.connect);
        else
            part.connect->setDefault(true);
        inside->addWidget(part.field);
        inside->addWidget(part.connect);
        layout->addWidget(part.panel);
        QObject::connect(part.connect, &QPushButton::clicked, [&part] { ++part.pressed; });
    }
    // The third part's default is disabled, so its field presses nothing.
    parts[2].connect->setEnabled(false);
    window.show();
    window.activateWindow();
    // Gives the field the focus and sends the press alone, so the default button has to answer to
    // the key going down.
    const auto returnIn = [](QLineEdit* field) {
        field->setFocus();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(u'\r'));
        QApplication::sendEvent(field, &down);
    };
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.isActiveWindow(); }));
    // The first part also has a button that answers to Return, and it comes earlier in the window.
    // The one in the field's own part has to win.
    returnIn(parts[1].field);
    EXPECT_TRUE(testing_support::waitUntil([&] { return parts[1].pressed == 1; }));
    // With its own part's button hidden, the same field must reach the first part's button, which
    // was marked for Return without being a default.
    parts[1].connect->hide();
    returnIn(parts[1].field);
    EXPECT_TRUE(testing_support::waitUntil([&] { return parts[0].pressed == 1; })) << "a hidden default is passed by";
    QApplication::processEvents();
    EXPECT_EQ(parts[1].pressed, 1);
    returnIn(parts[2].field);
    QApplication::processEvents();
    // The two presses are the second part's from the start and the first part's after the hiding.
    // The third field's Return must add none, neither on its own disabled button nor on the first
    // part's.
    EXPECT_EQ(parts[0].pressed + parts[1].pressed + parts[2].pressed, 2) << "the disabled default of the field's part, or another";
}

} // namespace
