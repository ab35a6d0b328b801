/*
 * Shows the message list stored in a session's info as a two-column table, with a composer below
 * it. An observer on the list's key turns each change into a table rebuild on the main thread, so
 * code that rewrites the list leaves the table alone. Picking a row works the other way: the
 * entry's text and kind are copied into the composer. The widgets are built on the first call of
 * window(), so methods that may run earlier test for them, and setSession moves both the observer
 * and the composer to the new session.
 */
#include "app/views/TSMessagesListWC.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/LocalizedText.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/signin/SignInNeighbours.h"
#include "app/views/MessageComposerRules.h"
#include "app/views/TSMessageHandler.h"
#include "app/views/ViewNeighbours.h"
#include "platform/DateStyle.h"
#include "platform/SharedInstance.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/SegmentedControl.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <utility>

namespace tessera {

namespace {

// The observer, the readers and the writer of the list share this key; a change under another key
// would not reach the table.
const QString ListKey = QStringLiteral("MessageList");

} // namespace

// The composer's delegate: closes the window when the advisor cancels or the
// session's pause changes; stays open after a send.
class MessagesCloser : public TSMessageDelegate {
public:
    explicit MessagesCloser(TSMessagesListWC* owner) : owner_(owner) {}
    void handleCancelMessageEvent() override {
        // Without this test, window() would build the whole window just to close it.
        if (owner_->isWindowLoaded())
            owner_->window()->close();
    }

private:
    TSMessagesListWC* owner_;
};

// The window's closing and the locale's change.
class TSMessagesListWC::Events : public QObject {
public:
    // The parent is the watched window, so the filter is destroyed together with it.
    Events(TSMessagesListWC* owner, QObject* parent) : QObject(parent), owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            owner_->windowWillClose();
        else if (event->type() == QEvent::LocaleChange)
            owner_->onLocalTimeFormatChange();
        // The base filter returns false, so the window still receives the event; returning true
        // would keep it from closing.
        return QObject::eventFilter(watched, event);
    }

private:
    TSMessagesListWC* owner_;
};

// The match is exact and case-sensitive: "URL" gives url, "url" gives nothing.
std::optional<MessageType> messageTypeFromRawValue(const QString& raw) {
    if (raw == QLatin1String("CLIPBOARD"))
        return MessageType::clipboard;
    if (raw == QLatin1String("MESSAGE"))
        return MessageType::text;
    if (raw == QLatin1String("URL"))
        return MessageType::url;
    return std::nullopt;
}

// There is no default case, so a compiler that checks enum switches can point out a kind added
// later; text leaves the switch and takes the final return.
QString rawValue(MessageType type) {
    switch (type) {
    case MessageType::clipboard: return QStringLiteral("CLIPBOARD");
    case MessageType::url: return QStringLiteral("URL");
    case MessageType::text: break;
    }
    return QStringLiteral("MESSAGE");
}

QString messageListStatus(const QVariantMap& entry) {
    const QVariant time = entry.value(QStringLiteral("messageTime"));
    // Testing the type alone is not enough: a string can convert to a date and time in principle
    // and still give an invalid one, which also falls back to now.
    const QString when = platform::shortDateMediumTimeText(time.canConvert<QDateTime>() && time.toDateTime().isValid()
                                                               ? time.toDateTime()
                                                               : QDateTime::currentDateTime());
    // Only a missing key stands for "MESSAGE". A key with an unknown value gives an empty
    // optional, which equals neither kind tested below, so it ends up worded as a message too.
    const std::optional<MessageType> type =
        messageTypeFromRawValue(entry.contains(QStringLiteral("messageType")) ? entry.value(QStringLiteral("messageType")).toString()
                                                                              : QStringLiteral("MESSAGE"));
    const QString status = entry.value(QStringLiteral("messageStatus")).toString();
    // With an answer the line has three parts: a url entry with status "YES" gives kind, time and
    // the opened text. With a null answer, as for a url not yet answered, it stops after the time,
    // without a trailing separator.
    const auto line = [&](const char* kind, const char* answer) {
        QString text = localizedText(QString::fromLatin1(kind)) + QStringLiteral(" - ") + when;
        if (answer)
            text += QStringLiteral(" - ") + localizedText(QString::fromLatin1(answer));
        return text;
    };
    if (type == MessageType::url) {
        if (status == QLatin1String("YES"))
            return line("LOC_MessageTypeURL", "LOC_MessageStatusURLOpened");
        if (status == QLatin1String("NO"))
            return line("LOC_MessageTypeURL", "LOC_MessageStatusDismiss");
        return line("LOC_MessageTypeURL", nullptr);
    }
    if (type == MessageType::clipboard) {
        if (status == QLatin1String("YES"))
            return line("LOC_MessageTypeClipboard", "LOC_MessageStatusClipboardCopied");
        if (status == QLatin1String("NO"))
            return line("LOC_MessageTypeClipboard", "LOC_MessageStatusDismiss");
        return line("LOC_MessageTypeClipboard", nullptr);
    }
    // The status is ignored here: a plain message has no answer to report.
    return line("LOC_MessageTypeMessage", nullptr);
}

