#pragma once

// The window that tells the advisor that access is restricted: to screen
// sharing, to shared settings or to both. Created by name; the text is
// chosen once, when the window loads. Main thread.

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QWidget;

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

    // The window, loaded on first use; its label says what is restricted.
    QWidget* window();
    QLabel* labelTitle();
    void windowDidLoad();
    // The text key of the label for the two restrictions; empty when neither
    // is restricted (the label keeps its own text).
    static QString restrictionTextKey(bool screenSharingRestricted, bool sharedSettingsRestricted);

private:
    QString windowNibName_;
    std::unique_ptr<QWidget> window_;
    QLabel* labelTitle_ = nullptr;
};

} // namespace tessera
