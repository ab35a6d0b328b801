#pragma once

// The remote-support console's side of the request window: its own content
// (the console's request flow), which the console integration provides. Until
// it installs its maker, the window's console segment shows a plain page and
// no console session is ever created in it.

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QWidget;

namespace tessera {

class RequestWindowState;
class TSBaseAdvisorWindowController;
class TSScreenSharingRequest;

class ConsoleContainer {
public:
    using Maker = std::function<std::unique_ptr<ConsoleContainer>()>;
    static std::unique_ptr<ConsoleContainer> make();
    // Installs the console integration's maker; none brings back the plain page.
    static void setMaker(Maker maker);

    virtual ~ConsoleContainer();

    // The request window that shows the content, given once after the
    // window has loaded; it outlives the content.
    virtual void setRequestWindow(std::weak_ptr<TSBaseAdvisorWindowController> window, RequestWindowState* state) {
        (void)window;
        (void)state;
    }
    // The content the window shows for the console segment.
    virtual QWidget* view() = 0;
    // The host's request dictionary (QuilletInfoDictionary).
    virtual void setQuilletInfoDictionary(const QVariantMap& request) = 0;
    virtual void showOutpostScreenSharingRequestView(const QString& caseId) = 0;
    // The console session created in the window, if any.
    virtual std::shared_ptr<TSScreenSharingRequest> requestSession() const = 0;
    // The web service linked the console session of a consult or transfer
    // that the host's details name.
    virtual void showOutpostProgressViewForConsultTransferScenario() {}
    // Ends the console session with the web service (api 2222); the handler
    // runs once, off the main thread.
    virtual void executeOutpostEndSessionApiWithResponseHandler(std::function<void()> handler) = 0;
};

} // namespace tessera
