#pragma once

// How an advisor window closes: where it stands in its close, the host's
// close request with its answer, the sheets open on the window and the
// serial-number sheet. A close event asks the advisor unless the code closed
// the window; the clean-up runs once, inside the close event when the advisor
// or the code closed the window, and the window is closed from then on. The
// decisions are functions of that state and of what the window tells
// (tested as tables); the part runs them over the window's widget, on which
// it guards the close event, and the two callbacks the window hands it.
//
// Main queue: the part is the window's, and all of it lives there.

#include "platform/WeakPtr.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;

namespace tessera {

class AdvisorClose {
public:
    using CloseCompletion = std::function<void(const QVariantMap& result)>;

    enum class State {
        Open,
        // The code closes the window: its next close event goes ahead unasked.
        ClosingByCode,
        // A close event asks whether the window may close.
        Asking,
        // The code closed the window while a close event was asking: that event
        // goes ahead whatever the answer.
        ClosedWhileAsking,
        // The clean-up runs inside the close event; the window goes when the
        // event is over.
        CleaningUpInCloseEvent,
        Closed,
    };

    // --- the decisions ---------------------------------------------------------------------

    // A close event goes ahead unasked, asks the window, or is refused.
    enum class Event { GoesAhead, Asks, Refused };
    static Event onCloseEvent(State state);
    // Where a close event that asked ends: whether it goes ahead, and the
    // state then. The question may have closed the window by code (it goes
    // ahead whatever the answer) or run its clean-up (which stays as it is).
    struct Asked {
        bool goesAhead;
        State state;
        friend bool operator==(const Asked&, const Asked&) = default;
    };
    static Asked afterAsking(State afterQuestion, bool answer);
    // A close by code closes the widget, lets the close event that asks go
    // ahead, or does nothing once the window is closing or closed.
    enum class ByCode { ClosesTheWidget, LetsTheAskingEventGoAhead, Nothing };
    static ByCode onCloseByCode(State state);
    // The clean-up has begun: nothing more is shown or asked.
    static bool isClosed(State state);

    // What the window's close button does, from the request it shows.
    struct CloseButtonFacts {
        int tabs = 0;
        bool training = false;
        bool trainingTimerRuns = false;
        bool closeRequestFromHost = false;
        // The request's "isClickedOnEndSessionForTimerAlert", its
        // "closeTheSessionFromQuilletForNonConnectedSessions" ("YES"), and
        // "isTransfer_ConsultInitiated" with "isStopNotificationFromQuillet".
        bool endedForTimerAlert = false;
        bool hostClosesUnconnected = false;
        bool transferConsultInitiated = false;
        bool stopNotificationFromHost = false;
    };
    // Closes an empty window; ends the sessions and closes for a training
    // without its count-down or for the host's request; otherwise asks, with
    // the host's request (ForHost) noted or not.
    enum class CloseButton { ClosesEmpty, EndsTheTraining, EndsForHost, AsksForHost, Asks };
    static CloseButton closeButton(const CloseButtonFacts& facts);

    // The answer to the close-or-quit question when the host removes the
    // request: the window closes (a host's request), the application quits
    // (the advisor's own), or the sessions end and the window stays; nothing
    // for another answer. The second button ("Yes") may answer with its tag.
    enum class QuitAnswer { ClosesTheWindow, QuitsTheApplication, EndsTheSessions, Nothing };
    static QuitAnswer quitAnswer(int response, bool fromHost);

    // --- the window's close ------------------------------------------------------------------

    // What the part asks of its window: its answer to the close button, and
    // the clean-up once the window closes (which may release the window and
    // this part with it).
    struct Window {
        std::function<bool()> shouldClose;
        std::function<void()> cleanUp;
    };
    explicit AdvisorClose(Window window);
    ~AdvisorClose();
    AdvisorClose(const AdvisorClose&) = delete;
    AdvisorClose& operator=(const AdvisorClose&) = delete;

    // Guards the widget's close events and closes it when the code closes.
    void install(QWidget* widget);
    State state() const { return state_; }
    bool isClosed() const { return isClosed(state_); }
    // A close event of the widget: true when it goes ahead, the clean-up
    // then run (the part may be gone).
    bool closeEvent();
    // Closes the window without asking.
    void closeByCode();
    // The clean-up when the window closes outside a close event: true when
    // it is to run now (once).
    bool beginCleanUp();
    // A window released in its close event goes once the event is over: the
    // widget is handed over to be deleted later. Any other stays.
    void releaseInCloseEvent(std::unique_ptr<QWidget>& widget);

    // --- sheets --------------------------------------------------------------------------

    void sheetOpened() { ++openSheets_; }
    void sheetAnswered() { --openSheets_; }
    int openSheets() const { return openSheets_; }
    // The serial-number sheet is shown; taking it tells whether it was.
    void serialSheetShown() { serialSheetShown_ = true; }
    bool takeSerialSheetShown() { return std::exchange(serialSheetShown_, false); }

    // --- the host's close request --------------------------------------------------------

    // The host asks to close; kept with its answer until one is given. A
    // host that asks again before the advisor answered is kept beside the
    // first: one answer of the advisor answers each of them.
    void takeHostCloseRequest(CloseCompletion completion);
    bool isCloseRequestFromHost() const { return closeRequestFromHost_; }
    // Each of the host's requests is answered once: refused (1) or reported ended (0).
    void declineHostCloseRequest();
    void answerHostCloseRequestEnded();

private:
    void answerHost(qint64 code);

    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    const Window window_;
    QPointer<QWidget> widget_;
    std::unique_ptr<QObject> guard_;
    State state_ = State::Open;
    int openSheets_ = 0;
    bool serialSheetShown_ = false;
    std::vector<CloseCompletion> hostCloseRequests_;
    bool closeRequestFromHost_ = false;
    // Lets a close event see whether the clean-up released the part.
    const std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tessera
