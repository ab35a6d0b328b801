/*
 * Checks the smaller parts of the bridge's user interface on their own: the not-eligible screen,
 * the link policy, the alert presenter, and the colour, symbol and widget helpers. Each test gets
 * a fresh fixture with its own environment, which holds the texts, stored data, alert recorder and
 * log that the tests set up and then read back. Some of the work is only posted to the main queue,
 * so the tests for alerts and child views call drainMainQueue() before they look at the outcome.
 * Opened links go to a recorder for the length of each test.
 */
#include "app/NativeBridge/Extensions.h"
#include "app/NativeBridge/LinkPolicy.h"
#include "app/NativeBridge/NativeBridgeAlert.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/NativeBridge/ViewExtensions.h"
#include "app/NativeBridge/NotEligibleViewController.h"
#include "app/NativeBridge/tests/BridgeTestSupport.h"

#include "platform/ui/UrlOpener.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <thread>

using namespace tessera;
using namespace tessera::bridge_test;

namespace {

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ui::UrlOpener::startRecording(); }
    void TearDown() override { platform::ui::UrlOpener::stopRecording(); }

    // The screen must have a QLabel of exactly this name: findChild() gives null otherwise, and
    // text() is called on its result directly.
    QString label(QWidget& screen, const char* name) { return screen.findChild<QLabel*>(QLatin1String(name))->text(); }

    BridgeEnvironment environment;
};

} // namespace

TEST_F(ScreensTest, TheNotEligibleScreenExplainsBySystemAndLinksAMacToItsArticle) {
    const auto& t = *environment.texts;
    // The configuration must be in place before initializeUI(), because the article address
    // expected below comes from it.
    environment.data->setNativeBridgeConfigurations(configuration());
    NotEligibleViewController mac;
    // The last argument ends up in the duration label: 3 gives the three-minute text here, while
    // the phone's -1 further down gives the one-minute text.
    mac.setRequest(request(QStringLiteral("1"), QStringLiteral("99"), QStringLiteral("CHAT"), QStringLiteral("MacBook Pro"), 3));
    mac.initializeUI();
    const QString info = label(mac, "diagnosticsInfoLabel");
    EXPECT_TRUE(info.contains(QStringLiteral("<a href=\"https://help.example/article?locale=en_US\"")));
    EXPECT_TRUE(info.contains(QStringLiteral("text-decoration:underline")));
    // The label holds rich text, so the translated sentence is expected in its escaped form, with
    // only the link as real markup.
    EXPECT_TRUE(info.contains(t.diagnosticsSession_info_macOSUseCorvanaDiagnosticsToTest().toHtmlEscaped()));
    EXPECT_EQ(label(mac, "testSuiteNameLabel"), QStringLiteral("Resource inspector"));
    EXPECT_EQ(label(mac, "testSuiteStatusLabel"), t.threeMinuteOrLess());
    EXPECT_EQ(label(mac, "diagnosticsInfoTitle"), t.diagnosticsSession_title());
    EXPECT_EQ(mac.findChild<QPushButton*>(QStringLiteral("closeWindowButton"))->text(), t.button_closeWindow());
    // The link opens through the link policy.
    emit mac.findChild<QLabel*>(QStringLiteral("diagnosticsInfoLabel"))->linkActivated(QStringLiteral("https://help.example/article?locale=en_US"));
    // This second activation must leave no record, which is why the count below stays at 1 after
    // two signals.
    emit mac.findChild<QLabel*>(QStringLiteral("diagnosticsInfoLabel"))->linkActivated(QStringLiteral("file:///etc/passwd"));
    ASSERT_EQ(platform::ui::UrlOpener::recorded().size(), 1u);
    EXPECT_EQ(platform::ui::UrlOpener::recorded().front(), QUrl(QStringLiteral("https://help.example/article?locale=en_US")));

    NotEligibleViewController phone;
    phone.setRequest(request(QStringLiteral("2"), QStringLiteral("99"), QStringLiteral("CHAT"), QStringLiteral("iPhone 15"), -1));
    phone.initializeUI();
    EXPECT_EQ(label(phone, "diagnosticsInfoLabel"), t.diagnosticsSession_info_iOSdiagnosticsNotEligible());
    EXPECT_EQ(label(phone, "testSuiteStatusLabel"), t.oneMinuteOrLess());
}

