#pragma once

// The one messages window of the application: the messages sent to the
// customer of the active tab's session, newest first, with a composer under
// them; picking a listed message puts it back into the composer. Main
// thread.

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include "platform/WeakPtr.h"

class QTableWidget;
class QWidget;

namespace tessera {

class TSMessageHandler;
class TSScreenSharingSession;

enum class MessageType { clipboard, text, url };
std::optional<MessageType> messageTypeFromRawValue(const QString& raw);
QString rawValue(MessageType type);

// The status line of a listed message: the localized kind, the time (short
// date, medium time) and, for an answered link or clipboard text, the
// answer, joined by " - ". A missing type is a message; a missing time now.
QString messageListStatus(const QVariantMap& entry);

class TSMessagesListWC {
public:
    static std::shared_ptr<TSMessagesListWC> shared();
    static void resetSharedForTesting();

    TSMessagesListWC();
    ~TSMessagesListWC();
    TSMessagesListWC(const TSMessagesListWC&) = delete;
    TSMessagesListWC& operator=(const TSMessagesListWC&) = delete;

    // The window, loaded on first use.
    QWidget* window();
    bool isWindowLoaded() const { return window_ != nullptr; }
    TSMessageHandler* messageHandler() const { return messageHandler_.get(); }
    QTableWidget* tableView() const { return table_; }

    std::shared_ptr<TSScreenSharingSession> session() const { return session_; }
    void setSession(std::shared_ptr<TSScreenSharingSession> session);
    std::optional<QString> customerCorvanaID() const { return customerCorvanaID_; }
    void setCustomerCorvanaID(const std::optional<QString>& identifier);
    bool isWindowOpen() const { return isWindowOpen_; }
    void setIsWindowOpen(bool open) { isWindowOpen_ = open; }

    QString windowTitle() const;
    void closeWindowForSession(const std::shared_ptr<TSScreenSharingSession>& session);
    // Rebuilds every entry's status line.
    void onLocalTimeFormatChange();
    // Puts the selected entry back into the composer.
    void tableViewSelectionDidChange(int row);
    void reloadTable();
    void windowWillClose();

private:
    class Events;
    void observeList();

    std::unique_ptr<TSMessageHandler> messageHandler_;
    std::shared_ptr<class MessagesCloser> closer_;
    QPointer<QWidget> window_;
    QTableWidget* table_ = nullptr;
    std::shared_ptr<TSScreenSharingSession> session_;
    quint64 listObserver_ = 0;
    std::optional<QString> customerCorvanaID_;
    bool isWindowOpen_ = false;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSMessagesListWC> weak_{this};
};

} // namespace tessera
