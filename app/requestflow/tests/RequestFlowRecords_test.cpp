// The records the share flows share (customer details, request and session
// models, the progress record) and the request flow's link text view and
// radio group.

#include "app/views/KeyboardAwareGroupView.h"
#include "app/requestflow/TSTextView.h"
#include "app/shareflows/CorvanaIDDetail.h"
#include "app/shareflows/Hyperlink.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/SessionDetailKeys.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "platform/ui/UrlOpener.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using tessera::CorvanaIDDetail;
using tessera::ProgressViewModel;
using tessera::TSBaseShareModel;
using tessera::TSBaseShareSessionModel;

// A request model that takes every session (the base takes none).
class OpenRequest : public TSBaseShareModel {
public:
    static std::shared_ptr<OpenRequest> create() { return std::shared_ptr<OpenRequest>(new OpenRequest()); }
    std::shared_ptr<TSBaseShareSessionModel> add(const QVariantMap& details) {
        auto session = std::make_shared<TSBaseShareSessionModel>(shared_from_this(), details);
        appendSession(session, 100);
        return session;
    }

private:
    OpenRequest() = default;
};

TEST(CorvanaIDDetail, DefaultsAndTheMaskedIdentifier) {
    const CorvanaIDDetail empty;
    EXPECT_TRUE(empty.macOSAccess);
    EXPECT_FALSE(empty.iOSAccess || empty.selfsureAccess || empty.isSelfsureVerified);
    EXPECT_EQ(empty.devices, tessera::Devices());
    EXPECT_FALSE(empty.verifiedOS);

    // Masked for the screen, verified or not.
    CorvanaIDDetail customer;
    customer.customerCorvanaId = QStringLiteral("ann@corvana.example");
    EXPECT_EQ(customer.getMaskCorvanaID(), QStringLiteral("axx@corvana.example"));
    customer.isSelfsureVerified = true;
    EXPECT_EQ(customer.getMaskCorvanaID(), QStringLiteral("axx@corvana.example"));
    customer.customerCorvanaId = QStringLiteral("a@corvana.example");
    EXPECT_EQ(customer.getMaskCorvanaID(), QStringLiteral("a@corvana.example")) << "too short for the mask";

    EXPECT_FALSE((tessera::VerifiedOS{true, true, std::nullopt}.isKnown()));
    EXPECT_TRUE((tessera::VerifiedOS{false, true, false}.isKnown()));
}

TEST(TSBaseShareSessionModel, SessionDetailsForTheHostNeverCarryTheToken) {
    const auto request = OpenRequest::create();
    const auto session = request->add({{"iOSSession", "YES"}, {"SST_CONSULT_TRANSFER", "Yes"}});
    EXPECT_EQ(session->getSessiondetails(), (QVariantMap{{"iOSSession", "YES"}}));
    EXPECT_EQ(session->parentRequest(), request);

    tessera::SessionDetails details;
    details.sstId = QStringLiteral("A");
    details.ssToken = QStringLiteral("secret");
    details.sstSessionId = QStringLiteral("S");
    details.ssType = QStringLiteral("SST");
    session->setSessionInitiationDetails(tessera::SessionInfo{details});
    EXPECT_EQ(session->getSessiondetails(),
              (QVariantMap{{"iOSSession", "YES"}, {"sstId", "A"}, {"ssType", "SST"}, {"sstSessionId", "S"}}));

    const std::pair<QVariant, bool> transfers[] = {
        {"YES", true}, {"Yes", true}, {"yes", true}, {"true", false}, {"1", false}, {true, false}, {QVariant(), false}};
    for (const auto& [value, expected] : transfers) {
        session->setCustomerSessionInfoValue(QStringLiteral("SST_CONSULT_TRANSFER"), value);
        EXPECT_EQ(session->isSSTConsultTransfer(), expected) << qPrintable(value.toString());
    }
    session->setCustomerSessionInfoValue(QStringLiteral("iOSSession"), true);
    EXPECT_FALSE(session->getSessiondetails().contains("iOSSession")) << "only as text";
}

TEST(TSBaseShareModel, SessionsAreRemovedByIdentityFirstOccurrenceOnly) {
    EXPECT_FALSE(TSBaseShareModel::createShareModel({}));
    const auto request = OpenRequest::create();
    EXPECT_FALSE(request->canAddSession());
    const auto first = request->add({});
    const auto second = request->add({});
    request->setInternalSessions({first, second, first});
    request->removeSession(std::make_shared<TSBaseShareSessionModel>(request, QVariantMap()));
    EXPECT_EQ(request->allSessions().size(), 3);
    request->removeSession(first);
    EXPECT_EQ(request->allSessions(), (TSBaseShareModel::Sessions{second, first}));

    // A session does not keep its request alive.
    std::weak_ptr<OpenRequest> weak = request;
    const auto kept = first;
    request->setInternalSessions({});
    const_cast<std::shared_ptr<OpenRequest>&>(request).reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(kept->parentRequest());
}

