// The session views' helpers: the utilities of QuarkUtil and the text
// extensions, image trimming, tinting and rotation, the clickable link field
// and the keyboard navigation of radio groups.

#include "app/channels/tests/ChannelTestSupport.h"

#include "app/foundation/QuarkUtil.h"
#include "app/foundation/StringExtension.h"
#include "app/signin/TSUserSession.h"
#include "app/views/AdvisorFeedbackVC.h"
#include "app/views/AppKitExtensions.h"
#include "app/views/DeviceInviteSummary.h"
#include "app/views/KeyboardAwareGroupManager.h"
#include "app/views/KeyboardAwareGroupView.h"
#include "app/views/SessionErrorPanel.h"
#include "app/views/SessionRecoveryAttempter.h"
#include "app/views/SessionViewControls.h"
#include "app/views/TSClickableTextField.h"
#include "platform/Value.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Legibility.h"
#include "testing/RecordingLogger.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The expected sentences are the real interface texts, so those are copied into place first. A
// fatal failure inside a helper only leaves the helper, so the macro around the call is needed to
// end the set-up as well.
class QuarkUtilTest : public channels_testing::ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(copyInterfaceTexts());
    }
};

TEST_F(QuarkUtilTest, DeviceCountsAndTheAdvisorsAddress) {
    // The number goes into the sentence unchanged: there is no singular form, and -1 is not raised
    // to 0.
    const std::pair<qint64, const char*> counts[] = {{0, "Devices available: 0"}, {1, "Devices available: 1"},
                                                     {2, "Devices available: 2"}, {-1, "Devices available: -1"}};
    for (const auto& [count, text] : counts)
        EXPECT_EQ(tessera::QuarkUtil::getDeviceCountString(count), QString::fromUtf8(text)) << count;

    // Three stages: no profile at all, an address that is a number, and a proper one. The first
    // two both give an empty string, so callers need not handle a missing value separately.
    EXPECT_EQ(tessera::QuarkUtil::getTesseraEmailId(), QStringLiteral(""));
    tessera::TSUserSession::currentSession()->setInfoValue("tesseraProfile", QVariantMap{{"tesseraEmailId", platform::number(qint64(3))}});
    EXPECT_EQ(tessera::QuarkUtil::getTesseraEmailId(), QStringLiteral(""));
    tessera::TSUserSession::currentSession()->setInfoValue("tesseraProfile", QVariantMap{{"tesseraEmailId", "ann@corvana.example"}});
    EXPECT_EQ(tessera::QuarkUtil::getTesseraEmailId(), QStringLiteral("ann@corvana.example"));
    const QStringList logged = loggedMessages();
    EXPECT_TRUE(logged.contains("getTesseraEmailId()advisorProfile[tesseraEmailId] not found"));
    EXPECT_TRUE(logged.contains("getTesseraEmailId()tesseraEmailId ann@corvana.example found"));

    // A name of the wrong type is treated as absent and is not turned into "5".
    EXPECT_EQ(tessera::QuarkUtil::getProductNameFromResponse(QVariantMap{{"returnParams", QVariantMap{{"productMarketName", platform::number(qint64(5))}}}}),
              QStringLiteral("Unavailable"));
}

TEST_F(QuarkUtilTest, TheDeviceInviteSummary) {
    struct Invitation {
        qint64 total;
        qint64 received;
        const char* localization;
        const char* text;
    };
    // More received than invited, or a negative total, gives no sentence. The texts stay English
    // here whatever the language code is, so for ja and zh-Hans only the order of the numbers
    // changes: the total, 5, is put in first.
    const Invitation invitations[] = {
        {3, 4, "en", ""},
        {-1, 2, "en", ""},
        {3, 0, "en", "No device could be validated."},
        {5, 2, "en", "2 of 5 devices received the invitation"},
        {5, 2, "ja", "5 of 2 devices received the invitation"},
        {5, 2, "zh-Hans", "5 of 2 devices received the invitation"},
    };
    for (const Invitation& i : invitations)
        EXPECT_EQ(tessera::deviceReceivedInvitationMessage(i.total, i.received, QString::fromLatin1(i.localization)),
                  QString::fromLatin1(i.text))
            << i.total << "/" << i.received << " " << i.localization;

    // The flag chooses between handhelds and Macs, and none, one and several have a text each. The
    // carriage return divides the heading from the explanation.
    EXPECT_EQ(tessera::deviceCountMessage(0, true), QStringLiteral("No iPhone or iPad found \r The customer has no device signed in."));
    EXPECT_EQ(tessera::deviceCountMessage(0, false), QStringLiteral("No Mac found \r The customer has no device signed in."));
    EXPECT_EQ(tessera::deviceCountMessage(1, false), QStringLiteral("1 Mac found"));
    EXPECT_EQ(tessera::deviceCountMessage(4, true), QStringLiteral("4 iPhones or iPads found"));

    // The Wi-Fi example: the unreachable line, then the Wi-Fi line.
    const tessera::DeviceSummary wifi = tessera::deviceSummary(5, 1, QVariantMap{{"Ignore_NoWiFi", 2}}, QStringLiteral("en"));
    EXPECT_EQ(wifi.finalDeviceStatus, QStringLiteral("\n  Unreachable: 2\n  Not on Wi-Fi: 2"));
    EXPECT_FALSE(wifi.deviceValidation);
    EXPECT_EQ(tessera::deviceSummary(3, 3, std::nullopt, QStringLiteral("en")).finalDeviceStatus, QStringLiteral(""));
    EXPECT_EQ(tessera::deviceSummary(3, 1, std::nullopt, QStringLiteral("en")).finalDeviceStatus,
              QStringLiteral("\n  Unreachable: 2"));
    // Without unreachable devices the first reason stands alone.
    const tessera::DeviceSummary reasons = tessera::deviceSummary(
        4, 0, QVariantMap{{"InviteIgnored", 1}, {"Ignore_PendingInvite", 3}, {"InviteAccepted", 1}, {"TCAccepted", 1}}, QStringLiteral("en"));
    // The two ignored kinds carry their counts, the two accepted ones do not. The map iterates its
    // keys in sorted order, which would put the pending ones first, so the order of the lines is
    // the function's own.
    EXPECT_EQ(reasons.finalDeviceStatus,
              QStringLiteral("Invitations ignored: 1\n  Invitations pending: 3\n  Invitation accepted\n  Terms accepted"));
    EXPECT_TRUE(reasons.termsAccepted);
    // Devices already in a session lower the received count.
    const tessera::DeviceSummary busy =
        tessera::deviceSummary(4, 3, QVariantMap{{"Ignore_AlreadyInSession", 1}}, QStringLiteral("en"));
    // One of the three that received it is already in a session, so 3 - 1 = 2 is what the title
    // and the sentence use.
    EXPECT_EQ(busy.receivedForTitle, 2);
    EXPECT_EQ(busy.deviceValidation, QStringLiteral("2 of 4 devices received the invitation"));
    // Here 1 - 3 would be negative, so the count stops at 0.
    EXPECT_EQ(tessera::deviceSummary(4, 1, QVariantMap{{"Ignore_AlreadyInSession", 3}}, QStringLiteral("en")).receivedForTitle, 0);

    // An empty middle part is left out together with its separator, so no blank line appears.
    EXPECT_EQ(tessera::deviceSummaryText("a", "", "c"), QStringLiteral("a\rc"));
    EXPECT_EQ(tessera::deviceSummaryText("a", "b", "c"), QStringLiteral("a\rb\rc"));
}

