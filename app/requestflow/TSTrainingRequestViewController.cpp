#include "app/requestflow/TSTrainingRequestViewController.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/requestflow/TSOSSelectionViewController.h"
#include "app/requestflow/TSTrainingScreenSharing.h"
#include "app/shareflows/ShareFlowText.h"
#include "app/foundation/ApplicationMode.h"
#include "platform/Value.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace tessera {

namespace {

const char* const SheetFunction = "TSTrainingRequestViewController";
namespace Keys = BastionSessionDetailsKeys;

std::optional<qint64> integerEntry(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    if (!platform::isNumber(value) && !platform::isString(value))
        return std::nullopt;
    return platform::integerValue(value);
}

platform::Error sheetError(const char* messageKey) {
    return platform::Error(QStringLiteral("com.corvana.Tessera.app"), 1,
                           QVariantMap{{QStringLiteral("Message"), localizedText(QLatin1String(messageKey))},
                                       {QStringLiteral("Title"), QString()},
                                       {QStringLiteral("Button"), QStringList{localizedText(QStringLiteral("LOC_TSSOKTitle"))}}});
}

} // namespace

TSTrainingRequestViewController::TSTrainingRequestViewController(std::shared_ptr<const RequestFlowApplication> application, QWidget* parent)
    : QWidget(parent), application_(std::move(application)), timerQueue_(platform::Queue::main()) {
    setObjectName(Identifier);
    buildInterface();
}

TSTrainingRequestViewController::~TSTrainingRequestViewController() {
    queueTimer_.cancel();
    delayedCreation_.cancel();
}

void TSTrainingRequestViewController::setTimerQueueForTesting(platform::QueuePtr queue) {
    timerQueue_ = std::move(queue);
}

void TSTrainingRequestViewController::setCoordinatorForTesting(std::shared_ptr<TSTrainingScreenSharing> coordinator) {
    coordinator_ = std::move(coordinator);
}

std::shared_ptr<TSTrainingScreenSharing> TSTrainingRequestViewController::coordinator() const {
    return coordinator_ ? coordinator_ : TSTrainingScreenSharing::sharedTrainingScreenSharing();
}

