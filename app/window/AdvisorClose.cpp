#include "app/window/AdvisorClose.h"

#include "platform/AlertPresenter.h"
#include "platform/Value.h"

#include <QCloseEvent>
#include <QObject>

namespace tessera {

namespace {

// The tag of the close-or-quit question's "Yes".
constexpr int YesTag = 200;

// The window's close events go through the part; every close that goes
// ahead has had its clean-up.
class CloseGuard : public QObject {
public:
    explicit CloseGuard(AdvisorClose& close) : close_(close) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        // The clean-up may release the part and this guard: nothing of
        // either is touched after it.
        if (close_.closeEvent())
            return false;
        event->ignore();
        return true;
    }

private:
    AdvisorClose& close_;
};

} // namespace

// --- the decisions -----------------------------------------------------------------------------------

AdvisorClose::Event AdvisorClose::onCloseEvent(State state) {
    switch (state) {
    case State::ClosingByCode:
        return Event::GoesAhead;
    case State::Open:
        return Event::Asks;
    case State::Asking:
    case State::ClosedWhileAsking:
    case State::CleaningUpInCloseEvent:
    case State::Closed:
        return Event::Refused;
    }
    return Event::Refused;
}

AdvisorClose::Asked AdvisorClose::afterAsking(State afterQuestion, bool answer) {
    switch (afterQuestion) {
    case State::Asking:
        return {answer, State::Open};
    case State::ClosedWhileAsking:
        return {true, State::Open};
    default:
        return {answer, afterQuestion};
    }
}

AdvisorClose::ByCode AdvisorClose::onCloseByCode(State state) {
    switch (state) {
    case State::Asking:
    case State::ClosedWhileAsking:
        return ByCode::LetsTheAskingEventGoAhead;
    case State::Open:
    case State::ClosingByCode:
        return ByCode::ClosesTheWidget;
    case State::CleaningUpInCloseEvent:
    case State::Closed:
        return ByCode::Nothing;
    }
    return ByCode::Nothing;
}

bool AdvisorClose::isClosed(State state) {
    return state == State::CleaningUpInCloseEvent || state == State::Closed;
}

AdvisorClose::CloseButton AdvisorClose::closeButton(const CloseButtonFacts& facts) {
    if (facts.tabs == 0)
        return CloseButton::ClosesEmpty;
    if (facts.training && !facts.trainingTimerRuns)
        return CloseButton::EndsTheTraining;
    if (!facts.closeRequestFromHost)
        return CloseButton::Asks;
    if (facts.endedForTimerAlert || facts.hostClosesUnconnected || (facts.transferConsultInitiated && facts.stopNotificationFromHost))
        return CloseButton::EndsForHost;
    return CloseButton::AsksForHost;
}

AdvisorClose::QuitAnswer AdvisorClose::quitAnswer(int response, bool fromHost) {
    if (response == platform::AlertSecondButtonReturn || response == YesTag)
        return fromHost ? QuitAnswer::ClosesTheWindow : QuitAnswer::QuitsTheApplication;
    if (response == platform::AlertFirstButtonReturn)
        return QuitAnswer::EndsTheSessions;
    return QuitAnswer::Nothing;
}

// --- the window's close --------------------------------------------------------------------------------

AdvisorClose::AdvisorClose(Window window) : window_(std::move(window)) {}

AdvisorClose::~AdvisorClose() = default;

void AdvisorClose::install(QWidget* widget) {
    widget_ = widget;
    guard_ = std::make_unique<CloseGuard>(*this);
    widget->installEventFilter(guard_.get());
}

bool AdvisorClose::closeEvent() {
    mainQueue_.check("the advisor window's close");
    bool goesAhead = false;
    switch (onCloseEvent(state_)) {
    case Event::Refused:
        return false;
    case Event::GoesAhead:
        state_ = State::Open;
        goesAhead = true;
        break;
    case Event::Asks: {
        // A question answered at once may close the window from inside this event.
        state_ = State::Asking;
        const bool answer = window_.shouldClose();
        const Asked asked = afterAsking(state_, answer);
        state_ = asked.state;
        goesAhead = asked.goesAhead;
        break;
    }
    }
    if (!goesAhead)
        return false;
    if (isClosed())
        return true;
    state_ = State::CleaningUpInCloseEvent;
    // The window may go with its clean-up; the close event then ends without it.
    const std::weak_ptr<int> alive = alive_;
    const std::function<void()> cleanUp = window_.cleanUp;
    cleanUp();
    if (!alive.expired())
        state_ = State::Closed;
    return true;
}

void AdvisorClose::closeByCode() {
    mainQueue_.check("the advisor window's close");
    if (!widget_)
        return;
    switch (onCloseByCode(state_)) {
    case ByCode::LetsTheAskingEventGoAhead:
        state_ = State::ClosedWhileAsking;
        return;
    case ByCode::ClosesTheWidget:
        state_ = State::ClosingByCode;
        widget_->close();
        return;
    case ByCode::Nothing:
        return;
    }
}

bool AdvisorClose::beginCleanUp() {
    mainQueue_.check("the advisor window's close");
    if (isClosed())
        return false;
    state_ = State::Closed;
    return true;
}

void AdvisorClose::releaseInCloseEvent(std::unique_ptr<QWidget>& widget) {
    if (state_ != State::CleaningUpInCloseEvent || !widget)
        return;
    if (guard_)
        widget->removeEventFilter(guard_.get());
    widget.release()->deleteLater();
}

// --- the host's close request ---------------------------------------------------------------------------

void AdvisorClose::takeHostCloseRequest(CloseCompletion completion) {
    mainQueue_.check("the advisor window's close");
    if (completion)
        hostCloseRequests_.push_back(std::move(completion));
    closeRequestFromHost_ = true;
}

void AdvisorClose::declineHostCloseRequest() {
    mainQueue_.check("the advisor window's close");
    answerHost(1);
}

void AdvisorClose::answerHostCloseRequestEnded() {
    mainQueue_.check("the advisor window's close");
    answerHost(0);
}

void AdvisorClose::answerHost(qint64 code) {
    // Taken first: an answer may bring a new request.
    for (const CloseCompletion& completion : std::exchange(hostCloseRequests_, {}))
        completion({{QStringLiteral("responseCode"), platform::number(code)}});
}

} // namespace tessera
