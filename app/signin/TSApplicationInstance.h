#pragma once

// One application per user. The first start vends a receiver of launch URLs
// on the local link; a later start finds it there, hands it the launch URL
// of its command line and exits, so that the running application handles
// the URL as its own URL-open event.

#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform::ipc {
class LinkServer;
}

namespace tessera {

class TSApplicationInstance {
public:
    // Gets each launch URL, on the main queue.
    using URLHandler = std::function<void(const QString& url)>;
    // A later start without a launch URL (the launcher clicked again), on the main queue.
    using ReopenHandler = std::function<void()>;

    static inline const QString OpenURLSelector = QStringLiteral("openLaunchURL:");

    // "com.corvana.Halyard.app.<uid>.launch"
    static QString linkName();

    // The launch URL of a command line (without the program name): the first
    // argument that holds "://" and is neither a "-key" nor the value after one.
    static std::optional<QString> launchURLFromArguments(const QStringList& arguments);
    // The arguments of a command line that are neither a "-key", the value
    // after one, nor a launch link ("<scheme>://<token>", a token after the
    // "://"): a start that holds one was asked for what it cannot do.
    static QStringList argumentsThatAreNoLaunchLink(const QStringList& arguments);

    // The start-up step. The first start gets the instance, which receives
    // the URLs of later starts while it lives (its own launch URL it handles
    // itself once launched); they go to the handler, by default the URL-open
    // event's handler (TSURLSchemaHandler), and later starts without one to
    // the reopen handler. A later start forwards its launch URL, if any, and
    // gets none with no error: it exits. An error when neither could be done.
    static platform::Expected<std::shared_ptr<TSApplicationInstance>> startOrForward(const QStringList& arguments,
                                                                                   URLHandler handler = nullptr,
                                                                                   ReopenHandler reopen = nullptr);

    // Whether an instance of this process holds the link: the one copy the
    // later starts reach, which no other copy makes quit.
    static bool heldByThisProcess();

    ~TSApplicationInstance();
    TSApplicationInstance(const TSApplicationInstance&) = delete;
    TSApplicationInstance& operator=(const TSApplicationInstance&) = delete;

private:
    explicit TSApplicationInstance(std::shared_ptr<platform::ipc::LinkServer> server);
    static platform::Expected<void> forward(const std::optional<QString>& url);

    std::shared_ptr<platform::ipc::LinkServer> server_;
};

} // namespace tessera