std::shared_ptr<TSMessagesListWC> TSMessagesListWC::shared() {
    return platform::defaultSharedInstance<TSMessagesListWC>().get();
}

void TSMessagesListWC::resetSharedForTesting() {
    platform::defaultSharedInstance<TSMessagesListWC>().set(nullptr);
}

TSMessagesListWC::TSMessagesListWC() : closer_(std::make_shared<MessagesCloser>(this)) {}

TSMessagesListWC::~TSMessagesListWC() {
    // The observer's callback holds a plain pointer to this object, and the session is shared and
    // may live on, so the callback has to be taken off first.
    if (session_ && listObserver_)
        session_->info().removeObserver(listObserver_);
    // The composer goes while the window that its view was laid out in still exists.
    messageHandler_.reset();
    delete window_.data();
}

// The "TSMessagesListWC" builder and windowDidLoad.
QWidget* TSMessagesListWC::window() {
    // The pointer is guarded and turns null if the window is deleted elsewhere; a later call then
    // builds a new one.
    if (window_)
        return window_;
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName(QStringLiteral("TSMessagesListWC"));
    auto* layout = new QVBoxLayout(window_);
    table_ = new QTableWidget(0, 2, window_);
    table_->setHorizontalHeaderLabels({localizedText(QStringLiteral("LOC_MessageTitle")), QString()});
    // Each message and its status are read whole: long ones wrap.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setWordWrap(true);
    // Columns stretch with the window, which changes where the text wraps and so how tall the rows
    // must be. The queued call computes the heights after the resize has been handled rather than
    // in the middle of it.
    QObject::connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_, [this] { table_->resizeRowsToContents(); },
                     Qt::QueuedConnection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, window_, [this] {
        // tableViewSelectionDidChange clears the selection, which emits this signal again with no
        // rows; the empty test ends the round there.
        const auto rows = table_->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            tableViewSelectionDidChange(rows.first().row());
    });
    layout->addWidget(table_);
    messageHandler_ = std::make_unique<TSMessageHandler>();
    messageHandler_->setMessageDelegate(closer_);
    // A session set before the window was loaded could not be passed on by setSession, as there
    // was no composer then; it is handed over here and may be null.
    messageHandler_->setSession(session_);
    layout->addWidget(messageHandler_->view());
    // The size hints win only above the minimums: a composer hinting at 400 wide gives 480, one
    // hinting at 600 gives 600.
    window_->resize(std::max(messageHandler_->view()->sizeHint().width(), 480), std::max(window_->sizeHint().height(), 420));
    window_->installEventFilter(new Events(this, window_));
    messageHandler_->textMessage()->setFocus();
    window_->setWindowTitle(windowTitle());
    // Earlier list changes were dropped by reloadTable for want of a table, so the current list is
    // read now.
    reloadTable();
    return window_;
}

// The old observer is removed while session_ still names the session it was registered with.
// Passing null detaches the composer and empties the table.
void TSMessagesListWC::setSession(std::shared_ptr<TSScreenSharingSession> session) {
    if (session_ && listObserver_)
        session_->info().removeObserver(listObserver_);
    // Zero means no observer is registered. Were the old number kept and the new session null,
    // later code could use it on a session that never issued it.
    listObserver_ = 0;
    // The previous session stays alive until the composer has moved off it.
    const std::shared_ptr<TSScreenSharingSession> previous = std::exchange(session_, std::move(session));
    if (messageHandler_)
        messageHandler_->setSession(session_);
    observeList();
    if (window_) {
        window_->setWindowTitle(windowTitle());
        reloadTable();
    }
}

// Expects the previous observer to be removed already, since listObserver_ holds one number and a
// second registration would overwrite it.
void TSMessagesListWC::observeList() {
    if (!session_)
        return;
    const auto alive = weak_.weakPtr();
    // The values passed in are ignored: reloadTable reads the list afresh, so a delayed reload
    // shows the latest state, not that of the change that queued it.
    listObserver_ = session_->info().addObserver(ListKey, [this, alive](const QString&, const QVariant&, const QVariant&) {
        // The weak pointer is tested when the reload runs, not when it is queued, because the
        // controller can be destroyed in between.
        const auto reload = [this, alive] {
            if (alive.get())
                reloadTable();
        };
        // The list may change on another thread, but widgets may be touched only on the main one.
        // A change made there is shown at once, before setValue's caller goes on if the observer
        // is called directly.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            reload();
        else
            platform::Queue::main()->async(reload);
    });
}