void TSTrainingRequestViewController::buildInterface() {
    auto* layout = new QVBoxLayout(this);

    main_ = new QWidget(this);
    main_->setObjectName(QStringLiteral("viewTraining"));
    auto* mainLayout = new QVBoxLayout(main_);
    auto* title = new QLabel(localizedText(QStringLiteral("LOC_TrainingModeTitle")), main_);
    title->setObjectName(QStringLiteral("lblOSSelectionTitle"));
    auto* instruction = new QLabel(localizedText(QStringLiteral("LOC_SelectModeInTrainingRequest")), main_);
    instruction->setObjectName(QStringLiteral("selectModeTextField"));
    instruction->setWordWrap(true);
    connect_ = new QPushButton(localizedText(QStringLiteral("LOC_TSSConnectTitle")), main_);
    connect_->setObjectName(QStringLiteral("connectButton"));
    // The mode button is wider where its French text needs the room.
    const QStringList languages = QLocale().uiLanguages();
    connect_->setFixedWidth(!languages.isEmpty() && languages.first().startsWith(QLatin1String("fr")) ? 220 : 192);
    mainLayout->addWidget(title);
    mainLayout->addWidget(instruction);
    mainLayout->addWidget(connect_, 0, Qt::AlignHCenter);
    layout->addWidget(main_);

    queuePanel_ = new QWidget(this);
    queuePanel_->setObjectName(QStringLiteral("queueTraining"));
    auto* queueLayout = new QVBoxLayout(queuePanel_);
    position_ = new QLabel(queuePanel_);
    position_->setObjectName(QStringLiteral("progressSessionTrainingLabel"));
    queueBar_ = new QProgressBar(queuePanel_);
    queueBar_->setObjectName(QStringLiteral("progressTraining"));
    queueBar_->setRange(0, 100);
    queueLayout->addWidget(position_);
    queueLayout->addWidget(queueBar_);
    queuePanel_->hide();
    layout->addWidget(queuePanel_);

    preparing_ = new QWidget(this);
    preparing_->setObjectName(QStringLiteral("progressSessionTraining"));
    auto* preparingLayout = new QVBoxLayout(preparing_);
    preparingIndicator_ = new QProgressBar(preparing_);
    preparingIndicator_->setObjectName(QStringLiteral("progressSessionTrainingPI"));
    preparingIndicator_->setRange(0, 0);
    preparingIndicator_->setTextVisible(false);
    preparingLayout->addWidget(preparingIndicator_);
    preparing_->hide();
    layout->addWidget(preparing_);

    errorPanel_ = new QWidget(this);
    errorPanel_->setObjectName(QStringLiteral("errorTraining"));
    auto* errorLayout = new QVBoxLayout(errorPanel_);
    errorMessage_ = new QLabel(errorPanel_);
    errorMessage_->setWordWrap(true);
    errorLayout->addWidget(errorMessage_);
    errorPanel_->hide();
    layout->addWidget(errorPanel_);

    // The panels stand at the top, Cancel at the bottom.
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    QObject::connect(connect_, &QPushButton::clicked, this, [this] { connectPressed(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancelPressed(); });
}

int TSTrainingRequestViewController::queueProgress(qint64 position, qint64 size) {
    // An empty queue has no share to show.
    if (size <= 0)
        return 0;
    return std::clamp(int(qint32(position) * 100 / qint32(size)), 0, 100);
}

void TSTrainingRequestViewController::connectPressed() {
    connect_->setEnabled(false);
    getZEBNimbra();
}

void TSTrainingRequestViewController::cancelPressed() {
    queueTimer_.cancel();
    queueTimer_ = platform::Cancellable();
    // A creation waiting out its delay after the queue goes too.
    delayedCreation_.cancel();
    delayedCreation_ = platform::Cancellable();
    coordinator()->stopTrainingSession();
    window()->close();
}

void TSTrainingRequestViewController::getZEBNimbra() {
    // The reply comes back on the main queue, where the sheet lives and closes.
    coordinator()->getAvailableZEB([weak = weak_.weakPtr()](const std::optional<QVariantMap>& training, const platform::OptionalError& error) {
        platform::postToUnlessCurrent(weak, [training, error](TSTrainingRequestViewController& sheet) { sheet.handleTrainingReply(training, error); });
    });
}

void TSTrainingRequestViewController::handleTrainingReply(const std::optional<QVariantMap>& training, const platform::OptionalError& error) {
    TS_LOG_INFO_IN(SheetFunction, "response:%@, error:%@", training ? loggable(*training) : QStringLiteral("(null)"),
                   error ? platform::description(*error) : QStringLiteral("(null)"));
    const std::optional<qint64> code = training ? integerEntry(*training, "code") : std::nullopt;
    if (!code) {
        showErrorPanel("LOC_trainingQueueError");
        return;
    }
    const QVariantMap reply = *training;
    if (*code == 1 && reply.contains(QStringLiteral("NimbraId"))) {
        const QString account = platform::stringValue(reply.value(QStringLiteral("NimbraId")));
        const bool waited = isQueue_.exchange(false);
        if (!waited) {
            verifyConnectionSheetParametersAndCreateSession(account);
            return;
        }
        platform::postToUnlessCurrent(weak_.weakPtr(), [account](TSTrainingRequestViewController& sheet) {
            sheet.queuePanel_->hide();
            sheet.preparing_->show();
            sheet.connect_->setEnabled(false);
            sheet.delayedCreation_ = sheet.timerQueue_->after(SessionDelayAfterQueue, [weak = sheet.weak_.weakPtr(), account] {
                if (auto* waited = weak.get()) {
                    waited->verifyConnectionSheetParametersAndCreateSession(account);
                    waited->preparingIndicator_->hide();
                }
            });
        });
        return;
    }
    const auto position = integerEntry(reply, "queuePosition");
    const auto size = integerEntry(reply, "queueSize");
    if (*code == 0 && position && size) {
        isQueue_ = true;
        platform::postToUnlessCurrent(weak_.weakPtr(), [position = *position, size = *size](TSTrainingRequestViewController& sheet) {
            sheet.position_->setText(localizedFormat(QStringLiteral("LOC_TrainingQueuePosition"), position));
            sheet.queueBar_->setValue(queueProgress(position, size));
            sheet.main_->hide();
            sheet.queuePanel_->show();
            sheet.queueTimer_ = sheet.timerQueue_->after(QueueRecheckDelay, [weak = sheet.weak_.weakPtr()] {
                if (auto* waiting = weak.get())
                    waiting->getZEBNimbra();
            });
        });
        return;
    }
    // -1, or 1 or 0 without what they need; other codes leave the queue state.
    if (*code >= -1 && *code <= 1)
        isQueue_ = false;
    showErrorPanel("LOC_trainingQueueError");
}

void TSTrainingRequestViewController::showErrorPanel(const char* messageKey) {
    platform::postToUnlessCurrent(weak_.weakPtr(), [messageKey](TSTrainingRequestViewController& sheet) {
        sheet.main_->hide();
        sheet.queuePanel_->hide();
        sheet.preparing_->hide();
        sheet.errorPanel_->show();
        sheet.error_ = sheetError(messageKey);
        sheet.errorMessage_->setText(localizedText(QLatin1String(messageKey)));
    });
}

void TSTrainingRequestViewController::verifyConnectionSheetParametersAndCreateSession(const QString& account) {
    // The identity check may wait a minute on a pool thread, and the sheet may
    // close meanwhile: the work there touches nothing of the sheet, and what
    // it finds comes back on the main queue, which finds the sheet there or gone.
    const auto onSheet = [weak = weak_.weakPtr()](std::function<void(TSTrainingRequestViewController&)> step) {
        platform::postTo(weak, std::move(step));
    };
    const auto failed = [onSheet](const char* messageKey) {
        onSheet([messageKey](TSTrainingRequestViewController& sheet) { sheet.showErrorPanel(messageKey); });
    };
    platform::Queue::global()->async([account, onSheet, failed] {
        const QString identifier = NSStringTSString::stringByReplacingControlCharacters(account.trimmed()).toLower();
        if (identifier.isEmpty() || !TSUtility::validateCorvanaId(identifier)) {
            failed("LOC_trainingQueueError");
            return;
        }
        qint64 outcome = 2;
        TSUtility::validateCorvanaID(identifier, [&outcome](qint64 mac, qint64, bool) { outcome = mac; });
        if (outcome == ResponseCodes::notValid || outcome == 2) {
            failed("LOC_CorvanaIdInvalidMessage");
            return;
        }
        if (outcome != ResponseCodes::valid)
            return;
        TSUtility::getLoggedInMacIOSdevice(identifier, [identifier, onSheet](const QList<QByteArray>& macs, const QList<QByteArray>& mobiles) {
            onSheet([identifier, macCount = macs.size(), mobileCount = mobiles.size()](TSTrainingRequestViewController& sheet) {
                QVariantMap counted = sheet.createRequestDictionaryForScreenSharingRequest(identifier);
                const bool mac = platform::stringValue(counted.value(Keys::iOSSession)) == QLatin1String("NO");
                counted.insert(Keys::deviceCount, QString::number(mac ? macCount : mobileCount));
                sheet.initiateTSStartOperation(counted);
            });
        });
    });
}

QVariantMap TSTrainingRequestViewController::createRequestDictionaryForScreenSharingRequest(const QString& account) {
    const std::optional<QVariantMap> training = coordinator()->trainingSessionInfo();
    const QVariantMap info = training.value_or(QVariantMap());
    const auto entry = [&info](const QString& key) { return info.contains(key) ? platform::stringValue(info.value(key)) : QString(); };
    const bool standalone = application_->mode()->isStandalone() ||
                            (application_->isAdvisorHasStandaloneAccess() &&
                             readRequestWindowFacts(requestWindow).standaloneSessionFromQuillet);
    QVariantMap request;
    request.insert(Keys::type, StandaloneDetails::email);
    request.insert(Keys::customerCorvanaId, NSStringTSString::stringByReplacingControlCharacters(account.trimmed()).toLower());
    for (const QString& key : {Keys::caseId, Keys::switchMode, Keys::interactionId, Keys::placeStationId, Keys::communicationType})
        request.insert(key, entry(key));
    request.insert(Keys::primarySession, QStringLiteral("YES"));
    request.insert(Keys::ssOrigin, standalone ? StandaloneDetails::standalone : StandaloneDetails::quillet);
    request.insert(Keys::sessionType, StandaloneDetails::tr);
    request.insert(Keys::iOSSession, QStringLiteral("NO"));
    if (training)
        request.insert(Keys::isTrainingSession, info.value(Keys::isTrainingSession));
    return request;
}

void TSTrainingRequestViewController::initiateTSStartOperation(const QVariantMap& request) {
    TS_LOG_INFO_IN(SheetFunction, "messageId: %@", QStringLiteral("1000"));
    TS_LOG_INFO_IN(SheetFunction, "paramsDictionary %@", payloadForLog(request));
    const auto operation = TSOperation::operationWithID(QStringLiteral("1000"), request);
    if (!operation) {
        showErrorPanel("LOC_TSSServerCommunicationErrorMsg");
        return;
    }
    operation->excecuteWithCompletionHandler([weak = weak_.weakPtr(), request](const QVariant& result, const platform::OptionalError& error) {
        platform::postTo(weak, [request, result, error](TSTrainingRequestViewController& sheet) {
            TS_LOG_INFO_IN(SheetFunction, "returnData in WindowController: %@", payloadForLog(result));
            if (error) {
                TS_LOG_INFO_IN(SheetFunction, "Session Creation Failed with Error:%@", platform::description(*error));
                sheet.showErrorPanel("LOC_TSSServerCommunicationErrorMsg");
                return;
            }
            const QVariantMap reply = result.toMap();
            const QVariant code = reply.value(QStringLiteral("responseCode"));
            if (!platform::isInteger(code))
                return;
            if (platform::integerValue(code) != 0) {
                TS_LOG_INFO_IN(SheetFunction, "Session Creation Failed with responseCode: %ld", platform::integerValue(code));
                // A refused start is shown, not only kept.
                sheet.showErrorPanel("LOC_TSSServerCommunicationErrorMsg");
                return;
            }
            const bool standalone = sheet.application_->mode()->isStandalone();
            const bool standaloneAccess = sheet.application_->isAdvisorHasStandaloneAccess();
            QVariantMap info = reply.value(QStringLiteral("mergeParams")).toMap();
            if (standalone || standaloneAccess) {
                const RequestWindowFacts facts = readRequestWindowFacts(sheet.requestWindow);
                info.insert(Keys::iOSSession, request.value(Keys::iOSSession));
                if (!standalone && standaloneAccess && facts.standaloneSessionFromQuillet)
                    info.insert(QStringLiteral("isStandAloneSesionFromQuillet"), true);
                if (facts.trainingSessionInitiated && platform::isDictionary(facts.trainingSessionInfo))
                    info.insert(Keys::isTrainingSession, facts.trainingSessionInfo.toMap().value(Keys::isTrainingSession));
            }
            if (const auto screenSharingRequest = TSScreenSharingRequest::requestWithInfo(info)) {
                screenSharingRequest->addSessionWithInfo(info);
                sheet.application_->windows()->addScreenSharingRequest(screenSharingRequest);
            }
            sheet.window()->close();
        });
    });
}

} // namespace tessera
