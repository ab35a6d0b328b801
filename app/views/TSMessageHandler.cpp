#include "app/views/TSMessageHandler.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/Fonts.h"
#include "app/foundation/FoundationSupport.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSLogger.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionView.h"
#include "app/views/MessageComposerRules.h"
#include "app/views/ViewNeighbours.h"
#include "platform/AlertPresenter.h"
#include "platform/Queue.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/ui/SegmentedControl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>


namespace tessera {

namespace {

namespace Rules = MessageComposer;

const QString DraftKey = QStringLiteral("MessageListTemp");
const QString PausedKey = QStringLiteral("sessionPaused");
const QString SupportKey = QStringLiteral("MessageSupport");
const QString DraftTextKey = QStringLiteral("messageText");
const QString DraftTypeKey = QStringLiteral("messageType");

const char* const ToolTipKeys[] = {"LOC_MessageTypeMessage", "LOC_MessageTypeURL", "LOC_MessageTypeClipboard"};
const char* const PlaceholderKeys[] = {"LOC_MessagePlaceholderMessage", "LOC_MessagePlaceholderURL", "LOC_MessagePlaceholderMessage"};


bool infoFlag(const std::shared_ptr<TSScreenSharingSession>& session, const QString& key) {
    return session && platform::boolValue(session->info().value(key));
}

} // namespace

TSMessageHandler::TSMessageHandler() : view_(new QWidget()) {
    // The "TSMessageHandler" builder and viewDidLoad.
    view_->setObjectName(QStringLiteral("TSMessageHandler"));
    view_->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(view_);
    segmentURLMessage_ = new platform::ui::SegmentedControl(view_);
    segmentURLMessage_->setAccessibleName(localizedText(QStringLiteral("LOC_MessageKindName")));
    segmentURLMessage_->setSegmentCount(3);
    for (int kind = 0; kind < 3; ++kind) {
        segmentURLMessage_->setLabel(localizedText(QString::fromLatin1(ToolTipKeys[kind])), kind);
        segmentURLMessage_->setToolTip(localizedText(QString::fromLatin1(ToolTipKeys[kind])), kind);
    }
    segmentURLMessage_->onAction = [this](int segment) { onSemgementSelect(segment); };
    column->addWidget(segmentURLMessage_);
    textMessage_ = new QLineEdit(view_);
    textMessage_->setObjectName(QStringLiteral("textMessage"));
    textMessage_->setStyleSheet(QStringLiteral("QLineEdit { border: 0.5px solid lightgrey; border-radius: 4px; }"));
    QObject::connect(textMessage_, &QLineEdit::textEdited, view_, [this] { controlTextDidChange(); });
    QObject::connect(textMessage_, &QLineEdit::returnPressed, view_, [this] { insertNewline(); });
    column->addWidget(textMessage_);
    auto* row = new QHBoxLayout();
    charCountLabel_ = new QLabel(view_);
    row->addWidget(charCountLabel_);
    row->addStretch();
    cancelButton_ = new QPushButton(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")), view_);
    cancelButton_->setProperty("tag", CancelTag);
    QObject::connect(cancelButton_, &QPushButton::clicked, view_, [this] { onSendMessage(cancelButton_); });
    row->addWidget(cancelButton_);
    sendButton_ = new QPushButton(localizedText(QStringLiteral("LOC_TSSend")), view_);
    QObject::connect(sendButton_, &QPushButton::clicked, view_, [this] { onSendMessage(sendButton_); });
    row->addWidget(sendButton_);
    column->addLayout(row);
    updateCharCount();
}

TSMessageHandler::~TSMessageHandler() {
    {
        platform::MutexLock lock(sessionMutex_);
        stopObserving();
    }
    delete view_.data();
}

std::shared_ptr<TSScreenSharingSession> TSMessageHandler::session() const {
    platform::MutexLock lock(sessionMutex_);
    return session_.lock();
}

void TSMessageHandler::setSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    {
        platform::MutexLock lock(sessionMutex_);
        if (session_.lock() != session) {
            stopObserving();
            session_ = session;
            observe(session);
        }
    }
    updateTextField();
    segmentUIHandler();
}

void TSMessageHandler::observe(const std::shared_ptr<TSScreenSharingSession>& session) {
    if (!session)
        return;
    const auto alive = weak_.weakPtr();
    draftObservers_.push_back(session->info().addObserver(DraftKey, [this, alive](const QString&, const QVariant&, const QVariant&) {
        onMain([this, alive] {
            if (alive.get() && !isKeyboardEnter_)
                updateTextField();
        });
    }));
    draftObservers_.push_back(session->info().addObserver(PausedKey, [this, alive](const QString&, const QVariant&, const QVariant& now) {
        if (!now.isValid())
            return;
        onMain([this, alive] {
            if (alive.get())
                tellCancel();
        });
    }));
    blockedObserver_ = session->addOneWayChannelBlockedObserver([this, alive](bool blocked) {
        onMain([this, alive, blocked] {
            if (alive.get() && !blocked && !textMessage_->text().isEmpty())
                sendButton_->setEnabled(true);
        });
    });
}

void TSMessageHandler::stopObserving() {
    const auto previous = session_.lock();
    if (previous) {
        for (quint64 token : draftObservers_)
            previous->info().removeObserver(token);
        if (blockedObserver_)
            previous->removeOneWayChannelBlockedObserver(blockedObserver_);
    }
    draftObservers_.clear();
    blockedObserver_ = 0;
}

void TSMessageHandler::onMain(std::function<void()> work) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    platform::Queue::main()->async(std::move(work));
}