TEST(StringExtension, MaskingEdgeCases) {
    // With an at sign, the part before the first one keeps its first letter and the rest becomes
    // x: "ann@b@c" gives "axx@b@c". A part of one letter, or none, stays as it is. Without an at
    // sign the masking starts at the front, so "123" becomes "x23", while "12" is too short to be
    // masked.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"@corvana.example", "@corvana.example"}, {"a@corvana.example", "a@corvana.example"},
        {"ab@corvana.example", "ax@corvana.example"}, {"ann@b@c", "axx@b@c"}, {"12", "12"}, {"123", "x23"},
    };
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(tessera::QuarkUtil::maskCustomerCorvanaIDWithCustomerID(QString::fromUtf8(text)), QString::fromUtf8(masked)) << text;
}

TEST(StringExtension, VersionsCompareNumerically) {
    struct Case {
        const char* left;
        std::optional<QString> right;
        int result;
    };
    // Parts are compared as numbers, so 1.2 is below 1.10. A part that is absent counts as 0, and
    // so does one that is no whole number or is too large: "1.5a" equals 1.0, not 1.5. A sign is
    // accepted, which puts 1.-1 below 1. With nothing to compare to, the result is 0, the same as
    // for equal versions.
    const Case cases[] = {{"1.2", QStringLiteral("1.10"), -1}, {"2", QStringLiteral("1.9.9"), 1}, {"1.0.0", QStringLiteral("1"), 0},
                          {"1.a", QStringLiteral("1.0"), 0},   {"1.-1", QStringLiteral("1"), -1}, {"+3", QStringLiteral("3"), 0},
                          {"1.5a", QStringLiteral("1.0"), 0},  {"9.99999999999999999999", QStringLiteral("9"), 0}, {"4", std::nullopt, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(tessera::compareToVersion(QString::fromLatin1(c.left), c.right), c.result) << c.left;
}

TEST(StringExtension, FiltersChecksAndControlCharacters) {
    QString phone = QStringLiteral("+1 (408) 555-0100");
    // These filters change the string they are given, so a caller that still needs the original
    // has to keep a copy.
    tessera::validateForNumeric(phone);
    EXPECT_EQ(phone, QStringLiteral("14085550100"));
    QString name = QStringLiteral("Zoë-Ångström 李 ٣");
    // Letters and digits of any script survive, among them the Chinese character and the Arabic
    // digit. The hyphen and the blanks are dropped.
    EXPECT_TRUE(tessera::validateForAlphaNumeric(name));
    EXPECT_EQ(name, QStringLiteral("ZoëÅngström李٣"));
    QString special = QStringLiteral("a-b c_d");
    // The second argument names extra characters to keep: the hyphen stays, while the blank and
    // the underscore go.
    tessera::validateForAlphanumeric(special, QStringLiteral("-"));
    EXPECT_EQ(special, QStringLiteral("a-bcd"));
    // With no set of characters to look for, nothing is collected.
    EXPECT_EQ(tessera::scanString(QStringLiteral("abc"), std::nullopt), QStringLiteral(""));

    // The check is strict: capitals, a host without a dot and a quoted name are refused, while a
    // numeric address in square brackets passes.
    const std::pair<const char*, bool> emails[] = {{"ann@corvana.example", true}, {"Ann@corvana.example", false},
                                                   {"ann@[192.168.0.1]", true},  {"ann@localhost", false},
                                                   {"\"a b\"@corvana.example", false}};
    for (const auto& [text, valid] : emails)
        EXPECT_EQ(tessera::validateEmail(QString::fromLatin1(text)), valid) << text;

    // The whole text has to be the number. One that stands inside a sentence is refused, and so is
    // one that is too short.
    const std::pair<const char*, bool> phones[] = {{"+1 (408) 555-0100", true}, {"408-555-0100", true}, {"call 408-555-0100", false},
                                                   {"12345", false}, {"", false}};
    for (const auto& [text, expected] : phones)
        EXPECT_EQ(tessera::isPhoneNumber(QString::fromLatin1(text)), expected) << text;

    // What is taken out leaves no gap: only the three letters remain.
    EXPECT_EQ(tessera::replacingControlCharacters(QStringLiteral("a\tb c")), QStringLiteral("abc"));
    // The two octal escapes are the UTF-8 bytes of "é", which shows that the output is decoded as
    // UTF-8. The byte 377 cannot occur in UTF-8, so the next command gives no result instead of a
    // damaged text.
    EXPECT_EQ(tessera::runAsCommand("printf 'caf\\303\\251'"), QStringLiteral("café"));
    EXPECT_FALSE(tessera::runAsCommand("printf '\\377'")) << "output that is no UTF-8";
}

// A 10 x 8 image with a red 4 x 2 block at (3, 2) and a half-transparent
// column beside it.
QImage blockImage() {
    // The block covers columns 3 to 6 and rows 2 and 3; column 7 beside it is the half-transparent
    // one. The margins expected further down are counted from these numbers.
    QImage image(10, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 2; y < 4; ++y) {
        for (int x = 3; x < 7; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
        image.setPixel(7, y, qRgba(0, 0, 0, 100));
    }
    return image;
}

TEST(AppKitExtensions, TrimsMarginsAndRotatesAboutTheCentre) {
    const QImage image = blockImage();
    // With true only opaque pixels are content, so columns 7 to 9 make a right margin of 3. With
    // false the half-transparent column counts too, and the margin is 2. Trimming without the
    // argument behaves like false, hence a width of 5.
    EXPECT_EQ(tessera::transparencyInsets(image, true), QMargins(3, 2, 3, 4));
    EXPECT_EQ(tessera::transparencyInsets(image, false), QMargins(3, 2, 2, 4));
    EXPECT_EQ(tessera::imageByTrimmingTransparentPixels(image, true).size(), QSize(4, 2));
    EXPECT_EQ(tessera::imageByTrimmingTransparentPixels(image).size(), QSize(5, 2));

    // An image with no content would be trimmed to nothing, so it comes back unchanged. The
    // one-column strip below is transparent as well and is treated the same way.
    QImage empty(6, 6, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    EXPECT_EQ(tessera::imageByTrimmingTransparentPixels(empty), empty);
    const QImage thin = image.copy(0, 0, 1, 8);
    EXPECT_EQ(tessera::imageByTrimmingTransparentPixels(thin), thin);

    QImage white(10, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    // The black block covers columns 2 to 7 and rows 4 and 5, leaving margins of 2 at the sides
    // and 4 above and below.
    for (int y = 4; y < 6; ++y)
        for (int x = 2; x < 8; ++x)
            white.setPixel(x, y, qRgb(0, 0, 0));
    EXPECT_EQ(tessera::transparencyInsetsByCuttingWhitespace(white, 10), QMargins(2, 4, 2, 4));
    EXPECT_EQ(tessera::imageByTrimmingWhitePixels(white, 0), white) << "tolerance 0: every pixel is content";
    const QImage trimmed = tessera::imageByTrimmingWhitePixels(white, 10);
    EXPECT_EQ(trimmed.size(), white.size()) << "stretched back to the image's size";
    // The corner was white before. It is dark now because the 6 x 2 block has been stretched over
    // the full 10 x 10.
    EXPECT_LT(qGray(trimmed.pixel(0, 0)), 50);

    // Whole turns are taken off first: 450 degrees act as 90 and swap the sides, 360 degrees
    // return the image unchanged, and negative angles are accepted.
    EXPECT_EQ(tessera::imageRotated(image, 450).size(), QSize(8, 10));
    EXPECT_EQ(tessera::imageRotated(image, -180).size(), QSize(10, 8));
    EXPECT_EQ(tessera::imageRotated(image, 45).size(), QSize(30, 30));
    EXPECT_EQ(tessera::imageRotated(image, 360), image);
    const QImage turned = tessera::imageRotated(image, 180);
    // A half turn takes the point (x, y) of a 10 x 8 image to (9 - x, 7 - y), so the block's
    // corner at (3, 2) lands on (6, 5). The bound of 250 leaves room for slight smoothing.
    EXPECT_GE(qRed(turned.pixel(9 - 3, 7 - 2)), 250) << "the block turned about the centre";

    const QImage tinted = tessera::imageTintWithColor(image, Qt::blue, 1.0);
    // The point (4, 2) lies inside the red block. At full strength nothing of the old colour
    // remains.
    EXPECT_EQ(QColor::fromRgba(tinted.pixel(4, 2)), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(tinted.pixel(0, 0)), 0) << "transparent stays transparent";
}

class RecordingClickDelegate : public tessera::TSClickableTextFieldDelegate {
public:
    void didClickHyperlink() override { ++clicks; }
    int clicks = 0;
};

// Both halves of a click are delivered at once, without the event queue, so the caller can check
// the effect right after. In the release the left button is the cause but no longer among the held
// ones.
void clickAt(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST(TSClickableTextField, AClickOnTheLinkReachesTheDelegate) {
    // The search ignores case and accents. The range is start and length in the searched text:
    // "Open the " is 9 characters long and the match has 12. A start of -1 means not found.
    EXPECT_EQ(tessera::localizedStandardRange(QStringLiteral("Open the Résumé Guide now"), QStringLiteral("resume guide")),
              (std::pair<qsizetype, qsizetype>{9, 12}));
    EXPECT_EQ(tessera::localizedStandardRange(QStringLiteral("Open"), QStringLiteral("close")).first, -1);

    tessera::TSClickableTextField field(QStringLiteral("Open the Résumé Guide now"), QString());
    // The link's rectangle depends on the laid-out text, so the field needs a size and has to be
    // shown before linkRect() is asked for.
    field.resize(400, 30);
    field.show();
    field.setHyperlink(QStringLiteral("resume guide"));
    QCoreApplication::sendPostedEvents();
    // Run by hand after the pending events, so that the styled text is certain to be in place for
    // the checks below.
    field.styleHyperlink();
    EXPECT_EQ(field.textFormat(), Qt::RichText);
    // The link keeps the spelling of the field's own text, not that of the search string.
    EXPECT_TRUE(field.text().contains(QStringLiteral("text-decoration:underline\">Résumé Guide</span>")));

    const QRect link = field.linkRect();
    // Without a real rectangle its centre would be meaningless, and the clicks below would prove
    // nothing.
    ASSERT_FALSE(link.isEmpty());
    clickAt(&field, link.center());  // no delegate: nothing
    const auto delegate = std::make_shared<RecordingClickDelegate>();
    field.setClickDelegate(delegate);
    // Same height as the link, so only the horizontal position puts this click outside it.
    clickAt(&field, QPoint(2, link.center().y()));
    EXPECT_EQ(delegate->clicks, 0) << "outside the link";
    clickAt(&field, link.center());
    EXPECT_EQ(delegate->clicks, 1);

    // The pointer over the link is a pointing hand, beside it the label's own.
    const auto moveTo = [&field](QPoint point) {
        QMouseEvent move(QEvent::MouseMove, point, field.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&field, &move);
    };
    moveTo(link.center());
    EXPECT_EQ(field.cursor().shape(), Qt::PointingHandCursor);
    moveTo(QPoint(2, link.center().y()));
    EXPECT_EQ(field.cursor().shape(), Qt::ArrowCursor);
}

// A window with a plain field and a group of three radio buttons. The field is there to hold the
// focus outside the group, and a button's index is its place in the list handed to
// setAllButtons().
class GroupNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QHBoxLayout(&window);
        other = new QLineEdit(&window);
        layout->addWidget(other);
        group = new tessera::KeyboardAwareGroupView(&window);
        auto* row = new QHBoxLayout(group);
        QList<tessera::KeyboardAwareGroupViewButton*> buttons;
        for (const char* name : {"iOS", "macOS", "visionOS"}) {
            auto* button = new tessera::KeyboardAwareGroupViewButton(QString::fromLatin1(name), group);
            row->addWidget(button);
            buttons.append(button);
        }
        group->setAllButtons(buttons);
        layout->addWidget(group);
        window.show();
        // Keyboard focus only takes effect in the active window. Without this, focusWidget() could
        // be null and press() would have nowhere to send its key.
        QApplication::setActiveWindow(&window);
        manager = std::make_unique<tessera::KeyboardAwareGroupManager>();
        manager->allAwareGroupArray = {group};
        manager->parentView = &window;
    }
    // The screen reader override is global, so it is given back for the tests that follow.
    void TearDown() override { platform::Accessibility::setScreenReaderRunningForTesting(std::nullopt); }

    // Sends the key to the focused widget, through the application's filter.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }
    // Offers the key to the manager alone: whether it used it.
    bool offer(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return manager->groupViewKeyDown(event);
    }
    tessera::KeyboardAwareGroupViewButton* button(int i) const { return group->allButtons().at(i); }
    // Gives -1 when no button is checked, so that a lost selection differs from the first button.
    int checked() const {
        for (int i = 0; i < 3; ++i)
            if (button(i)->isChecked())
                return i;
        return -1;
    }

    QWidget window;
    QLineEdit* other = nullptr;
    tessera::KeyboardAwareGroupView* group = nullptr;
    // Declared last and therefore destroyed first, while the window and the group it points at
    // still exist.
    std::unique_ptr<tessera::KeyboardAwareGroupManager> manager;
};

TEST_F(GroupNavigationTest, ArrowsMoveTheSelectionWithinTheGroup) {
    struct Case {
        const char* name;
        bool screenReader;
        int from;
        int key;
        Qt::KeyboardModifiers modifiers;
        int expected;
        bool used;
    };
    // At either end the key keeps the remembered index, here none, so it is
    // not used.
    const Case cases[] = {
        {"right", false, 0, Qt::Key_Right, Qt::NoModifier, 1, true},
        {"down", false, 1, Qt::Key_Down, Qt::NoModifier, 2, true},
        {"right at the end", false, 2, Qt::Key_Right, Qt::NoModifier, 2, false},
        {"left", false, 2, Qt::Key_Left, Qt::NoModifier, 1, true},
        {"up at the start", false, 0, Qt::Key_Up, Qt::NoModifier, 0, false},
        {"screen reader's own keys", true, 0, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier, 0, false},
        {"plain right with the screen reader", true, 0, Qt::Key_Right, Qt::NoModifier, 1, true},
        {"screen reader's keys without it", false, 0, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Accessibility::setScreenReaderRunningForTesting(c.screenReader);
        // Selecting a button this way leaves the remembered index unset, so each row starts
        // without one. That is why the rows at the two ends expect the key to be passed on.
        manager->buttonIndex.reset();
        ASSERT_TRUE(manager->selectButton(c.from, false));
        ASSERT_EQ(QApplication::focusWidget(), button(c.from));
        EXPECT_EQ(offer(c.key, c.modifiers), c.used);
        EXPECT_EQ(checked(), c.expected);
        EXPECT_EQ(QApplication::focusWidget(), button(c.expected));
    }
    // Through the application's key filter; at the end the remembered index holds.
    platform::Accessibility::setScreenReaderRunningForTesting(false);
    // Two presses go from 0 to 2, and this time the moves have left an index behind. The third
    // arrow therefore counts as used although the selection cannot go further.
    manager->selectButton(0, false);
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(checked(), 2);
    EXPECT_TRUE(offer(Qt::Key_Right));
    EXPECT_EQ(checked(), 2);
}

TEST_F(GroupNavigationTest, KeysPassThroughWithoutFocusOrIndex) {
    button(0)->setChecked(true);
    other->setFocus();
    EXPECT_FALSE(offer(Qt::Key_Right)) << "no button of the group has the focus";
    EXPECT_FALSE(offer(Qt::Key_Space));
    EXPECT_EQ(checked(), 0);

    // The focus is back in the group, so the missing index is the only reason left for Space to do
    // nothing.
    button(0)->setFocus();
    manager->buttonIndex.reset();
    int clicks = 0;
    QObject::connect(button(1), &QAbstractButton::clicked, [&clicks] { ++clicks; });
    EXPECT_FALSE(offer(Qt::Key_Space)) << "no remembered index: nothing";
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(offer(Qt::Key_A));
    // The focus is on button 0 while the remembered index is 1. Space clicks the button of the
    // index, not the focused one.
    manager->buttonIndex = 1;
    press(Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(checked(), 1);

    // The selection from the step before stays at 1, which shows that the arrow was not acted on
    // at all.
    manager->parentView = nullptr;
    EXPECT_FALSE(offer(Qt::Key_Right)) << "without a parent view";
    EXPECT_EQ(checked(), 1);
}

class RecordingFeedbackDelegate : public tessera::AdvisorFeedbackDelegate {
public:
    // Reasons and text are kept as a pair for each submission, so a test can check both how many
    // were sent and what the last one held.
    void submitAndUnmask(const QStringList& reasons, const QString& message) override { submissions.emplace_back(reasons, message); }
    std::vector<std::pair<QStringList, QString>> submissions;
};

TEST(AdvisorFeedbackVC, ReasonsInTagOrderAndTheFreeTextOfTheFourth) {
    QWidget anchor;
    auto* button = new QPushButton(QStringLiteral("Override"), &anchor);
    anchor.show();
    tessera::AdvisorFeedbackVC panel;
    const auto delegate = std::make_shared<RecordingFeedbackDelegate>();
    panel.setDelegate(delegate);
    // The boxes come in the order of their tags, 0 to 3. The count is checked fatally because
    // at(3) is used right after.
    const auto boxes = panel.optionButtons();
    ASSERT_EQ(boxes.size(), 4);

    // The last argument chooses the form: true is the popover beside the button, false the
    // separate window used in full screen. With no reason checked, nothing can be submitted, and
    // the free text stays hidden until the fourth box is on.
    panel.showAdvisorFeedbackFromButton(button, true);
    EXPECT_TRUE(panel.isPresented());
    EXPECT_FALSE(panel.submitAndUnmaskButton()->isEnabled());
    EXPECT_FALSE(panel.textField()->isVisibleTo(panel.view()));

    // The fourth alone, with no text: submit is enabled and sends "3" and "".
    boxes.at(3)->click();
    EXPECT_TRUE(panel.submitAndUnmaskButton()->isEnabled());
    EXPECT_TRUE(panel.textField()->isVisibleTo(panel.view()));
    // The two clicks take the fourth box off and on again, so it ends checked as before, and the
    // typed text is the only thing that has changed.
    panel.textField()->setText(QStringLiteral("typed"));
    boxes.at(3)->click();
    boxes.at(3)->click();
    EXPECT_EQ(panel.textField()->text(), QStringLiteral("")) << "checking or unchecking the fourth empties the text";
    panel.submitAndUnmaskButton()->click();
    ASSERT_EQ(delegate->submissions.size(), 1u);
    // The reason is sent as its tag in text form, "3", and not as the box's caption. Submitting
    // also closes the panel and clears the box for the next time.
    EXPECT_EQ(delegate->submissions.back(), (std::pair<QStringList, QString>{{"3"}, ""}));
    EXPECT_FALSE(panel.isPresented());
    EXPECT_FALSE(boxes.at(3)->isChecked());

    // Two reasons checked in reverse order arrive in tag order.
    panel.showAdvisorFeedbackFromButton(button, true);
    boxes.at(2)->click();
    boxes.at(0)->click();
    // A second call on an open panel must not start afresh, or the boxes already checked would be
    // lost.
    panel.showAdvisorFeedbackFromButton(button, true);  // already shown: nothing
    EXPECT_TRUE(boxes.at(2)->isChecked());
    panel.submitAndUnmaskButton()->click();
    EXPECT_EQ(delegate->submissions.back().first, (QStringList{"0", "2"}));

    // A cancelled attempt: shown again, all boxes are off.
    panel.showAdvisorFeedbackFromButton(button, true);
    boxes.at(1)->click();
    // Closing this way submits nothing. The boxes are cleared when the popover is next shown, and
    // Submit goes off with them.
    panel.dismiss();
    panel.showAdvisorFeedbackFromButton(button, true);
    EXPECT_FALSE(boxes.at(1)->isChecked());
    EXPECT_FALSE(panel.submitAndUnmaskButton()->isEnabled());
    panel.dismiss();

    // In full screen a modal window, titled, the boxes kept.
    boxes.at(1)->setChecked(true);
    panel.showAdvisorFeedbackFromButton(button, false);
    // The panel's view has been moved into a dialog, which is found as the top-level window around
    // it.
    auto* dialog = qobject_cast<QDialog*>(panel.view()->window());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("LOC_Feedback"));
    EXPECT_TRUE(boxes.at(1)->isChecked());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    panel.submitAndUnmaskButton()->click();
    EXPECT_EQ(delegate->submissions.back().first, QStringList{"1"});
    EXPECT_FALSE(dialog->isVisible());

    // Back out of full screen: the same panel in the popover again.
    QPointer<QWidget> view = panel.view();
    panel.showAdvisorFeedbackFromButton(button, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(view);
    EXPECT_TRUE(panel.isPresented());
}

// A panel over the advisor window keeps the modifier keys pressed in it,
// each with its line; other keys and other windows' modifiers pass.
class KeyCounter : public QWidget {
public:
    // Presses and releases are counted together, so four modifiers in both directions make 8.
    int seen = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++seen;
        QWidget::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        ++seen;
        QWidget::keyReleaseEvent(event);
    }
};

TEST(AdvisorFeedbackVC, ModifierKeysPressedInThePanelStayThere) {
    // The log is the visible sign that the panel kept a key. The logger is registered for the
    // whole process, so it is removed at the end, and the level has to be high enough for the line
    // to get through.
    const auto lines = std::make_shared<testing_support::RecordingLogger>();
    tav::LogRegistry::shared().addLogger(lines);
    tav::TAVLogger::setLogLevel(6);
    QWidget anchor;
    auto* button = new QPushButton(QStringLiteral("Override"), &anchor);
    anchor.show();
    tessera::AdvisorFeedbackVC panel;
    panel.showAdvisorFeedbackFromButton(button, true);
    // The field of the fourth reason has to be visible before it can serve as the target of the
    // keys.
    panel.optionButtons().at(3)->click();  // the free text shows
    KeyCounter elsewhere;
    const QString line = QStringLiteral("to avoid TSSAdvisorWindowController FlagChanges to get called");
    // Empties what was logged while the panel opened, so that only the lines caused by the keys
    // are counted.
    lines->take();
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        for (const int key : {int(Qt::Key_Shift), int(Qt::Key_Control), int(Qt::Key_Alt), int(Qt::Key_Meta)}) {
            QKeyEvent inField(type, key, Qt::NoModifier);
            EXPECT_TRUE(QApplication::sendEvent(panel.textField(), &inField)) << key;
            // A new event for each target, because delivery changes whether an event counts as
            // accepted.
            QKeyEvent outside(type, key, Qt::NoModifier);
            QApplication::sendEvent(&elsewhere, &outside);
        }
    }
    // Four keys times two directions, for the panel only. The eight events sent to the other
    // window would double the count if they were caught too.
    EXPECT_EQ(lines->takeTexts().filter(line).size(), 8);
    EXPECT_EQ(elsewhere.seen, 8) << "another window's modifiers pass";
    // An ordinary letter is not held back: it reaches the field as text and writes no line.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(panel.textField(), &letter);
    EXPECT_EQ(panel.textField()->text(), QStringLiteral("a"));
    EXPECT_TRUE(lines->takeTexts().filter(line).isEmpty());
    panel.dismiss();
    tav::LogRegistry::shared().removeAllLoggers();
}

class RecordingRecoveryTarget : public tessera::SessionRecoveryTarget {
public:
    // The options' keys and the restart value go into one line, so an unexpected option would show
    // up. Neither method runs the completion it is given, so the attempter's result must not wait
    // for it.
    void start(const QVariantMap& options, std::function<void()>) override { calls.append("start " + options.keys().join(',') + "=" + platform::description(options.value("TSSessionRestart"))); }
    void stopAndRemoveFromParentRequest(std::function<void()>) override { calls.append("stop"); }
    QStringList calls;
};

TEST(SessionRecoveryAttempter, YesRestartsNoStopsAndTryAgainLeavesTheSession) {
    const auto target = std::make_shared<RecordingRecoveryTarget>();
    tessera::SessionRecoveryAttempter attempter(target);
    const platform::Error error(QStringLiteral("d"), 1);
    const struct {
        int option;
        bool recovered;
        QStringList calls;
    } cases[] = {{0, true, {"start TSSessionRestart=1"}}, {1, true, {"stop"}}, {2, false, {}}};
    // Option 0 restarts and 1 stops, and both count as recovered. Option 2 does nothing to the
    // session and reports that it was not recovered.
    for (const auto& c : cases) {
        target->calls.clear();
        EXPECT_EQ(attempter.attemptRecoveryFromError(error, c.option), c.recovered) << c.option;
        EXPECT_EQ(target->calls, c.calls);
        target->calls.clear();
        // Starts empty so that a callback that never comes differs from one that reports false,
        // which is just what option 2 expects.
        std::optional<bool> sheet;
        attempter.attemptRecoveryFromError(error, c.option, [&sheet](bool recovered) { sheet = recovered; });
        EXPECT_EQ(sheet, c.recovered) << "the sheet form acts alike";
        EXPECT_EQ(target->calls, c.calls);
    }
}

// The widget's own drawing over a transparent picture (inside a parent, so
// that no window background is painted).
QImage drawn(QWidget& widget) {
    // Painting is done in the premultiplied format and the result converted, so that the colours
    // read from half-transparent pixels are the plain ones. One fixed format also lets two
    // pictures be compared directly.
    QImage canvas(widget.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    widget.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

QColor pixel(const QImage& image, int x, int y) {
    return QColor::fromRgba(image.pixel(x, y));
}

TEST(SessionViewControls, StepMarkersDrawTheirState) {
    QWidget parent;
    tessera::TSPergolaProgressButton marker(&parent);
    marker.resize(24, 24);
    // No state and an empty state are different things: without one nothing is drawn, while the
    // empty string set further down draws a ring.
    EXPECT_EQ(drawn(marker).pixel(12, 12), 0u) << "no state: the plain button only";
    marker.progressState = QStringLiteral("Success");
    const QColor success = pixel(drawn(marker), 4, 12);
    EXPECT_GT(success.green(), 150);
    EXPECT_LT(success.red(), 100);
    marker.progressState = QStringLiteral("Failure");
    EXPECT_GT(pixel(drawn(marker), 4, 12).red(), 200);
    marker.progressState = QStringLiteral("");
    const QImage ring = drawn(marker);
    EXPECT_EQ(pixel(ring, 12, 12).alpha(), 0) << "an empty ring";
    // The point lies on the ring near the left edge, at the same height as the empty centre
    // checked before it.
    EXPECT_GT(pixel(ring, 2, 12).alpha(), 0);

    tessera::TSProgressButton step(&parent);
    step.resize(24, 35);
    step.progressState = QStringLiteral("Success");
    EXPECT_EQ(pixel(drawn(step), 11, 8).alpha(), 0) << "outlined success: the centre stays empty";
    // The state decides the colour and this second value the filling, so the same success goes
    // from an outline to a filled marker.
    step.selectedState = QStringLiteral("YES");
    EXPECT_GT(pixel(drawn(step), 11, 6).green(), 150) << "the current step is filled";
    step.progressState = QStringLiteral("Failure");
    // Whether a title is drawn is found by comparing pictures with and without it: equal for a
    // failed step, different for one not yet reached. This avoids relying on how a font draws the
    // digit.
    step.progressTitle = QStringLiteral("3");
    step.selectedState.reset();
    const QImage failure = drawn(step);
    step.progressTitle.reset();
    EXPECT_EQ(drawn(step), failure) << "a failed step draws no title";
    step.progressState = QStringLiteral("");
    step.progressTitle = QStringLiteral("3");
    const QImage titled = drawn(step);
    step.progressTitle.reset();
    EXPECT_NE(drawn(step), titled) << "a step not reached shows its number";
}

TEST(SessionViewControls, OptionButtonsDrawOutlineAndIconsByIdentifier) {
    // The path keeps 1 unit clear on each side, so 80 x 70 becomes 78 x 68 starting at (1, 1).
    EXPECT_EQ(tessera::popoverBezierPathWithRect(QRectF(0, 0, 80, 70)).boundingRect(), QRectF(1, 1, 78, 68));
    QWidget parent;
    tessera::TSSOptionButton option(&parent);
    option.resize(120, 70);
    // An identifier that is not known draws the outline alone, which gives the picture the later
    // ones are compared with.
    option.identifier = QStringLiteral("TS_Unknown");
    const QImage plain = drawn(option);
    EXPECT_GT(pixel(plain, 60, 1).alpha(), 0) << "the outline";
    option.identifier = QStringLiteral("TS_OSX_Btn");
    option.isSelected = true;
    const QImage selected = drawn(option);
    EXPECT_NE(selected, plain) << "the Mac icon";
    option.isSelected = false;
    // Disabled and in error at once. The badge comes out in plain grey, so being disabled decides
    // its colour, and the exact match would fail if it were painted half-transparent.
    option.setEnabled(false);
    option.isError = true;
    const QImage disabledError = drawn(option);
    // The disabled badge at full opacity.
    const QColor badge = pixel(disabledError, 34 + 11, 31 + 11);
    EXPECT_EQ(badge, QColor(210, 210, 210));
}

// The console's Other picture stands out of its plate at 3:1, as the Mac's
// and the handheld's do, on the light window.
TEST(SessionViewControls, EveryOptionsPictureStandsOutOfItsPlate) {
    QWidget parent;
    tessera::TSSOptionButton option(&parent);
    option.resize(96, 64);
    for (const char* identifier : {"TS_OSX_Btn", "TS_iOS_Btn", "TS_Other_Btn"}) {
        SCOPED_TRACE(identifier);
        option.identifier = QLatin1String(identifier);
        // Contrast needs finished colours, so the button is drawn over an opaque light grey
        // instead of a transparent picture.
        QImage canvas(option.size(), QImage::Format_RGB32);
        canvas.fill(QColor(0xef, 0xef, 0xef));
        option.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        // Taken near the right edge at half height, where the plate is expected to show without
        // the picture.
        const QColor plate = canvas.pixelColor(option.width() - 8, option.height() / 2);
        // 1 is the contrast of a colour with itself, the lowest possible value. The loops leave
        // out 4 pixels on each side, so that the outline cannot pass for the picture.
        double strongest = 1;
        for (int y = 4; y < canvas.height() - 4; ++y)
            for (int x = 4; x < canvas.width() - 4; ++x)
                strongest = std::max(strongest, platform::ui::contrastRatio(canvas.pixelColor(x, y), plate));
        EXPECT_GE(strongest, 3.0) << "on " << plate.name().toStdString();
    }
}

TEST(SessionErrorPanel, ButtonsAndMessagesByDomainCodeAndLimits) {
    // Description and suggestion are given different texts, so that the message of a case tells
    // which of the two was chosen.
    const auto error = [](const char* domain, qint64 code, const QString& description = QStringLiteral("It failed")) {
        return platform::Error(QString::fromLatin1(domain), code,
                               QVariantMap{{platform::Error::LocalizedDescriptionKey, description},
                                           {"NSLocalizedRecoverySuggestion", QStringLiteral("Suggestion")}});
    };
    struct Case {
        const char* name;
        tessera::ErrorPanelInput input;
        QString message;
        QString endTitle;
        int endTag;
        bool endEnabled;
        QString retryTitle;
        int retryTag;
        bool retryEnabled;
        bool returnKey;
        bool acceptedFailed;
    };
    // Fills in only what the cases share. Each case then copies an input and changes the one or
    // two fields it is about.
    const auto input = [](const platform::Error& e) {
        tessera::ErrorPanelInput made;
        made.error = e;
        made.maskedCustomerId = QStringLiteral("cxx@example.com");
        return made;
    };
    // The reason the session ended is added to the message as a code, which makes "It failed (Code
    // 4)" even though the error itself has code 2.
    tessera::ErrorPanelInput declined = input(error("UserDeclined", 2));
    declined.sessionEndedReason = QStringLiteral("4");
    tessera::ErrorPanelInput declinedLive = declined;
    declinedLive.liveOrTraining = true;
    tessera::ErrorPanelInput gone = input(error("RemoteUserDisconnected", 2));
    tessera::ErrorPanelInput goneLive = gone;
    goneLive.liveOrTraining = true;
    // Three declines of three allowed use up the limit: the retry goes off and the text changes.
    // With 2 of 3 the retry stays on and the suggestion is shown.
    tessera::ErrorPanelInput limit = input(error("UserDeclined", 7));
    limit.maxDeclineRetries = 3;
    limit.declineCount = 3;
    tessera::ErrorPanelInput belowLimit = limit;
    belowLimit.declineCount = 2;
    tessera::ErrorPanelInput pastLimit = limit;  // a limit that came after the count had passed it
    pastLimit.declineCount = 5;
    tessera::ErrorPanelInput spam = input(error("UserDidNotAnswer", 9));
    spam.spamBlock = 1;
    tessera::ErrorPanelInput timerContinue = input(error("TSReconnectFailure", 8));
    timerContinue.continueClicked = true;
    // This error has no description. Its text is under "Message", and that is what the panel
    // shows.
    const tessera::ErrorPanelInput appError =
        input(platform::Error(QStringLiteral("com.corvana.Tessera.app"), 1096, QVariantMap{{"Message", "Host says no"}}));
    tessera::ErrorPanelInput token = input(platform::Error(QStringLiteral("serverResponseErrorDomain"), 1090));
    token.sessionEndedReason = QStringLiteral("77");
    // A button's action goes with its tag, not its place: 1001 is with the end-session title and 0
    // with trying again or reconnecting. When the customer has left, the two change places, so
    // while live it is the end button's slot that is disabled, because it holds the reconnect.
    const Case cases[] = {
        {"declined", declined, "It failed (Code 4)", "LOC_EndSession", 1001, true, "LOC_TSTryAgain", 0, true, true, true},
        {"declined while live", declinedLive, "It failed (Code 4)", "LOC_EndSession", 1001, true, "LOC_TSTryAgain", 0, false, true, true},
        {"customer left", gone, "It failed", "LOC_TSReConnect", 0, true, "LOC_EndSession", 1001, true, true, true},
        {"customer left while live", goneLive, "It failed", "LOC_TSReConnect", 0, false, "LOC_EndSession", 1001, true, true, true},
        {"declines used up", limit, "LOC_SessionCreationSpamFailed", "LOC_EndSession", 1001, true, "LOC_TSTryAgain", 0, false, false, true},
        {"declines past the limit", pastLimit, "LOC_SessionCreationSpamFailed", "LOC_EndSession", 1001, true, "LOC_TSTryAgain", 0, false, false, true},
        {"declines left", belowLimit, "Suggestion", "LOC_EndSession", 1001, true, "LOC_TSTryAgain", 0, true, false, true},
        {"spam block", spam, "LOC_SessionCreationSpamFailed", "LOC_EndSession", 1001, true, "LOC_TSTryAgain", 0, false, false, false},
        {"timer alert continued", timerContinue, "Suggestion", "LOC_EndSession", 1001, true, "LOC_TSTryAgain", 0, false, false, false},
        {"the application's own", appError, "Host says no", "LOC_EndSession", 1001, true, "LOC_TSReConnect", 0, false, false, false},
        {"token refused", token, "LOC_SessionCreationSpamFailed (Code 77)", "LOC_EndSession", 1001, true, "LOC_TSReConnect", 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tessera::ErrorPanelState state = tessera::errorPanelState(c.input);
        EXPECT_EQ(state.message, c.message);
        // The state holds text keys rather than translated titles, so the comparison does not
        // depend on a language.
        EXPECT_EQ(state.endButton.titleKey, c.endTitle);
        EXPECT_EQ(state.endButton.tag, c.endTag);
        EXPECT_EQ(state.endButton.enabled, c.endEnabled);
        EXPECT_EQ(state.retryButton.titleKey, c.retryTitle);
        EXPECT_EQ(state.retryButton.tag, c.retryTag);
        EXPECT_EQ(state.retryButton.enabled, c.retryEnabled);
        EXPECT_EQ(state.retryButton.returnKey, c.returnKey);
        EXPECT_EQ(state.acceptedStepFailed, c.acceptedFailed);
    }

    using tessera::ReconnectAction;
    // With no first number a new invitation is due. Starting from 1, an equal second number calls
    // for nothing, 2 for a new invitation, and 3 or 6 for a new token: one step apart is still an
    // invitation, more than one is not.
    EXPECT_EQ(tessera::reconnectDecision(std::nullopt, 1), ReconnectAction::NewInvitation);
    EXPECT_EQ(tessera::reconnectDecision(1, 1), ReconnectAction::None);
    EXPECT_EQ(tessera::reconnectDecision(1, 2), ReconnectAction::NewInvitation);
    EXPECT_EQ(tessera::reconnectDecision(1, 3), ReconnectAction::NewToken);
    EXPECT_EQ(tessera::reconnectDecision(1, 6), ReconnectAction::NewToken);
}

TEST(KeyboardAwareGroupManager, OneFilterGoesWithTheLastManager) {
    // Counted relative to the start, since a manager from elsewhere may still be alive. The filter
    // is a child of the application object, so the number of its children shows whether one was
    // added.
    const int before = tessera::KeyboardAwareGroupManager::liveManagerCount();
    const qsizetype filtersBefore = qApp->children().size();
    {
        tessera::KeyboardAwareGroupManager first;
        tessera::KeyboardAwareGroupManager second;
        EXPECT_EQ(tessera::KeyboardAwareGroupManager::liveManagerCount(), before + 2);
        // Two managers add one filter at most, and none if it was already there.
        EXPECT_LE(qApp->children().size(), filtersBefore + 1);
    }
    EXPECT_EQ(tessera::KeyboardAwareGroupManager::liveManagerCount(), before);
    // Only when no manager was alive at the start does the last one leave here and take the filter
    // along, so only then must the number of children be back where it was.
    if (before == 0) {
        EXPECT_EQ(qApp->children().size(), filtersBefore);
    }
}

} // namespace
