// The customer lookup sheet over the lookup and consent client: the tags of
// its choices, the panels after each answer, the consent asked without a
// type, the devices in the pop-up with their icons, and Cancel.

#include "app/requestflow/tests/RequestFlowScreenTestSupport.h"

#include "app/foundation/LocalizedText.h"

#include "app/requestflow/TSTamarackHandler.h"
#include "app/requestflow/TSTamarackRequestViewController.h"
#include "app/views/DeviceModelTypes.h"
#include "platform/ManualQueue.h"
#include "platform/UniformTypes.h"
#include "testing/Screenshots.h"
#include "testing/BuildPaths.h"

#include <QDir>
#include <QFile>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace {

using namespace operations_testing;
using tessera::TSTamarackAPPTypeTransform;
using tessera::TSTamarackHandler;
using tessera::TSTamarackRequestViewController;
using testing_support::waitUntil;

QVariantMap foundCustomer(const QVariantList& consent) {
    return {{"customerFound", true},
            {"customerInfo", QVariantMap{{"zuId", "Z-9"}, {"alternateZuId", "A-9"}, {"firstName", "Pat"}, {"lastName", "Lee"}}},
            {"ivrToken", "ivr-secret"},
            {"sessionId", "S-1"},
            {"consentDetails", consent}};
}

class LookupSheetTest : public requestflow_testing::RequestFlowScreenTest {
protected:
    void SetUp() override {
        RequestFlowScreenTest::SetUp();
        signIn({{"tesseraId", "4242"}});
        client->setPollQueueForTesting(poll);
        sheet = std::make_unique<TSTamarackRequestViewController>();
        sheet->setHandlerForTesting(client);
        sheet->show();
    }
    void TearDown() override {
        client->reset();
        sheet.reset();
        platform::UniformTypes::resetForTesting();
        RequestFlowScreenTest::TearDown();
    }
    void lookUp(const QVariantMap& reply) {
        sheet->advisorDetails()->setText("pat@example.com");
        sheet->onSelectLookup();
        webService->answerCode(0, reply, 1025);
        drainMainQueue();
    }
    QStringList shownPanels() const {
        QStringList shown;
        for (QWidget* panel : {sheet->viewInitiate(), sheet->viewLookup(), sheet->viewConsent(), sheet->viewDeviceInfo(), sheet->viewError()})
            if (!panel->isHidden())
                shown.append(panel->objectName());
        return shown;
    }

    std::shared_ptr<TSTamarackHandler> client = std::make_shared<TSTamarackHandler>();
    std::shared_ptr<platform::ManualQueue> poll = platform::ManualQueue::create(QStringLiteral("poll"));
    std::unique_ptr<TSTamarackRequestViewController> sheet;
};

TEST_F(LookupSheetTest, TheChoicesFollowTheirTags) {
    EXPECT_EQ(sheet->lookupType(), 0);
    EXPECT_EQ(sheet->appType(), 1);
    EXPECT_EQ(sheet->concentType(), TSTamarackRequestViewController::NoConsentType);
    sheet->onLookupType(101);
    EXPECT_EQ(sheet->lookupType(), 1);
    EXPECT_EQ(sheet->advisorDetailsHeader()->text(), "Corvana ID:");
    sheet->onLookupType(102);
    EXPECT_EQ(sheet->advisorDetailsHeader()->text(), "ZUID:");
    sheet->onLookupType(7);
    EXPECT_EQ(sheet->lookupType(), 2) << "another tag is ignored";
    sheet->onAPPType(200);
    EXPECT_EQ(sheet->appType(), 0);
    sheet->onConsentType(302);
    EXPECT_EQ(sheet->concentType(), TSTamarackHandler::Revoke);
    sheet->onConsentType(301);
    EXPECT_EQ(sheet->concentType(), TSTamarackHandler::ForceCheck);

    EXPECT_FALSE(TSTamarackAPPTypeTransform::transformedValue(QVariant()).isValid());
    EXPECT_EQ(TSTamarackAPPTypeTransform::transformedValue(0), false);
    EXPECT_EQ(TSTamarackAPPTypeTransform::transformedValue(2), true);
    EXPECT_EQ(TSTamarackAPPTypeTransform::transformedValue("text"), true);
}

