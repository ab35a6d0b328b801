// The advisor's window list: which customer each window's sessions show, in
// clear and masked form, their status, and the lookups of the customer-id
// field.

#include "app/channels/operations/ScreenSharingSession.h"
#include "app/foundation/QuarkUtil.h"
#include "app/signin/TSUserSession.h"
#include "app/window/TSSAdvisorWindowController.h"
#include "app/window/TSWindowListStore.h"
#include "FakeAdvisorWindowApplication.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/TAVLogger.h"
#include "testing/RecordingLogger.h"

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tessera;

namespace {

const QString A = QStringLiteral("jane.doe@example.com");
const QString M = QStringLiteral("jxxxxxxx@example.com");
const QString B = QStringLiteral("4085550123");

QVariantMap entry(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QVariantMap map;
    for (const auto& [key, value] : values)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

QVariantMap element(const QString& sessionId, const QVariantMap& sessionEntry) {
    return QVariantMap{{sessionId, sessionEntry}};
}

const QVariantMap S1Verified = entry({{"customerCorvanaId", A}, {"maskCustomerCorvanaId", M}, {"isVerified", true}});

// A window whose active session the test chooses.
class TestWindow : public TSSAdvisorWindowController {
public:
    using TSSAdvisorWindowController::TSSAdvisorWindowController;
    std::shared_ptr<ScreenSharingSession> getActiveSession() const override { return active; }
    void activate(const QString& sessionId, const QVariant& clearIdentifier = {}) {
        QVariantMap info{{QStringLiteral("sessionId"), sessionId.toLongLong()}};
        if (clearIdentifier.isValid())
            info.insert(QStringLiteral("customerCorvanaId"), clearIdentifier);
        active = std::make_shared<ScreenSharingSession>(ScreenSharingSession::Kind::ScreenSharing, nullptr, info);
    }
    std::shared_ptr<ScreenSharingSession> active;
};

class WindowListTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSUserSession::resetCurrentSessionForTesting();
        badge->hide();
        tav::TAVLogger::setLogLevel(6);
        tav::LogRegistry::shared().addLogger(log);
    }
    void TearDown() override {
        tav::LogRegistry::shared().removeAllLoggers();
        tav::TAVLogger::resetForTesting();
        TSUserSession::resetCurrentSessionForTesting();
    }

    static void storeList(const QVariant& list) {
        TSUserSession::currentSession()->setInfoValue(TSWindowListStore::WindowListKey, list);
    }
    static QVariant storedList() {
        return TSUserSession::currentSession()->info().value(TSWindowListStore::WindowListKey);
    }
    static QVariantList windowArray(const QString& windowID = QStringLiteral("W1")) {
        return storedList().toMap().value(windowID).toList();
    }
    bool badgeShown() const { return !badge->isHidden(); }

    // The windows are made with an application of their own, which the
    // window list does not ask.
    const window_testing::FakeAdvisorWindowApplication application{};
    TestWindow window{QStringLiteral("W1"), application.application()};
    QLineEdit& field = *window.customerCorvanaIdTextField();
    QWidget* badge = window.selfsureBadge();
    std::shared_ptr<testing_support::RecordingLogger> log = std::make_shared<testing_support::RecordingLogger>();
};

// The first session s1 of window W1 was listed by the request window for the
// verified customer A, shown masked as M.
TEST_F(WindowListTest, TheFieldsTextIsTradedForTheClearIdentifierOnlyWhenItIsTheListedMaskedForm) {
    storeList(QVariantMap{{QStringLiteral("W1"), QVariantList{element(QStringLiteral("1"), S1Verified)}}});
    window.activate(QStringLiteral("1"));
    struct Row {
        QString fieldText;
        QString expected;
        bool badge;
    };
    for (const Row& row : {Row{M, A, true}, Row{QStringLiteral(" \t") + M + QStringLiteral("\t "), A, true},
                           Row{B, B, false}, Row{QStringLiteral("  ") + B, B, false}}) {
        badge->setVisible(!row.badge);
        field.setText(row.fieldText);
        EXPECT_EQ(window.getOriginalCorvanaID(), row.expected) << row.fieldText.toStdString();
        EXPECT_EQ(badgeShown(), row.badge) << row.fieldText.toStdString();
    }

    // A session the list does not name is looked up through the first entry.
    window.activate(QStringLiteral("9"));
    field.setText(M);
    EXPECT_EQ(window.getOriginalCorvanaID(), A);
}

