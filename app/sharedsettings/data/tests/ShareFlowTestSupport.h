#pragma once

// Support of the share-flow foundation's tests: the channels' fixture with the
// application's texts, channel 0 as a web-service channel whose replies the
// test gives from a background thread (as the real channel delivers them), a
// manual main queue, recorded alerts, the cloud accounts of this machine, and
// a request model with one session.

#include "app/channels/tests/ChannelTestSupport.h"
#include "app/foundation/tests/FoundationFakes.h"

#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/sharedsettings/data/TSBaseViewModel.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/signin/TSUserSession.h"
#include "frameworks/networking/LTAutoLoginController.h"
#include "platform/AlertPresenter.h"
#include "platform/FakeIdentityMessaging.h"
#include "platform/ManualQueue.h"
#include "platform/Value.h"

#include <QVariant>

#include <ostream>
#include <thread>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace shareflow_testing {

// An integer number, as the web service sends it.
inline QVariant number(qint64 value) {
    return platform::number(value);
}

class ShareFlowTest : public channels_testing::ChannelTest {
public:
    void SetUp() override {
        ChannelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(copyInterfaceTexts());
        tessera::TSUserSession::setQueuesForTesting({mainQueue, mainQueue});
        tessera::TSBaseViewModel::setMainQueueForTesting(mainQueue);
        tessera::TSCommunicationChannel::setChannelForTesting(0, webService);
        previousAlerts = platform::AlertPresenter::setShared(alerts);
        previousIdentity = platform::IdentityMessaging::setShared(identity);
        LTAutoLoginController::resetSharedControllerForTesting();
        tessera::SharedSettingsUserSession::resetSharedForTesting();
    }
    void TearDown() override {
        tessera::SharedSettingsUserSession::resetSharedForTesting();
        LTAutoLoginController::resetSharedControllerForTesting();
        platform::IdentityMessaging::setShared(previousIdentity);
        platform::AlertPresenter::setShared(previousAlerts);
        tessera::TSBaseViewModel::setMainQueueForTesting(nullptr);
        tessera::TSUserSession::setQueuesForTesting({});
        ChannelTest::TearDown();
    }

    static std::shared_ptr<tessera::TSUserSession> session() { return tessera::TSUserSession::currentSession(); }

    // The cloud accounts signed in on this machine (none: not signed in).
    void setAccounts(const QStringList& aliases) {
        identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName,
                              aliases.isEmpty() ? QList<platform::IdentityAccount>()
                                                : QList<platform::IdentityAccount>{{QStringLiteral("login@corvana.example"), aliases}});
    }
    void setProfile(const QVariantMap& profile) { session()->setInfoValue(QStringLiteral("tesseraProfile"), profile); }
    QVariantMap profile() const { return session()->info().value(QStringLiteral("tesseraProfile")).toMap(); }

    // A request with an advisor record and one session of the details.
    std::shared_ptr<tessera::TSBaseShareSessionModel> prepareRequest(const QVariantMap& details = {},
                                                                     bool advisorRecord = true) {
        request = tessera::SharedSettingsModel::createShareModel();
        if (advisorRecord)
            request->setAdvisorInfo(std::make_shared<tessera::AdvisorInfo>());
        request->addSession(details);
        viewModel->setSessionRequest(request);
        return viewModel->getActiveSession();
    }
    void setAdvisorFields(const std::function<void(tessera::AdvisorInfoFields&)>& change) {
        request->advisorInfo()->updateFields(change);
    }

    // Answers the oldest waiting request from another thread, as the channel does.
    void replyFromBackground(const QVariant& reply, const platform::OptionalError& error = std::nullopt) {
        std::thread([this, reply, error] { webService->reply(reply, error); }).join();
    }
    QVariantMap lastInput() const { return webService->lastRequest().value(QStringLiteral("inputParams")).toMap(); }

    std::shared_ptr<platform::ManualQueue> mainQueue = platform::ManualQueue::create(QStringLiteral("main"));
    std::shared_ptr<foundation_testing::FakeWebServiceChannel> webService =
        std::make_shared<foundation_testing::FakeWebServiceChannel>();
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    std::shared_ptr<platform::AlertPresenter> previousAlerts;
    std::shared_ptr<platform::FakeIdentityMessaging> identity = std::make_shared<platform::FakeIdentityMessaging>();
    std::shared_ptr<platform::IdentityMessaging> previousIdentity;
    std::shared_ptr<tessera::SharedSettingsModel> request;
    std::shared_ptr<tessera::TSBaseViewModel> viewModel = std::make_shared<tessera::TSBaseViewModel>();
};

} // namespace shareflow_testing