TEST_F(LookupSheetTest, TheLookupShowsTheCustomerOrTheError) {
    lookUp(foundCustomer({QVariantMap{{"consentStatus", "NO"}}}));
    EXPECT_EQ(shownPanels(), QStringList{"viewLookup"});
    EXPECT_TRUE(sheet->consentedImageView()->pixmap().isNull()) << "a refused consent leaves the icon";
    EXPECT_EQ(sheet->customerInfo().value("firstName"), "Pat");

    lookUp(foundCustomer({QVariantMap{{"consentStatus", "YES"}}}));
    EXPECT_FALSE(sheet->consentedImageView()->pixmap().isNull());
    EXPECT_TRUE(testing_support::saveScreenshot(sheet.get(), QStringLiteral("customer-lookup/found")));

    lookUp({{"customerFound", false}});
    EXPECT_EQ(shownPanels(), QStringList{"viewError"});
    ASSERT_TRUE(sheet->error());
    EXPECT_EQ(sheet->error()->code(), TSTamarackHandler::NoRecordsFound);
    EXPECT_EQ(sheet->errorMessage()->text(), "No Records Found");
    EXPECT_TRUE(testing_support::saveScreenshot(sheet.get(), QStringLiteral("customer-lookup/not-found")));
}

TEST_F(LookupSheetTest, ConsentNeedsATypeThenTheDevicesFollow) {
    lookUp(foundCustomer({}));
    sheet->onSelectConcent();
    ASSERT_TRUE(waitUntil([&] { return !alerts->shown().empty(); }));
    EXPECT_EQ(alerts->shown().front().alert.informativeText, tessera::localizedText(QStringLiteral("LOC_TamarackConsentTypeMissingMessage")));
    EXPECT_TRUE(webService->requestsOf(1026).empty());

    sheet->onConsentType(300);
    sheet->reasonOfConsent()->setPlainText("Help with the phone");
    sheet->onSelectConcent();
    ASSERT_EQ(webService->requestsOf(1026).size(), 1u);
    webService->answerCode(0, {{"consentStatus", "PENDING"}}, 1026);
    drainMainQueue();
    EXPECT_EQ(shownPanels(), QStringList{"viewConsent"});
    EXPECT_EQ(sheet->consentInfo().value("consentStatus"), "PENDING");

    // Two devices named alike are two items; an unknown model keeps the icon.
    platform::UniformTypes::declareType("com.corvana.iphone", platform::UniformTypes::DeviceModelCodeTagClass, {"Phone-A"});
    sheet->onSelectDeviceInfo();
    webService->answerCode(0,
                           {{"deviceDetails", QVariantList{QVariantMap{{"name", "Pat's phone"}, {"model", "Phone-A"}},
                                                           QVariantMap{{"model", "Nameless"}},
                                                           QVariantMap{{"name", "Pat's phone"}, {"model", "Unknown-9"}}}}},
                           1027);
    drainMainQueue();
    EXPECT_EQ(shownPanels(), QStringList{"viewDeviceInfo"});
    ASSERT_EQ(sheet->deviceInfoPopover()->count(), 2);
    EXPECT_EQ(sheet->deviceInfo().size(), 2);
    EXPECT_EQ(sheet->deviceInfoImage()->property("deviceType"), "com.corvana.iphone");
    const qint64 shownIcon = sheet->deviceInfoImage()->pixmap().cacheKey();
    sheet->onClickDeviceInfoPopover(1);
    EXPECT_EQ(sheet->selectedDeviceInfo().value("model"), "Unknown-9");
    EXPECT_EQ(sheet->deviceInfoImage()->pixmap().cacheKey(), shownIcon);

    QWidget window;
    sheet->setParent(&window);
    window.show();
    sheet->cancel();
    EXPECT_TRUE(sheet->deviceInfo().isEmpty());
    EXPECT_TRUE(sheet->customerInfo().isEmpty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(client->sessionInfo().isEmpty());
    sheet->setParent(nullptr);
}

// The shipped table of device models gives the sheet its icons.
TEST_F(LookupSheetTest, TheShippedDeviceModelTable) {
    const QString resources = bundleDir.filePath(QStringLiteral("Tessera.app/Contents/Resources"));
    EXPECT_FALSE(tessera::declareDeviceModelTypes()) << "no table, nothing declared";
    ASSERT_TRUE(QFile::copy(QDir(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES))).filePath("DeviceModelTypes.plist"),
                            resources + QStringLiteral("/DeviceModelTypes.plist")));
    ASSERT_TRUE(tessera::declareDeviceModelTypes());
    EXPECT_EQ(platform::UniformTypes::typesWithTag("iphone15,2", platform::UniformTypes::DeviceModelCodeTagClass),
              QStringList{"com.corvana.iphone"});
    EXPECT_EQ(platform::UniformTypes::typesWithTag("Mac14,2", platform::UniformTypes::DeviceModelCodeTagClass),
              QStringList{"com.corvana.mac"});
    sheet->setDeviceImage("Mac14,2");
    EXPECT_FALSE(sheet->deviceInfoImage()->pixmap().isNull());
}

} // namespace