TEST(ProgressViewModel, EveryStoreIsToldWithOldAndNewValues) {
    ProgressViewModel progress;
    EXPECT_EQ(progress.customerIDValidated(), QStringLiteral("Success"));
    for (const QString& key : {ProgressViewModel::deviceFoundFlagKey, ProgressViewModel::invitationReceivedFlagKey,
                               ProgressViewModel::inviteAcceptedKey, ProgressViewModel::tcAcceptedKey,
                               ProgressViewModel::customerSessionStatusKey})
        EXPECT_EQ(progress.value(key), QVariant(QStringLiteral(""))) << qPrintable(key);
    EXPECT_EQ(progress.deviceCount(), QStringLiteral("0"));
    EXPECT_EQ(progress.validatedDeviceCount(), QStringLiteral("0"));
    EXPECT_TRUE(progress.userSettings().isEmpty());
    EXPECT_TRUE(progress.sessionUserInfo().isEmpty());
    EXPECT_EQ(progress.error().code(), 0);
    EXPECT_TRUE(progress.error().domain().isEmpty());

    std::vector<std::pair<QVariant, QVariant>> seen;
    const auto token = progress.addObserver(ProgressViewModel::deviceFoundFlagKey,
                                            [&seen](const QString&, const QVariant& old, const QVariant& now) { seen.emplace_back(old, now); });
    progress.setDeviceFoundFlag(QStringLiteral("YES"));
    EXPECT_TRUE(progress.setValue(ProgressViewModel::deviceFoundFlagKey, QStringLiteral("YES")));
    EXPECT_EQ(seen, (std::vector<std::pair<QVariant, QVariant>>{{QStringLiteral(""), QStringLiteral("YES")},
                                                                {QStringLiteral("YES"), QStringLiteral("YES")}}));
    progress.setTcAccepted(QStringLiteral("YES"));
    EXPECT_EQ(seen.size(), 2u) << "observers hear only their key";
    progress.removeObserver(token);

    EXPECT_FALSE(progress.setValue(ProgressViewModel::deviceFoundFlagKey, 1)) << "a value of another type";
    EXPECT_FALSE(progress.setValue(QStringLiteral("unknown"), QStringLiteral("x")));
    EXPECT_EQ(progress.deviceFoundFlag(), QStringLiteral("YES"));
    EXPECT_TRUE(progress.setValue(ProgressViewModel::errorKey, QVariant::fromValue(platform::Error(QStringLiteral("d"), 4))));
    EXPECT_EQ(progress.error().code(), 4);

    QVariantMap settings{{"a", 1}};
    progress.setUserSettings(settings);
    settings.insert("b", 2);
    EXPECT_EQ(progress.userSettings(), (QVariantMap{{"a", 1}})) << "stored as a copy";
}