TEST_F(WindowListTest, AFurtherSessionTakesTheFirstCustomerWhenTheFieldShowsItAndTheFieldsTextOtherwise) {
    const QVariantList first{element(QStringLiteral("1"), S1Verified)};
    storeList(QVariantMap{{QStringLiteral("W1"), first}, {QStringLiteral("W2"), QVariantList()}});

    field.setText(M);
    window.addCustomerIdInWindowList(QStringLiteral("2"));
    field.setText(B);
    window.addCustomerIdInWindowList(QStringLiteral("3"));
    EXPECT_EQ(windowArray(), (QVariantList{first.first(),
                                           element(QStringLiteral("2"), entry({{"customerCorvanaId", A},
                                                                               {"maskCustomerCorvanaId", M}})),
                                           element(QStringLiteral("3"),
                                                   entry({{"customerCorvanaId", B},
                                                          {"maskCustomerCorvanaId",
                                                           QuarkUtil::maskCustomerCorvanaIDWithCustomerID(B)}}))}));

    // The first session again adds nothing; without an identifier the active
    // session is the one listed.
    window.addCustomerIdInWindowList(QStringLiteral("1"));
    EXPECT_EQ(windowArray().size(), 3);
    window.activate(QStringLiteral("4"));
    window.addCustomerIdInWindowList(std::nullopt);
    EXPECT_EQ(windowArray().size(), 4);
    EXPECT_TRUE(windowArray().last().toMap().contains(QStringLiteral("4")));

    // A window whose array is empty or missing gets nothing.
    TestWindow other(QStringLiteral("W2"), application.application());
    other.addCustomerIdInWindowList(QStringLiteral("5"));
    TestWindow third(QStringLiteral("W3"), application.application());
    third.addCustomerIdInWindowList(QStringLiteral("6"));
    EXPECT_EQ(storedList().toMap().value(QStringLiteral("W2")), QVariant(QVariantList()));
    EXPECT_FALSE(storedList().toMap().contains(QStringLiteral("W3")));
}

TEST_F(WindowListTest, AStatusUpdateMovesTheSessionsElementToTheEnd) {
    const QVariantMap s2 = entry({{"customerCorvanaId", B}});
    storeList(QVariantMap{
        {QStringLiteral("W1"), QVariantList{element(QStringLiteral("1"), S1Verified), element(QStringLiteral("2"), s2)}}});

    window.updateSessionStatusInWindowList(QStringLiteral("1"), TSWindowListStore::ActiveStatus);
    QVariantMap s1Active = S1Verified;
    s1Active.insert(QStringLiteral("SessionStatus"), QStringLiteral("Active"));
    const QVariantList moved{element(QStringLiteral("2"), s2), element(QStringLiteral("1"), s1Active)};
    EXPECT_EQ(windowArray(), moved);

    // The line carries the list with masked identifiers only.
    const QString line = log->takeTexts().join(u'\n');
    EXPECT_TRUE(line.contains(QStringLiteral("Active session user inside advisor window controller"))) << line.toStdString();
    EXPECT_TRUE(line.contains(M)) << line.toStdString();
    EXPECT_FALSE(line.contains(A)) << line.toStdString();
    EXPECT_FALSE(line.contains(B)) << line.toStdString();

    // An unknown session, or a window without an array: nothing is stored.
    window.updateSessionStatusInWindowList(QStringLiteral("7"), TSWindowListStore::EndedStatus);
    EXPECT_EQ(windowArray(), moved);
    TestWindow other(QStringLiteral("W9"), application.application());
    other.updateSessionStatusInWindowList(QStringLiteral("1"), TSWindowListStore::EndedStatus);
    EXPECT_EQ(storedList().toMap().keys(), QStringList{QStringLiteral("W1")});
}

TEST_F(WindowListTest, TheMaskedIdentifierOfTheActiveSession) {
    storeList(QVariantMap{{QStringLiteral("W1"), QVariantList{element(QStringLiteral("1"), S1Verified),
                                                              element(QStringLiteral("2"), entry({{"isVerified", 1}}))}}});
    struct Row {
        const char* session;
        QVariant clear;
        std::optional<QString> expected;
    };
    for (const Row& row : {Row{"1", B, M}, Row{"2", B, std::nullopt}, Row{"3", B, B}, Row{"3", QVariant(), std::nullopt}}) {
        window.activate(QString::fromLatin1(row.session), row.clear);
        EXPECT_EQ(window.getMaskCorvanaID(), row.expected) << row.session;
    }
    TestWindow unlisted(QStringLiteral("W2"), application.application());
    unlisted.activate(QStringLiteral("1"), A);
    EXPECT_EQ(unlisted.getMaskCorvanaID(), A);
}

