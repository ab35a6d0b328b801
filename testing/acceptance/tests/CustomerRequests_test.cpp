// What the advisor asks of the customer's device during a session, through
// the advisor window: a message, a link, clipboard text and the system report.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QFile>
#include <QUrl>

namespace {

using namespace acceptance;

class CustomerRequests : public AcceptanceTest {
protected:
    // Opens the message popover from the toolbar.
    std::optional<XWindow> openMessages(const XWindow& window) {
        if (!screen.clickText(window, QStringLiteral("Message"), toolbar(window)))
            return std::nullopt;
        return screen.waitForOtherWindow(*application, {window.id}, QStringLiteral("Cancel"));
    }

    // Sends a text of the kind ("Message", "Link", "Clipboard") from the popover.
    void send(const XWindow& window, const QString& kind, const QString& text) {
        const auto popover = openMessages(window);
        ASSERT_TRUE(popover) << "the message popover opens";
        ASSERT_TRUE(screen.clickText(*popover, kind)) << kind.toStdString();
        // The text field lies above the row of Cancel and Send.
        const auto cancel = AdvisorScreen::find(AdvisorScreen::read(screen.grab(*popover)), QStringLiteral("Cancel"));
        ASSERT_TRUE(cancel);
        screen.click(*popover, QPoint(popover->frame.width() / 2, cancel->top() - 16));
        screen.type(text);
        screen.keep(screen.grab(*popover), QStringLiteral("compose-") + kind.toLower());
        ASSERT_TRUE(screen.clickText(*popover, QStringLiteral("Send")));
    }
};

TEST_F(CustomerRequests, AMessageALinkAndClipboardTextReachTheCustomerAndTheirOutcomesShowInTheWindow) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    auto& device = suite.device();

    ASSERT_NO_FATAL_FAILURE(send(*window, QStringLiteral("Message"), QStringLiteral("Please open Settings")));
    EXPECT_TRUE(device.waitFor(QStringLiteral("request ShowMessage Please open Settings")));
    ASSERT_NO_FATAL_FAILURE(send(*window, QStringLiteral("Link"), QStringLiteral("https://support.corvana.example/reset")));
    EXPECT_TRUE(device.waitFor(QStringLiteral("request OpenURL https://support.corvana.example/reset")));
    ASSERT_NO_FATAL_FAILURE(send(*window, QStringLiteral("Clipboard"), QStringLiteral("ABC-123-XYZ")));
    EXPECT_TRUE(device.waitFor(QStringLiteral("request PutTextIntoClipboard ABC-123-XYZ")));

    // The customer opened the link and took the text: the list of the
    // session's messages says so.
    const auto popover = openMessages(*window);
    ASSERT_TRUE(popover);
    ASSERT_TRUE(screen.clickFirstText(*popover, {QStringLiteral("See All Messages"), QStringLiteral("LOC_SeeAllMessages")}));
    const auto list = screen.waitForOtherWindow(*application, {window->id, popover->id}, QStringLiteral("Messages"));
    ASSERT_TRUE(list) << "the list of messages opens";
    QImage shown;
    EXPECT_TRUE(screen.waitForPicture(*list, [](const QImage& picture) {
        const QString text = AdvisorScreen::readText(picture);
        return text.contains(QStringLiteral("Opened")) && text.contains(QStringLiteral("Copied"));
    }, &shown)) << AdvisorScreen::readText(shown).toStdString();
    screen.keep(shown, QStringLiteral("messages-list"));
}

TEST_F(CustomerRequests, TheSystemReportAskedFromTheSummaryRowIsOpenedFromIt) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Request System Information")));
    EXPECT_TRUE(suite.device().waitFor(QStringLiteral("request SystemInfo 1")));

    // The report has come: the row offers to open it, and the desktop opens its file.
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return AdvisorScreen::find(AdvisorScreen::read(picture, QRect(1000, 60, 280, 300)), QStringLiteral("Open Report")).has_value(); }, &shown))
        << screen.keep(shown, QStringLiteral("no-open-report")).toStdString();
    screen.keep(shown, QStringLiteral("report-arrived"));
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Open Report")));
    QString opened;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const QStringList all = suite.openedByDesktop();
        return !all.isEmpty() && !(opened = all.last()).isEmpty();
    }, Long)) << "the desktop was asked to open the report";
    const QString path = QUrl(opened).isLocalFile() ? QUrl(opened).toLocalFile() : opened;
    EXPECT_TRUE(path.endsWith(QStringLiteral(".spx"))) << path.toStdString();
    QFile report(path);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_TRUE(report.readAll().contains("Architecture")) << "the device's report is in the file";
}

} // namespace