void TSMessageHandler::viewWillAppear() {
    updateTextField();
    textMessage_->setFocus();
}

QString TSMessageHandler::currentTypeWord() const {
    return Rules::typeWord(segmentSelectionIndex_).value_or(QString());
}

bool TSMessageHandler::validateSendMessage(QObject* sender) const {
    const auto current = session();
    const auto view = current ? current->sessionView() : nullptr;
    Rules::SendState state;
    state.text = textMessage_->text();
    state.kind = segmentSelectionIndex_;
    state.connected = view && view->isConnected();
    state.messageSupport = infoFlag(current, SupportKey);
    state.paused = infoFlag(current, PausedKey);
    state.channelBlocked = current && current->oneWayChannelBlocked();
    const bool fromButton = qobject_cast<QPushButton*>(sender) != nullptr;
    return Rules::mayStartSend(state, fromButton || isEnterPress_);
}

void TSMessageHandler::insertNewline() {
    detail::consoleLog(QStringLiteral("Selector method is (insertNewline:)"));
    isEnterPress_ = true;
    onSendMessage(textMessage_);
}

void TSMessageHandler::onSendMessage(QObject* sender) {
    if (sender && sender->property("tag").toInt() == CancelTag && qobject_cast<QPushButton*>(sender)) {
        tellCancel();
        return;
    }
    if (!validateSendMessage(sender))
        return;
    const auto current = session();
    const QString text = textMessage_->text();
    const int kind = segmentSelectionIndex_;
    std::optional<QString> cleaned = Rules::cleanedText(kind, text);
    if (!cleaned) {
        if (kind == Rules::Url)
            isEnterPress_ = false;
        return;
    }
    if (kind == Rules::Url && ViewNeighbours::current().training->isTrainingSessionRunning()) {
        cleaned = Rules::trainingLink(*cleaned, trainingLinkDomain(), trainingLinkHomePage());
        detail::consoleLog(QStringLiteral("URL host: ") + QUrl(*cleaned).host());
    }
    const QString type = Rules::typeWord(kind).value_or(QString());
    const auto alive = weak_.weakPtr();
    const std::weak_ptr<TSScreenSharingSession> weakSession = current;
    current->checkForFlaggedMessage(*cleaned, type, [this, alive, weakSession, content = *cleaned, kind](const std::optional<QVariantMap>& verdict) {
        platform::Queue::main()->async([this, alive, weakSession, content, kind, verdict] {
            const auto target = weakSession.lock();
            if (!target)
                return;
            const bool flagged = verdict && platform::boolValue(verdict->value(QStringLiteral("flagged")));
            if (flagged && alive.get()) {
                showAlertForSpam({{QStringLiteral("msgContent"), content},
                                  {QStringLiteral("msgType"), platform::number(qint64(kind))},
                                  {QStringLiteral("flaggedData"), *verdict}});
                return;
            }
            target->sendOneWayNotification(
                QVariantMap{{QStringLiteral("msgContent"), content}, {QStringLiteral("msgType"), platform::number(qint64(kind))}});
        });
    });
    // Ready for the next message without waiting for the verdict.
    textMessage_->clear();
    charCount_ = Rules::MaximumLength;
    current->info().setValue(DraftKey, QVariantMap());
    updateTextField();
    updateTempListToSession();
    isEnterPress_ = false;
    segmentTextFieldPlaceholder();
    tellSend();
}

