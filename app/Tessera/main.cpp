// Tessera: the advisor's application.
//
//   Tessera [-launchToken <token> -reuseLaunchToken YES|NO -HOST_APPLICATION <name>] [<launch link>]
//
// The agent starts it with the launch arguments (they are user defaults of
// the argument domain); a launch link ("<scheme>://<token>") starts a
// supervisor's live monitoring. A start while Tessera runs hands its launch
// link to the running copy and ends.

#include "app/Tessera/composition/NativeBridgeComposition.h"
#include "app/Tessera/composition/TesseraComposition.h"
#include "app/diagnostics/window/PXLandingPage.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shell/MainMenu.h"
#include "app/shell/TSIdleWindowAlert.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSApplicationInstance.h"
#include "app/signin/TSURLSchemaHandler.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationLauncher.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/ResidentMemory.h"
#include "platform/Sandbox.h"
#include "platform/TerminationSignals.h"
#include "platform/gui/X11WindowCapture.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DesktopNotificationCenter.h"
#include "platform/ui/MessageBoxAlertPresenter.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ReturnKey.h"
#include "platform/ui/WindowActivation.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char* argv[]) {
    // A session's frames are freed on its queues' threads: mapped on their
    // own, they go back to the system at once instead of staying in the
    // heaps of those threads.
    platform::returnLargeBlocksAtOnce();
    const platform::Bundle bundle = platform::Bundle::main();
    const auto sandbox = platform::applySandboxProfile(bundle.pathForResource(bundle.bundleIdentifier(), QStringLiteral("sb")));
    QString sandboxFailure;
    if (!sandbox) {
        sandboxFailure = sandbox.error().localizedDescription();
        std::fprintf(stderr, "sandbox_init for Tessera: %s\n", sandboxFailure.toUtf8().constData());
    }

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ui::underlineMnemonicsWhileAltIsHeld();
    platform::ui::pressButtonsWithReturn();
    platform::Accessibility::nameIconOnlyButtonsByTheirToolTips();

    // One application per user: a later start hands its launch link to the
    // running one and ends.
    const QStringList arguments = QApplication::arguments().mid(1);
    // A word that is no launch link asked for something this start cannot do:
    // it says so and starts nothing (the request window least of all).
    if (const QStringList stray = tessera::TSApplicationInstance::argumentsThatAreNoLaunchLink(arguments); !stray.isEmpty()) {
        std::fprintf(stderr, "Tessera: \"%s\" is not a launch link such as tesseralm://<token>; nothing was started.\n",
                     stray.first().toUtf8().constData());
        return 64;
    }
    // A later start without a link is a reopen: the delegate handles it once it is there.
    const auto reopen = std::make_shared<std::function<void()>>();
    const auto instance = tessera::TSApplicationInstance::startOrForward(arguments, nullptr, [reopen] {
        if (*reopen)
            (*reopen)();
    });
    if (instance && !*instance)
        return 0;
    if (!instance)
        std::fprintf(stderr, "Tessera: launch links of later starts will not arrive: %s\n",
                     instance.error().localizedDescription().toUtf8().constData());
    platform::AlertPresenter::setShared(std::make_shared<platform::ui::MessageBoxAlertPresenter>());
    // The desktop shows the application's notifications and tells it which button the advisor pressed.
    platform::UserNotificationCenter::setCurrent(platform::ui::DesktopNotificationCenter::create());
    // A running console comes forward with its windows, through the display's window manager.
    if (const std::shared_ptr<platform::X11WindowCapture> display = platform::X11WindowCapture::connect())
        platform::LocalApplicationLauncher::setWindowActivator(
            [display](qint64 processIdentifier) { return display->activateWindowsOfProcess(processIdentifier); });

    // The application composed once, in the order of its code; what came of
    // it is handed on from here.
    const tessera::ComposedApplication composed =
        tessera::composition::composeTessera(tessera::TSMainViewController::sharedController());
    const std::shared_ptr<tessera::TSMainViewController> controller = composed.controller;
    const std::shared_ptr<tessera::TSSAppDelegate> delegate = composed.delegate;
    controller->detectLaunchOrigin();
    platform::Application::setShouldTerminateHandler([delegate] { return delegate->applicationShouldTerminate(); });
    platform::Application::setWillTerminateHandler([delegate] { delegate->applicationWillTerminate(); });
    const std::unique_ptr<QMenuBar> menu = tessera::MainMenu::build(delegate);
    delegate->setIdleWindowMaker([mode = std::weak_ptr<const tessera::ApplicationMode>(controller)] {
        auto alert = std::make_shared<tessera::TSIdleWindowAlert>(mode.lock());
        return tessera::TSSAppDelegate::IdleWindow{alert, alert->window()};
    });
    // Started again: the application comes to the front, with its idle window when no session window is open.
    *reopen = [delegate] {
        delegate->applicationShouldHandleReopen(platform::ui::frontWindow() != nullptr);
        // The idle window came up in front; else the window in front comes forward.
        if (!delegate->idleWindow())
            platform::ui::bringApplicationToFront();
    };
    // The application stops being the active one: its idle windows close.
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, [delegate](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            delegate->closeIdleWindow();
    });

    // Ending by a signal (Ctrl-C, the session's stop) goes the way of Quit.
    platform::handleTerminationSignals(&application, [controller] { controller->quitOnSignal(); });

    const std::optional<QString> link = tessera::TSApplicationInstance::launchURLFromArguments(arguments);
    std::shared_ptr<tessera::NativeBridge> nativeBridge;
    QTimer::singleShot(0, [delegate, link, sandboxFailure, &nativeBridge] {
        delegate->applicationDidFinishLaunching();
        // The remote diagnostics bridge lives as long as the process.
        nativeBridge = tessera::makeApplicationNativeBridge(delegate);
        tessera::TSSAppDelegate::DiagnosticsHooks hooks;
        hooks.launchDiagnosticsUI = [bridge = std::weak_ptr(nativeBridge)](const tessera::NBRequestPtr& request) {
            if (const auto nativeBridge = bridge.lock())
                nativeBridge->launchDiagnosticsUI(request);
        };
        hooks.closeDiagnosticsUI = [bridge = std::weak_ptr(nativeBridge)](const QString& tabId, const QString& suiteId) {
            if (const auto nativeBridge = bridge.lock())
                nativeBridge->closeDiagnosticsUI(tabId, suiteId);
        };
        hooks.makeDiagnosticsWindow = [weak = std::weak_ptr(delegate)]() -> std::unique_ptr<QWidget> {
            return std::make_unique<tessera::PXLandingPage>([weak](tessera::PXLandingPage* window) {
                if (const auto delegate = weak.lock())
                    delegate->diagnosticsWindowDidClose(window);
            });
        };
        delegate->setDiagnosticsHooks(std::move(hooks));
        // The logger is there now: the sandbox's failure goes to its file too.
        if (!sandboxFailure.isEmpty())
            TS_LOG_ERROR_IN("main", "sandbox_init for Tessera: %@", sandboxFailure);
        if (link)
            tessera::TSURLSchemaHandler::getInstance()->handleCorvanaEvent(*link);
    });
    const int status = QApplication::exec();
    tav::TAVLogger::flush();
    // Channels, timers and services end with the process.
    std::_Exit(status);
}
