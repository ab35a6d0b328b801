#pragma once

// A console request's place in the main view controller's list of advisor
// windows. It has no window of its own (the advisor works in the request
// window and the console); it tells the host once that the session ended and
// records the advisor's answers to the call/chat timer alert.

#include "app/console/ConsoleApplication.h"
#include "app/views/TSBaseAdvisorWindowController.h"

#include <QVariantMap>

#include <memory>
#include <optional>

namespace tessera {

class TSOutpostAdvisorWindowController : public TSBaseAdvisorWindowController,
                                         public std::enable_shared_from_this<TSOutpostAdvisorWindowController> {
public:
    explicit TSOutpostAdvisorWindowController(std::shared_ptr<ConsoleApplication> application);
    ~TSOutpostAdvisorWindowController() override;

    AdvisorWindowKind windowKind() const override { return AdvisorWindowKind::Console; }
    std::shared_ptr<ScreenSharingSession> getActiveSession() const override;
    bool isScreenSharingSessionConnected() const override;
    void handleCloseRequestFromQuillet(CloseCompletion completion) override;
    void updateCallChatTimerEventsWithEvent(const QString& answer) override;
    // The main view controller's close: the host hears of the end first.
    void close() override;

    // Leaves the window list, having told the host.
    void closeWindow();
    // Tells the host of the end, once per request, unless standalone, and
    // drops the interaction's joins.
    void finish() override;
    void updateEndOperationToQuillet();
    std::optional<QVariantMap> payloadForEndOperation() const;

private:
    const std::shared_ptr<ConsoleApplication> application_;
};

} // namespace tessera