TEST_F(WindowListTest, TheIdentifierShownForAHostsSession) {
    const QVariantMap unverified = entry({{"customerCorvanaId", B}, {"maskCustomerCorvanaId", QStringLiteral("xx23")}});
    storeList(QVariantMap{
        {QStringLiteral("W1"), QVariantList{element(QStringLiteral("1"), S1Verified), element(QStringLiteral("2"), unverified),
                                            element(QStringLiteral("3"), entry({{"customerCorvanaId", A}}))}},
        {QStringLiteral("W2"), QVariantList{QVariantMap()}}});
    enum Badge { Left, Shown, Hidden };
    struct Row {
        const char* window;
        const char* session;
        QString fieldText;
        QString expected;
        Badge badge;
    };
    const Row rows[] = {
        {"W1", "1", QStringLiteral("typed"), M, Shown},          // listed with a masked form
        {"W1", "2", QStringLiteral("typed"), QStringLiteral("xx23"), Hidden},
        {"W1", "3", QStringLiteral("typed"), QStringLiteral("typed"), Hidden},  // listed without one
        {"W1", "9", M, A, Shown},                                  // unlisted: the first entry's
        {"W1", "9", QStringLiteral("typed"), QStringLiteral("typed"), Left},
        {"W2", "9", QStringLiteral("typed"), QStringLiteral(""), Left},  // a first element without keys
        {"W3", "9", QStringLiteral("typed"), QStringLiteral("typed"), Left},  // no array
    };
    for (const Row& row : rows) {
        TestWindow shown(QString::fromLatin1(row.window), application.application());
        shown.activate(QString::fromLatin1(row.session));
        shown.customerCorvanaIdTextField()->setText(row.fieldText);
        for (const bool before : {false, true}) {
            shown.selfsureBadge()->setVisible(before);
            EXPECT_EQ(shown.verifiedCustometIdForQuillet(), row.expected) << row.window << " " << row.session;
            EXPECT_EQ(!shown.selfsureBadge()->isHidden(), row.badge == Left ? before : row.badge == Shown)
                << row.window << " " << row.session;
        }
    }

    // setMaskCorvanaID finds the active session's window and shows its customer.
    TestWindow fresh(QStringLiteral("unassigned"), application.application());
    fresh.activate(QStringLiteral("2"));
    fresh.setMaskCorvanaID();
    EXPECT_EQ(fresh.windowID(), QStringLiteral("W1"));
    EXPECT_EQ(fresh.customerCorvanaIdTextField()->text(), QStringLiteral("xx23"));
}

TEST_F(WindowListTest, AListOfTheWrongFormIsLoggedAndLeftAsItIs) {
    const QVariant lists[] = {
        QStringLiteral("not a dictionary"),
        QVariantMap{{QStringLiteral("W1"), QVariantMap{{QStringLiteral("1"), S1Verified}}}},
        QVariantMap{{QStringLiteral("W1"), QVariantList{element(QStringLiteral("1"), S1Verified), QStringLiteral("x")}}},
        QVariantMap{{QStringLiteral("W1"), QVariantList{QVariantMap{{QStringLiteral("1"), A}}}}},
    };
    for (const QVariant& list : lists) {
        storeList(list);
        window.activate(QStringLiteral("1"), B);
        field.setText(M);
        badge->hide();
        window.addCustomerIdInWindowList(QStringLiteral("2"));
        window.updateSessionStatusInWindowList(QStringLiteral("1"), TSWindowListStore::ActiveStatus);
        EXPECT_EQ(storedList(), list);
        EXPECT_EQ(window.getOriginalCorvanaID(), M);
        EXPECT_EQ(window.verifiedCustometIdForQuillet(), M);
        EXPECT_EQ(window.getMaskCorvanaID(), B);
        EXPECT_FALSE(badgeShown());
        const QStringList lines = log->takeTexts();
        EXPECT_TRUE(lines.filter(QStringLiteral("; it is left as it is")).size() >= 1) << lines.join(u'\n').toStdString();
        EXPECT_FALSE(lines.join(u'\n').contains(A));
    }
}

TEST_F(WindowListTest, TheWindowIsTheOneWhoseListHoldsTheSession) {
    storeList(QVariantMap{{QStringLiteral("W1"), QVariantList{element(QStringLiteral("1"), S1Verified)}},
                          {QStringLiteral("W2"), QVariantList{element(QStringLiteral("2"), QVariantMap())}}});
    TestWindow unassigned(QStringLiteral("W0"), application.application());
    unassigned.assignWindowIDForSession(QStringLiteral("7"));
    EXPECT_EQ(unassigned.windowID(), QStringLiteral("W0"));
    unassigned.assignWindowIDForSession(QStringLiteral("2"));
    EXPECT_EQ(unassigned.windowID(), QStringLiteral("W2"));
}

} // namespace