void TSMessageHandler::onSemgementSelect(int segment) {
    segmentSelectionIndex_ = segment;
    updateTempListToSession();
    segmentTextFieldPlaceholder();
}

void TSMessageHandler::controlTextDidChange() {
    isKeyboardEnter_ = true;
    const QString limited = Rules::limitedToField(textMessage_->text());
    if (limited.size() != textMessage_->text().size())
        textMessage_->setText(limited);
    updateCharCount();
    updateTempListToSession();
    isKeyboardEnter_ = false;
}

void TSMessageHandler::updateCharCount() {
    const QString text = textMessage_->text();
    charCountRed_ = Rules::counterIsRed(text);
    QFont font = Fonts::system();
    font.setPointSize(13);
    font.setBold(charCountRed_);
    charCountLabel_->setFont(font);
    QPalette palette = charCountLabel_->palette();
    palette.setColor(QPalette::WindowText, charCountRed_ ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
    charCountLabel_->setPalette(palette);

    const auto current = session();
    const auto view = current ? current->sessionView() : nullptr;
    Rules::SendState state;
    state.text = text;
    state.kind = segmentSelectionIndex_;
    state.connected = view && view->isConnected();
    state.messageSupport = infoFlag(current, SupportKey);
    state.paused = infoFlag(current, PausedKey);
    state.channelBlocked = current && current->oneWayChannelBlocked();
    sendButton_->setEnabled(Rules::sendEnabled(state));
    charCount_ = Rules::charCount(text);
    charCountLabel_->setText(QString::number(charCount_));
}

void TSMessageHandler::updateTempListToSession() {
    const auto current = session();
    if (!current)
        return;
    QVariantMap draft{{DraftTextKey, textMessage_->text()}};
    if (const auto word = Rules::typeWord(segmentSelectionIndex_))
        draft.insert(DraftTypeKey, *word);
    current->info().setValue(DraftKey, draft);
}

void TSMessageHandler::updateTextField() {
    const auto current = session();
    const QVariant stored = current ? current->info().value(DraftKey) : QVariant();
    if (platform::isDictionary(stored)) {
        const QVariantMap draft = stored.toMap();
        const QVariant text = draft.value(DraftTextKey);
        if (platform::isString(text)) {
            if (textMessage_->text() != text.toString())
                textMessage_->setText(text.toString());
            textMessage_->setFocus();
        } else {
            textMessage_->clear();
        }
        const QVariant type = draft.value(DraftTypeKey);
        if (!type.isValid()) {
            segmentTextFieldPlaceholder();
            updateCharCount();
            return;
        }
        if (const auto kind = Rules::kindOfTypeWord(type.toString()))
            segmentSelectionIndex_ = *kind;
    } else {
        textMessage_->clear();
        defaultSegmentSelect();
    }
    segmentURLMessage_->setSelected(true, segmentSelectionIndex_);
    segmentTextFieldPlaceholder();
    updateCharCount();
}

void TSMessageHandler::segmentUIHandler() {
    const auto current = session();
    const auto view = current ? current->sessionView() : nullptr;
    segmentURLMessage_->setSegmentEnabled(view && view->supportsTextMessage(), Rules::Message);
    segmentURLMessage_->setSegmentEnabled(view && view->supportsAskToOpenURL(), Rules::Url);
    segmentURLMessage_->setSegmentEnabled(view && view->supportsAskToPutTextIntoClipboard(), Rules::Clipboard);
    defaultSegmentSelect();
    segmentURLMessage_->setSelected(true, segmentSelectionIndex_);
}

void TSMessageHandler::defaultSegmentSelect() {
    for (int kind = 0; kind < 3; ++kind) {
        if (segmentURLMessage_->isSegmentEnabled(kind)) {
            segmentSelectionIndex_ = kind;
            break;
        }
    }
    segmentTextFieldPlaceholder();
}

void TSMessageHandler::segmentTextFieldPlaceholder() {
    if (segmentSelectionIndex_ < 0 || segmentSelectionIndex_ >= 3)
        return;
    // The hint names the field for a listener too, who never sees it.
    const QString hint = localizedText(QString::fromLatin1(PlaceholderKeys[segmentSelectionIndex_]));
    textMessage_->setPlaceholderText(hint);
    textMessage_->setAccessibleName(hint);
}

void TSMessageHandler::returnToDraft(const QString& text, int kind) {
    if (const auto current = session()) {
        QVariantMap draft{{DraftTextKey, text}};
        if (const auto word = Rules::typeWord(kind))
            draft.insert(DraftTypeKey, *word);
        current->info().setValue(DraftKey, draft);
    }
}

void TSMessageHandler::showAlertForSpam(const QVariantMap& notice) {
    const QVariant verdict = notice.value(QStringLiteral("flaggedData"));
    if (notice.isEmpty() || !platform::isDictionary(verdict))
        return;
    const QString text = notice.value(QStringLiteral("msgContent")).toString();
    const int kind = int(platform::integerValue(notice.value(QStringLiteral("msgType"))));
    QWidget* window = view_ && view_->window() && view_->window()->isVisible() ? view_->window() : nullptr;
    if (!window) {
        if (const auto active = ViewNeighbours::current().windows->activeWindow())
            window = active->windowWidget();
    }
    if (!window) {
        // Nowhere to ask: the text waits in the draft.
        TSLogger::logInfo(QStringLiteral("Flagged message returned to the draft: no window to ask in"));
        returnToDraft(text, kind);
        return;
    }
    const qint64 reason = platform::integerValue(verdict.toMap().value(QStringLiteral("flaggedReason")));
    if (reason < 6001 || reason > 6003)
        TSLogger::logDebug(QStringLiteral("Uknown flagged reason found"));
    const Rules::FlaggedAlert content =
        Rules::flaggedAlert(reason, verdict.toMap().value(QStringLiteral("message")).toString());
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSend")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")));
    alert.messageText = content.title;
    alert.informativeText = content.text;
    const std::weak_ptr<TSScreenSharingSession> weakSession = session();
    const auto alive = weak_.weakPtr();
    // Waits for a sheet the window shows now, so that no flagged message is
    // dropped unseen.
    platform::AlertPresenter::shared()->beginSheetModalAfterOpenSheets(
        alert, window, [this, alive, weakSession, notice, text, kind, tag = content.telemetryTag](int response) {
            QString value;
            if (response == platform::AlertFirstButtonReturn) {
                if (const auto target = weakSession.lock())
                    target->sendOneWayNotification(notice);
                TSLogger::logInfo(QStringLiteral("NSAlertOneWayMsgContinueReturn"));
                value = QStringLiteral("Flagged_Continue");
            } else {
                TSLogger::logInfo(QStringLiteral("NSAlertOneWayMsgCancelReturn"));
                value = QStringLiteral("Flagged_Cancel");
                if (alive.get() && weakSession.lock() == session())
                    returnToDraft(text, kind);
            }
            TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSMessageHandler.OneWayMessageAlert_%1").arg(tag),
                                                             QStringLiteral("TSMessageHandler"), value);
        });
}

QString TSMessageHandler::trainingLinkDomain() {
    const QString domain = platform::UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("TSTrainingLinkDomain"));
    return domain.isEmpty() ? QStringLiteral("corvana.com") : domain;
}

QString TSMessageHandler::trainingLinkHomePage() {
    const QString page = platform::UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("TSTrainingLinkHomePage"));
    return page.isEmpty() ? QStringLiteral("https://www.corvana.com") : page;
}

void TSMessageHandler::tellSend() {
    if (const auto delegate = messageDelegate_.lock())
        delegate->handleSendMessageEvent();
}

void TSMessageHandler::tellCancel() {
    if (const auto delegate = messageDelegate_.lock())
        delegate->handleCancelMessageEvent();
}

} // namespace tessera
