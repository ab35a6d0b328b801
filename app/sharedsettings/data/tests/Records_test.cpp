// The records of a shared-settings window: request and session models, the
// session identifiers, the advisor record with its observed sign-in status,
// the shared-settings profile, and the customer's device records.

#include "SharedSettingsTestSupport.h"

#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/sharedsettings/data/SharedSettingsUtility.h"
#include "app/sharedsettings/data/TSBaseViewModel.h"
#include "app/shareflows/Device.h"
#include "platform/Json.h"

namespace tessera {
namespace {

TEST(SharedSettingsRecords, ARequestHoldsAtMostSixSessions) {
    const auto request = SharedSettingsModel::createShareModel();
    request->setSelectedModelIndex(0);
    for (int i = 0; i < 7; ++i)
        request->addSession({{"CASEID", QString::number(i)}});
    const auto sessions = request->internalSessions();
    ASSERT_EQ(sessions.size(), 6);
    EXPECT_FALSE(request->canAddSession());
    EXPECT_EQ(request->selectedModelIndex(), 0);
    EXPECT_EQ(sessions.at(5)->customerSessionInfo(), (QVariantMap{{"CASEID", "5"}}));
    EXPECT_EQ(sessions.at(5)->parentRequest(), request);
    EXPECT_TRUE(std::dynamic_pointer_cast<SharedSettingsSessionModel>(sessions.at(5)));
}

TEST(SharedSettingsRecords, SessionIdentifiersOfTheInitiateReply) {
    const auto& utility = *SharedSettingsUtility::shared();
    const auto partial = utility.decode<SessionInfo>(
        {{"api", 5004}, {"returnParams", QVariantMap{{"sstId", "A-1"}, {"sstSessionId", "S-2"}, {"extra", 1}}}});
    ASSERT_TRUE(partial && partial->sessionDetails);
    EXPECT_EQ(partial->sessionDetails->sstId, "A-1");
    EXPECT_EQ(partial->sessionDetails->sstSessionId, "S-2");
    EXPECT_FALSE(partial->sessionDetails->ssToken || partial->sessionDetails->ssType || partial->sessionDetails->lsid);
    EXPECT_EQ(platform::writeJson(partial->toJson()).value(), QByteArray(R"({"returnParams":{"sstId":"A-1","sstSessionId":"S-2"}})"));

    const auto without = utility.decode<SessionInfo>({{"api", 5004}});
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->sessionDetails);

    // A wrong type fails the whole record, with one line on standard output.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(utility.decode<SessionInfo>({{"returnParams", QVariantMap{{"sstId", "A-1"}, {"lsid", 12}}}}));
    EXPECT_FALSE(utility.decode<SessionInfo>({{"returnParams", QVariantMap{{"data", QByteArray("x")}}}}));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed;

    EXPECT_EQ(SessionDetails{}.description(), QStringLiteral("sstId:  \n ssToken:  \n sstSessionId:  \n ssType:  \n lsid:  \n "));

    const platform::Error error = utility.makeError(1088, std::nullopt, QVariantMap{{"responseMessage", "no"}});
    EXPECT_EQ(error.domain(), "");
    EXPECT_EQ(error.code(), 1088);
    EXPECT_EQ(error.userInfo().value("responseMessage"), "no");
    EXPECT_EQ(platform::writeJson(CustomerSettingsResultsInfo{}.toJson()).value(), QByteArray("{}"));
}

TEST(SharedSettingsRecords, SharedSettingsProfile) {
    const struct {
        const char* name;
        std::optional<QVariantMap> profile;
        bool access, restricted, standalone, osSupported, menu;
    } rows[] = {
        {"no profile", std::nullopt, false, false, false, false, false},
        {"access", QVariantMap{{"sharedSettingsAccess", true}}, true, false, false, false, true},
        {"access restricted", QVariantMap{{"sharedSettingsAccess", true}, {"restrictedAccess", true}}, true, true, false, false, false},
        {"numbers 1 and 0", QVariantMap{{"sharedSettingsAccess", 1}, {"restrictedAccess", 0}, {"advisorOSSupported", 1}},
         true, false, false, true, true},
        {"other numbers", QVariantMap{{"sharedSettingsAccess", 2}}, false, false, false, false, false},
        {"texts", QVariantMap{{"sharedSettingsAccess", "true"}, {"standaloneAccess", "YES"}}, false, false, false, false, false},
        {"standalone", QVariantMap{{"standaloneAccess", true}}, false, false, true, false, false},
    };
    SharedSettingsUserSession session;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        session.setSstProfile(row.profile);
        EXPECT_EQ(session.getSharedSettingsAccess(), row.access);
        EXPECT_EQ(session.getSharedSettingsRestrictedAccessFlag(), row.restricted);
        EXPECT_EQ(session.getStandaloneAccessForSharedSettings(), row.standalone);
        EXPECT_EQ(session.getAdvisorOSSupported(), row.osSupported);
        EXPECT_EQ(session.isDisplayMenu(), row.menu);
    }
    session.initializeWith(QVariantMap{{"sharedSettingsAccess", true}});
    session.initializeWith(QVariantList{});
    session.initializeWith(QStringLiteral("profile"));
    EXPECT_TRUE(session.isDisplayMenu());
}