TEST(Hyperlink, TheLinkTakesThePlaceholdersPlaceOrFollowsThePrefix) {
    const QString address = QStringLiteral("https://help.corvana.example/a");
    struct Case {
        const char* name;
        QString prefix;
        QString title;
        QString text;
        qsizetype linkAt;  // -1: no link
    };
    const Case cases[] = {
        {"placeholder in the middle", "See XXXX for help", "this page", "See this page for help.", 4},
        {"placeholder twice", "XXXX or XXXX", "here", "here or XXXX.", 0},
        {"no placeholder", "See", "here", "See here .", 4},
        {"empty title", "See XXXX", "", "See XXXX.", -1},
        {"an emoji title", "Tap XXXX", QStringLiteral("go \U0001F600"), QStringLiteral("Tap go \U0001F600."), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::AttributedString text = tessera::composeLinkedText(c.prefix, c.title, address, QStringLiteral("."));
        EXPECT_EQ(text.string(), c.text);
        if (c.linkAt < 0) {
            for (const platform::AttributedRun& run : text.runs())
                EXPECT_FALSE(run.attributes.link);
            continue;
        }
        for (qsizetype i = 0; i < c.title.size(); ++i) {
            const auto attributes = text.attributesAt(c.linkAt + i);
            ASSERT_TRUE(attributes);
            EXPECT_TRUE(attributes->underline);
            EXPECT_EQ(attributes->color, platform::TextAttributes::Color::Blue);
            EXPECT_EQ(attributes->link, QUrl(address));
        }
        EXPECT_FALSE(text.attributesAt(c.linkAt + c.title.size())->underline) << "the text after the link is plain";
        if (c.linkAt > 0) {
            EXPECT_FALSE(text.attributesAt(c.linkAt - 1)->underline);
        }
    }
    const platform::AttributedString broken = tessera::hyperlinkFromString(QStringLiteral("here"), QStringLiteral("http://a b"));
    EXPECT_FALSE(broken.runs().front().attributes.link) << "an address that does not parse";
    EXPECT_TRUE(broken.runs().front().attributes.underline);
}

TEST(TSTextView, AClickOnTheLinksGlyphsOpensItsAddress) {
    QWidget window;
    auto* view = new tessera::TSTextView(&window);
    view->setGeometry(0, 0, 400, 60);
    window.resize(400, 60);
    window.show();
    view->setConstantAttributedStringPrefix(QStringLiteral("Read XXXX before you start"));
    view->setHyperlink({QStringLiteral("the guide"), QStringLiteral("https://help.corvana.example/guide")});
    EXPECT_EQ(view->attributedText().string(), QStringLiteral("Read the guide before you start"));
    QPushButton* button = view->linkButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(view->viewport()->findChildren<QPushButton*>().size(), 1) << "a rebuilt text keeps one button";
    EXPECT_EQ(button->accessibleName(), QStringLiteral("the guide"));

    // The button covers the link's glyphs and nothing left of them.
    const QFontMetrics metrics(view->document()->defaultFont());
    const QRect glyphs = button->geometry();
    EXPECT_GT(glyphs.width(), 0);
    EXPECT_GT(glyphs.left(), metrics.horizontalAdvance(QStringLiteral("Read")));

    platform::ui::UrlOpener::startRecording();
    const auto click = [](QWidget* target, QPoint at) {
        QWidget* hit = target->childAt(at);
        QWidget* receiver = hit ? hit : target;
        const QPoint local = receiver->mapFrom(target, at);
        QMouseEvent press(QEvent::MouseButtonPress, local, receiver->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, receiver->mapToGlobal(local), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &release);
    };
    click(view->viewport(), QPoint(2, glyphs.center().y()));  // on "Read"
    EXPECT_TRUE(platform::ui::UrlOpener::recorded().empty());
    click(view->viewport(), glyphs.center());
    EXPECT_EQ(platform::ui::UrlOpener::recorded(), (std::vector<QUrl>{QUrl(QStringLiteral("https://help.corvana.example/guide"))}));

    // Without a title there is no button; an address that does not parse opens nothing.
    view->setHyperlink({QString(), QStringLiteral("https://help.corvana.example/guide")});
    EXPECT_FALSE(view->linkButton());
    view->setHyperlink({QStringLiteral("guide"), QStringLiteral("http://a b")});
    view->cpButtonClicked();
    EXPECT_EQ(platform::ui::UrlOpener::recorded().size(), 1u);
    platform::ui::UrlOpener::stopRecording();
}

TEST(KeyboardAwareGroupView, TabReachesOnlyTheSelectedButton) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* group = new tessera::KeyboardAwareGroupView(&window);
    auto* groupLayout = new QHBoxLayout(group);
    QList<tessera::KeyboardAwareGroupViewButton*> buttons;
    for (const char* name : {"iOS", "macOS", "visionOS"}) {
        auto* button = new tessera::KeyboardAwareGroupViewButton(QString::fromLatin1(name), group);
        groupLayout->addWidget(button);
        buttons.append(button);
    }
    group->setAllButtons(buttons);
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(group);
    layout->addWidget(after);
    window.show();
    QApplication::setActiveWindow(&window);

    const auto tabFrom = [&](QWidget* from) {
        from->setFocus();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(from, &tab);
        return QApplication::focusWidget();
    };
    // None selected: the group is passed over.
    EXPECT_FALSE(buttons.at(0)->canBecomeKeyView());
    EXPECT_EQ(tabFrom(before), after);
    buttons.at(1)->setChecked(true);
    EXPECT_TRUE(buttons.at(1)->canBecomeKeyView());
    EXPECT_EQ(tabFrom(before), buttons.at(1));
    buttons.at(2)->setChecked(true);
    EXPECT_FALSE(buttons.at(1)->isChecked()) << "one button of the group at a time";
    EXPECT_EQ(tabFrom(before), buttons.at(2));
    EXPECT_EQ(tabFrom(buttons.at(2)), after) << "and on past the group";

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(group);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->text(QAccessible::Description), tessera::KeyboardAwareGroupView::RadioGroupDescription);
}

TEST(SessionDetailKeys, KeysAndFixedValuesAreExact) {
    namespace Keys = tessera::BastionSessionDetailsKeys;
    EXPECT_EQ(Keys::caseId, QStringLiteral("CASEID"));
    EXPECT_EQ(Keys::type, QStringLiteral("type"));
    EXPECT_EQ(Keys::selfsureVerifiedCustomer, QStringLiteral("selfsureVerifiedCustomer"));
    EXPECT_EQ(Keys::lsid, QStringLiteral("LSID"));
    EXPECT_EQ(tessera::SelfsureKeys::windowList, QStringLiteral("WindowList"));
    EXPECT_EQ(tessera::StandaloneDetails::quillet, QStringLiteral("QUILLET"));
    EXPECT_EQ(tessera::ResponseCodes::unknownError, 2);
}

} // namespace