TEST_F(ScreensTest, WithoutAConfigurationTheArticleIsTheBuiltInOneInTheSelectedLanguage) {
    // No configuration is set in this test, so the address is the built-in prefix plus the
    // language. The stored tag has a hyphen and the link an underscore: ko-KR becomes ko_KR.
    platform::UserDefaults::standardUserDefaults()->setObject(QVariantList{QStringLiteral("ko-KR")},
                                                              NativeBridgeConstants::preferredLanguagesKey);
    NotEligibleViewController mac;
    mac.setRequest(request(QStringLiteral("1"), QStringLiteral("99"), QStringLiteral("CHAT"), QStringLiteral("Mac mini")));
    mac.initializeUI();
    const QString link = NativeBridgeConstants::articleLinkPrefix + QStringLiteral("ko_KR");
    EXPECT_TRUE(label(mac, "diagnosticsInfoLabel").contains(QStringLiteral("href=\"%1\"").arg(link.toHtmlEscaped())));
}

TEST_F(ScreensTest, AFormatWithoutItsPlaceholderOrABadLinkShowsTheTextWithoutLink) {
    QLabel label;
    // With no %@ in the format there is nowhere to put the link, so the format is shown unchanged
    // and the article's name is dropped.
    NotEligibleViewController::setLinkedInfoText(QStringLiteral("No placeholder here."), QStringLiteral("the article"),
                                                 QStringLiteral("https://help.example"), &label);
    EXPECT_EQ(label.text(), QStringLiteral("No placeholder here."));
    // The space in the scheme makes the address invalid. The placeholder is still filled, but with
    // plain words instead of an anchor.
    NotEligibleViewController::setLinkedInfoText(QStringLiteral("Read %@."), QStringLiteral("the article"), QStringLiteral("ht tp://bad link"),
                                                 &label);
    EXPECT_EQ(label.text(), QStringLiteral("Read the article."));
}

TEST_F(ScreensTest, OnlyWebAndHostApplicationLinksMayOpen) {
    // QUrl lowercases the scheme while parsing, so the mixed-case link in this list is accepted
    // like a lowercase one.
    for (const char* link : {"https://a.example", "http://a.example", "bastion://article?articleId=1", "QuilletT://article/2"})
        EXPECT_TRUE(isOpenableLink(QUrl(QLatin1String(link)))) << link;
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "ssh://host", "", "x-other://a"})
        EXPECT_FALSE(isOpenableLink(QUrl(QLatin1String(link)))) << link;
}

TEST_F(ScreensTest, OneAlertAtATimeAndADroppedOneIsAnsweredNotShown) {
    NativeBridgeAlert presenter;
    std::vector<int> answers;
    std::mutex mutex;
    // The lock lets an answer arrive on either calling thread or from the main queue without
    // damaging the vector.
    const auto record = [&](int response) {
        std::lock_guard lock(mutex);
        answers.push_back(response);
    };
    // Both calls return before this thread drains the main queue, so the first alert cannot be
    // answered and free the presenter in between. Whichever thread comes second is the one
    // dropped.
    std::thread first([&] { presenter.show(platform::AlertStyle::Critical, QStringLiteral("one"), QString(), {QStringLiteral("OK")}, record); });
    std::thread second([&] { presenter.show(platform::AlertStyle::Critical, QStringLiteral("two"), QString(), {QStringLiteral("OK")}, record); });
    first.join();
    second.join();
    ASSERT_TRUE(testing_support::drainMainQueue());
    ASSERT_EQ(environment.alerts->shown().size(), 1u);
    {
        std::lock_guard lock(mutex);
        // Both callers get an answer, so neither is left waiting: one has the button's response,
        // the other NotShown.
        EXPECT_EQ(answers.size(), 2u);
        EXPECT_EQ(std::count(answers.begin(), answers.end(), NativeBridgeAlert::NotShown), 1);
    }
    // The presenter must be free again once the alert is answered, or the next one would be
    // dropped too.
    EXPECT_FALSE(presenter.isAlertPresented());

    // The second button logs the dismissal; the next alert shows again.
    environment.alerts->answerNextWith(platform::AlertSecondButtonReturn);
    presenter.showNetworkDisconnectedAlert();
    ASSERT_TRUE(testing_support::drainMainQueue());
    EXPECT_TRUE(environment.log.contains(QStringLiteral("Alert dismissed.")));
    const auto shown = environment.alerts->shown();
    ASSERT_EQ(shown.size(), 2u);
    // The order of the titles gives the responses their meaning: Try Again is first and Close
    // second, so the second-button answer above means Close.
    EXPECT_EQ(shown.back().alert.buttonTitles, (QStringList{environment.texts->alertTryAgain(), environment.texts->alertClose()}));
    EXPECT_EQ(shown.back().alert.alertStyle, platform::AlertStyle::Informational);

    // An optional tells "not called yet" apart from "called with false"; an empty one does not
    // compare equal to false in the check below.
    std::optional<bool> answered;
    // The two placeholders are filled in order, first with the service's name and then with the
    // error's message, giving "LogoutServices failed: offline".
    environment.texts->setLocalizedLanguageData(QMap<QString, QString>{{QStringLiteral("alert.networkUnavailable.msgLabel"),
                                                                        QStringLiteral("%@ failed: %@")}});
    presenter.showServiceErrorAlert(ServiceError::Logout, platform::Error(QStringLiteral("test"), 1, QStringLiteral("offline")),
                                    [&answered](bool value) { answered = value; });
    EXPECT_EQ(answered, false);  // before the advisor has answered
    ASSERT_TRUE(testing_support::drainMainQueue());
    EXPECT_EQ(environment.alerts->shown().back().alert.informativeText, QStringLiteral("LogoutServices failed: offline"));
}