TEST(SharedSettingsRecords, AdvisorRecordFromTheSignInReply) {
    AdvisorInfo advisor;
    EXPECT_EQ(advisor.signingStatus(), QStringLiteral(""));
    const AdvisorInfoFields initial = advisor.fields();
    EXPECT_FALSE(initial.isSSTLoginFailed);
    EXPECT_FALSE(initial.sstID);
    EXPECT_EQ(initial.businessUnit, QStringLiteral(""));

    EXPECT_FALSE(advisor.applySignInReply({{"sstId", ""}, {"tesseraId", "4242"}}));
    EXPECT_FALSE(advisor.applySignInReply({{"sstId", 17}}));
    EXPECT_FALSE(advisor.fields().sstTesseraId);

    ASSERT_TRUE(advisor.applySignInReply({{"sstId", "SST-1"},
                                          {"tesseraId", "4242"},
                                          {"advisorZuid", 5},
                                          {"businessUnit", "AC"},
                                          {"sharedSettingsProfile", QVariantMap{{"sharedSettingsAccess", true}, {"standaloneAccess", "yes"}}}}));
    const AdvisorInfoFields fields = advisor.fields();
    EXPECT_EQ(fields.sstID, "SST-1");
    EXPECT_EQ(fields.sstTesseraId, "4242");
    EXPECT_FALSE(fields.sstAdvisorZuid);
    EXPECT_EQ(fields.businessUnit, "AC");
    EXPECT_EQ(fields.advisorSiteName, QStringLiteral(""));
    EXPECT_EQ(fields.sstSharedSettingsAccess, true);
    // Missing from the profile: absent, which the sign-in checks read as supported.
    EXPECT_FALSE(fields.sstAdvisorOSSupported);
    EXPECT_FALSE(fields.standaloneAccess);
}

// Every store reaches the observers, also of the same value; observers may
// read the record again.
TEST(SharedSettingsRecords, SigningStatusIsObserved) {
    TSBaseViewModel viewModel;
    viewModel.signingInProgress();  // no request: nothing to store

    const auto request = SharedSettingsModel::createShareModel();
    const auto advisor = std::make_shared<AdvisorInfo>();
    request->setAdvisorInfo(advisor);
    viewModel.setSessionRequest(request);
    QStringList seen;
    advisor->addSigningStatusObserver([&](const AdvisorInfo::SigningStatus& before, const AdvisorInfo::SigningStatus& after) {
        seen << before.value_or("none") + " > " + after.value_or("none") + " / " + advisor->signingStatus().value_or("none");
        advisor->fields();
    });
    viewModel.signingInProgress();
    viewModel.signingInProgress();
    viewModel.signingFailure();
    viewModel.signingSuccess();
    EXPECT_EQ(seen, (QStringList{" > SigningInProgress / SigningInProgress",
                                 "SigningInProgress > SigningInProgress / SigningInProgress",
                                 "SigningInProgress > SigningInFailure / SigningInFailure",
                                 "SigningInFailure > SigningInSuccess / SigningInSuccess"}));

    const auto error = platform::decodeJson<ProfileErrorKey>(QByteArray(R"({"code":1007,"description":"Not mapped"})"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1007);
    EXPECT_EQ(platform::writeJson(error->toJson()).value(), QByteArray(R"({"code":1007,"description":"Not mapped"})"));
    EXPECT_FALSE(platform::decodeJson<ProfileErrorKey>(QByteArray(R"({"description":"Not mapped"})")));
    EXPECT_FALSE(platform::decodeJson<ProfileErrorKey>(QByteArray(R"({"code":1007,"description":5})")));
}

TEST(SharedSettingsRecords, Devices) {
    const Device device{"iOS", "Phone", "iPhone15,2", "17.2", "Phone 14 Pro", "true", "F2LX", "21C62"};
    const QVariantMap json = device.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"hasBeenActiveRecently", "model", "name", "osBuild", "osType", "osVersion",
                                        "productName", "serialNumber"}));
    const auto decoded = platform::decodeJson<Device>(platform::writeJson(json).value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, device);
    EXPECT_EQ(decoded->hasBeenActiveRecently, "true");

    QVariantMap flagAsBoolean = json;
    flagAsBoolean["hasBeenActiveRecently"] = true;
    EXPECT_FALSE(platform::decodeJson<Device>(platform::writeJson(flagAsBoolean).value()));
    QVariantMap withoutSerial = json;
    withoutSerial.remove("serialNumber");
    EXPECT_FALSE(platform::decodeJson<Device>(platform::writeJson(withoutSerial).value()));

    // The device-list readers are lenient.
    withoutSerial["model"] = 7;
    const Device listed = Device::fromDeviceListEntry(withoutSerial);
    EXPECT_EQ(listed.serialNumber, "");
    EXPECT_EQ(listed.model, "");
    EXPECT_EQ(listed.name, "Phone");
}

} // namespace
} // namespace tessera
