#pragma once

// The window that tells the advisor that access is restricted. Created from
// its window file by name; the window's own code decides what it shows.

#include <QString>

#include <functional>
#include <memory>

namespace tessera {

class TSRestrictedAccessWindowController {
public:
    using Factory = std::function<std::shared_ptr<TSRestrictedAccessWindowController>(const QString& windowNibName)>;

    // A controller for the window file, made by the installed factory.
    static std::shared_ptr<TSRestrictedAccessWindowController> initWithWindowNibName(const QString& windowNibName);
    // The application installs the factory of its real window; tests install
    // recorders. Without one, a controller without a window is made.
    static void setFactory(Factory factory);

    explicit TSRestrictedAccessWindowController(QString windowNibName);
    virtual ~TSRestrictedAccessWindowController();

    QString windowNibName() const { return windowNibName_; }

    virtual void showWindow();
    // Brings the window to the front as the key window.
    virtual void makeKeyAndOrderFront();
    virtual void close();

private:
    QString windowNibName_;
};

} // namespace tessera