TEST_F(ScreensTest, NamedColoursFollowTheAppearanceAndAMissingWarningColourIsYellow) {
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(QStringLiteral("Light"), NativeBridgeConstants::interfaceStyleKey);
    const QColor light = nblooks::namedColor(QStringLiteral("NBTextColor"));
    defaults->setObject(QStringLiteral("Dark"), NativeBridgeConstants::interfaceStyleKey);
    const QColor dark = nblooks::namedColor(QStringLiteral("NBTextColor"));
    EXPECT_NE(light, dark);
    // Text has to stand out from its background, so the light appearance uses the darker colour.
    EXPECT_LT(light.lightness(), dark.lightness());
    // The style was written to the shared defaults, so it is taken out again rather than left for
    // later code.
    defaults->removeObjectForKey(NativeBridgeConstants::interfaceStyleKey);
    // An unknown name falls back to black, whereas an unknown symbol below gives a null image.
    EXPECT_EQ(nblooks::namedColor(QStringLiteral("NoSuchColor")), QColor(Qt::black));
    EXPECT_TRUE(nblooks::symbolImage(QStringLiteral("xmark.circle"), Qt::red).isNull() == false);
    EXPECT_TRUE(nblooks::symbolImage(QStringLiteral("star"), Qt::red).isNull());
}

TEST_F(ScreensTest, ViewExtensions) {
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new QWidget;
    nbviews::updateView(&parent, child);
    EXPECT_EQ(child->parentWidget(), nullptr);  // not yet: on the main queue
    ASSERT_TRUE(testing_support::drainMainQueue());
    EXPECT_EQ(child->parentWidget(), &parent);
    EXPECT_EQ(child->geometry(), parent.rect());
    // Removing a widget that is not a child of this parent must leave the real child where it is.
    QWidget stranger;
    nbviews::removeChildViewController(&parent, &stranger);
    EXPECT_EQ(child->parentWidget(), &parent);
    nbviews::removeChildViewController(&parent, child);
    EXPECT_EQ(child->parentWidget(), nullptr);
    // Removal only detaches the child. With no parent left to delete it, the test has to.
    delete child;

    nbviews::showSpinner(&parent);
    // Spinners stack: two calls add two bars and each hideSpinner() takes away one, so calls have
    // to be paired.
    nbviews::showSpinner(&parent);
    EXPECT_EQ(parent.findChildren<QProgressBar*>().size(), 2);
    nbviews::hideSpinner(&parent);
    EXPECT_EQ(parent.findChildren<QProgressBar*>().size(), 1);

    EXPECT_EQ(nbviews::fixedColor(4).alpha(), 0);
    EXPECT_EQ(nbviews::fixedColor(6), QColor(41, 42, 48));
    // Each tilde is replaced, not just a leading one: "~/a~b" becomes the home path, "/a", the
    // home path again and "b", hence 2.
    EXPECT_EQ(nbviews::replacingTildeWithHomeDirectory(QStringLiteral("~/a~b")).count(QDir::homePath()), 2);
    EXPECT_TRUE(nbviews::itemExists(QDir::homePath()));
}
