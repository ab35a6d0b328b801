#pragma once

// The scenes of the diagnostics windows, made by identifier:
//   "NotProvisionedViewController"   NotProvisionedViewController
//   "NotProvisionedWindowController" NBWindow
//   "DiagnosticsViewController"      DiagnosticsViewController
//   "NotEligibleViewController"      NotEligibleViewController
//   "MainWindowController"           NBWindow, a new one each time
// A storyboard may give nothing (or another kind) for an identifier; the
// coordinator logs that and drops the request.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tessera {

// A window of the bridge: a title with a subtitle, one content view it owns,
// and a delegate told when it is about to close.
class NBWindow : public QWidget {
public:
    NBWindow();
    ~NBWindow() override;

    // Takes the view (reparented into the window); the previous one is deleted.
    void setContentViewController(QWidget* view);
    QWidget* contentViewController() const { return content_; }
    void setTitle(const QString& title);
    QString title() const { return title_; }
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return subtitle_; }
    void setResizable(bool resizable);
    bool isResizable() const { return resizable_; }
    void center();
    void makeKeyAndOrderFront();
    // As if the close button had been pressed.
    void performClose();
    // Called with the window when it is about to close (the close button,
    // performClose or close while shown).
    void setWindowWillClose(std::function<void(NBWindow*)> handler) { willClose_ = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    void updateWindowTitle();

    QWidget* content_ = nullptr;
    QString title_;
    QString subtitle_;
    bool resizable_ = true;
    std::function<void(NBWindow*)> willClose_;
};

class NativeBridgeStoryboard {
public:
    // The storyboard "NativeBridge" of the application.
    static std::shared_ptr<NativeBridgeStoryboard> main();
    // Installs another storyboard (tests; ScopedOverride), returning the one replaced.
    static std::shared_ptr<NativeBridgeStoryboard> setMain(std::shared_ptr<NativeBridgeStoryboard> storyboard);

    virtual ~NativeBridgeStoryboard() = default;
    // A new object of the scene, or null when there is none of that identifier.
    virtual std::unique_ptr<QWidget> instantiate(const QString& identifier) const;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
};

} // namespace tessera