void TSMessagesListWC::setCustomerCorvanaID(const std::optional<QString>& identifier) {
    // Kept even without a window; window() asks windowTitle() when it builds one.
    customerCorvanaID_ = identifier;
    if (window_)
        window_->setWindowTitle(windowTitle());
}

// Live monitoring takes precedence: the advisor's name if it is a string, else the fixed text.
// Otherwise the customer's identifier is used, and the general title when there is none. An
// identifier that is set but empty still counts as set.
QString TSMessagesListWC::windowTitle() const {
    if (ViewNeighbours::current().liveMonitoring->isLiveMonitoringInProgress()) {
        const QVariant name = session_ ? session_->info().value(QStringLiteral("LMAdvisorName")) : QVariant();
        return platform::isString(name) ? name.toString() : QStringLiteral("Live Monitoring");
    }
    return customerCorvanaID_.value_or(localizedText(QStringLiteral("LOC_MessageTitle")));
}

void TSMessagesListWC::closeWindowForSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    // The request counts only for the session on display; a null argument never matches, because
    // session_ must be set.
    if (window_ && session_ && session_ == session)
        window_->close();
}

void TSMessagesListWC::onLocalTimeFormatChange() {
    if (!session_)
        return;
    const QVariant stored = session_->info().value(ListKey);
    if (!platform::isArray(stored))
        return;
    // The list and each map are copies, so every map is put back into its entry and the list is
    // stored again at the end. That single store also triggers the observer, which redraws the
    // table.
    QVariantList list = stored.toList();
    for (QVariant& entry : list) {
        QVariantMap map = entry.toMap();
        map.insert(QStringLiteral("status"), messageListStatus(map));
        entry = map;
    }
    session_->info().setValue(ListKey, list);
}

void TSMessagesListWC::tableViewSelectionDidChange(int row) {
    if (!session_ || !messageHandler_)
        return;
    const QVariant stored = session_->info().value(ListKey);
    if (!platform::isArray(stored))
        return;
    const QVariantList list = stored.toList();
    // The row comes from the table but is checked against the stored list, which may already be
    // shorter when a change from another thread has its reload still queued.
    if (row < 0 || row >= list.size())
        return;
    const QVariantMap entry = list.at(row).toMap();
    const QVariant text = entry.value(QStringLiteral("messageText"));
    // An entry without a text string leaves the composer's text as it is; the kind below is
    // switched all the same.
    if (platform::isString(text))
        messageHandler_->textMessage()->setText(text.toString());
    const QString type = entry.contains(QStringLiteral("messageType")) ? entry.value(QStringLiteral("messageType")).toString()
                                                                       : QStringLiteral("MESSAGE");
    const int kind = type == QLatin1String("CLIPBOARD") ? MessageComposer::Clipboard
                     : type == QLatin1String("URL")     ? MessageComposer::Url
                                                        : MessageComposer::Message;
    messageHandler_->segmentURLMessage()->setSelected(true, kind);
    messageHandler_->onSemgementSelect(kind);
    // As if the advisor had typed it: recount, Send, the draft.
    messageHandler_->controlTextDidChange();
    // Clicking a row that is already selected signals no change, so clearing the selection lets
    // the same message be picked twice in a row.
    if (table_)
        table_->clearSelection();
}

void TSMessagesListWC::reloadTable() {
    if (!table_)
        return;
    // No session, or a value that is not an array, counts as an empty list and clears the table.
    const QVariant stored = session_ ? session_->info().value(ListKey) : QVariant();
    const QVariantList list = platform::isArray(stored) ? stored.toList() : QVariantList();
    // Changing the row count can alter the selection; with the signals blocked until return, that
    // cannot overwrite the advisor's draft with another entry.
    const QSignalBlocker quiet(table_);
    table_->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const QVariantMap entry = list.at(row).toMap();
        for (const auto& [column, key] : {std::pair{0, QStringLiteral("messageText")}, std::pair{1, QStringLiteral("status")}}) {
            // The table takes ownership of the item and deletes the one it replaces.
            auto* item = new QTableWidgetItem(entry.value(key).toString());
            item->setToolTip(item->text());
            table_->setItem(row, column, item);
        }
    }
    table_->resizeRowsToContents();
}

void TSMessagesListWC::windowWillClose() {
    // Cleared before the menu update, so that an update reading the flag finds the window closed.
    isWindowOpen_ = false;
    ViewNeighbours::current().windows->updateMenuItemNewWindow();
}

} // namespace tessera
