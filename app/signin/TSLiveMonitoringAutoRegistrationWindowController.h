#pragma once

// The window that tells a supervisor that the Mac is being registered while
// live monitoring waits for the automatic registration. Created from its
// window file by name through the installed factory.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QString>

#include <functional>
#include <memory>

namespace tessera {

class TSLiveMonitoringAutoRegistrationWindowController {
public:
    using Factory = std::function<std::shared_ptr<TSLiveMonitoringAutoRegistrationWindowController>(const QString& windowNibName)>;

    static inline const QString WindowNibName = QStringLiteral("TSLiveMonitoringAutoRegistrationWindowController");

    // A controller for the window file, made by the installed factory.
    static std::shared_ptr<TSLiveMonitoringAutoRegistrationWindowController> initWithWindowNibName(const QString& windowNibName);
    // The application installs the factory of its real window; tests install
    // recorders. Without one, a controller without a window is made.
    static void setFactory(Factory factory);

    explicit TSLiveMonitoringAutoRegistrationWindowController(QString windowNibName);
    virtual ~TSLiveMonitoringAutoRegistrationWindowController();

    QString windowNibName() const { return windowNibName_; }

    virtual void showWindow();
    // Makes the window key and brings it, and the application, to the front.
    virtual void makeKeyAndOrderFront();
    virtual void close();

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QString windowNibName_;
};

} // namespace tessera
