// The advisor window's close: the decisions of its state machine, the close
// button's and the close-or-quit answer's tables, the machine over a real
// widget (questions that close, clean-ups that release the window), and the
// host's close request answered once.

#include "app/window/AdvisorClose.h"
#include "platform/AlertPresenter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

using tessera::AdvisorClose;
using State = AdvisorClose::State;

TEST(AdvisorClose, EachStateDecidesACloseEventAndACloseByCode) {
    const struct {
        State state;
        AdvisorClose::Event event;
        AdvisorClose::ByCode byCode;
        bool closed;
    } rows[] = {
        {State::Open, AdvisorClose::Event::Asks, AdvisorClose::ByCode::ClosesTheWidget, false},
        {State::ClosingByCode, AdvisorClose::Event::GoesAhead, AdvisorClose::ByCode::ClosesTheWidget, false},
        {State::Asking, AdvisorClose::Event::Refused, AdvisorClose::ByCode::LetsTheAskingEventGoAhead, false},
        {State::ClosedWhileAsking, AdvisorClose::Event::Refused, AdvisorClose::ByCode::LetsTheAskingEventGoAhead, false},
        {State::CleaningUpInCloseEvent, AdvisorClose::Event::Refused, AdvisorClose::ByCode::Nothing, true},
        {State::Closed, AdvisorClose::Event::Refused, AdvisorClose::ByCode::Nothing, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.state));
        EXPECT_EQ(AdvisorClose::onCloseEvent(row.state), row.event);
        EXPECT_EQ(AdvisorClose::onCloseByCode(row.state), row.byCode);
        EXPECT_EQ(AdvisorClose::isClosed(row.state), row.closed);
    }
}

TEST(AdvisorClose, AnAskingEventEndsByTheAnswerUnlessTheQuestionClosedTheWindow) {
    const struct {
        const char* what;
        State afterQuestion;
        bool answer;
        AdvisorClose::Asked asked;
    } rows[] = {
        {"refused", State::Asking, false, {false, State::Open}},
        {"accepted", State::Asking, true, {true, State::Open}},
        {"closed by code while asking, refused", State::ClosedWhileAsking, false, {true, State::Open}},
        {"closed by code while asking, accepted", State::ClosedWhileAsking, true, {true, State::Open}},
        {"cleaned up while asking", State::Closed, true, {true, State::Closed}},
        {"cleaned up while asking, refused", State::Closed, false, {false, State::Closed}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(AdvisorClose::afterAsking(row.afterQuestion, row.answer), row.asked);
    }
}

TEST(AdvisorClose, TheCloseButtonByTheRequestItShows) {
    using Button = AdvisorClose::CloseButton;
    using Facts = AdvisorClose::CloseButtonFacts;
    const auto facts = [](auto change) {
        Facts f;
        f.tabs = 2;
        change(f);
        return f;
    };
    const struct {
        const char* what;
        Facts facts;
        Button button;
    } rows[] = {
        {"no tab", facts([](Facts& f) { f.tabs = 0, f.closeRequestFromHost = true, f.endedForTimerAlert = true; }), Button::ClosesEmpty},
        {"tabs", facts([](Facts&) {}), Button::Asks},
        {"a training without its count-down", facts([](Facts& f) { f.training = true; }), Button::EndsTheTraining},
        {"a training counting down", facts([](Facts& f) { f.training = true, f.trainingTimerRuns = true; }), Button::Asks},
        {"the host asked", facts([](Facts& f) { f.closeRequestFromHost = true; }), Button::AsksForHost},
        {"the host asked after the timer alert", facts([](Facts& f) { f.closeRequestFromHost = true, f.endedForTimerAlert = true; }),
         Button::EndsForHost},
        {"the host closes unconnected sessions", facts([](Facts& f) { f.closeRequestFromHost = true, f.hostClosesUnconnected = true; }),
         Button::EndsForHost},
        {"a consult's transfer the host stopped",
         facts([](Facts& f) { f.closeRequestFromHost = true, f.transferConsultInitiated = true, f.stopNotificationFromHost = true; }),
         Button::EndsForHost},
        {"a consult's transfer not stopped", facts([](Facts& f) { f.closeRequestFromHost = true, f.transferConsultInitiated = true; }),
         Button::AsksForHost},
        // The request's flags count only when the host asked.
        {"the timer alert without the host's request", facts([](Facts& f) { f.endedForTimerAlert = true, f.hostClosesUnconnected = true; }),
         Button::Asks},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(AdvisorClose::closeButton(row.facts), row.button);
    }
}

TEST(AdvisorClose, TheCloseOrQuitAnswer) {
    using Answer = AdvisorClose::QuitAnswer;
    const struct {
        int response;
        bool fromHost;
        Answer answer;
    } rows[] = {
        {platform::AlertSecondButtonReturn, true, Answer::ClosesTheWindow},
        {platform::AlertSecondButtonReturn, false, Answer::QuitsTheApplication},
        {200, true, Answer::ClosesTheWindow},
        {200, false, Answer::QuitsTheApplication},
        {platform::AlertFirstButtonReturn, true, Answer::EndsTheSessions},
        {platform::AlertFirstButtonReturn, false, Answer::EndsTheSessions},
        {platform::AlertThirdButtonReturn, false, Answer::Nothing},
        {100, false, Answer::Nothing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.response);
        EXPECT_EQ(AdvisorClose::quitAnswer(row.response, row.fromHost), row.answer);
    }
}

// A widget closed by the advisor's close button or by code, with the
// window's answer and what happens while it asks.
TEST(AdvisorClose, TheWidgetsCloseRunsTheCleanUpOnceAndOnlyWhenItGoesAhead) {
    enum class Meanwhile { Nothing, CloseByCode, CleanUpOutsideTheEvent };
    const struct {
        const char* what;
        bool byCode;
        bool answer;
        Meanwhile meanwhile;
        bool closes;
        int asked;
        int cleanUps;
    } rows[] = {
        {"the advisor refuses", false, false, Meanwhile::Nothing, false, 1, 0},
        {"the advisor accepts", false, true, Meanwhile::Nothing, true, 1, 1},
        {"the question closes by code", false, false, Meanwhile::CloseByCode, true, 1, 1},
        {"the question cleans up", false, true, Meanwhile::CleanUpOutsideTheEvent, true, 1, 0},
        {"closed by code", true, false, Meanwhile::Nothing, true, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QWidget widget;
        int asked = 0;
        int cleanUps = 0;
        std::optional<AdvisorClose> close;
        close.emplace(AdvisorClose::Window{[&] {
                                               ++asked;
                                               if (row.meanwhile == Meanwhile::CloseByCode)
                                                   close->closeByCode();
                                               if (row.meanwhile == Meanwhile::CleanUpOutsideTheEvent) {
                                                   EXPECT_TRUE(close->beginCleanUp());
                                               }
                                               return row.answer;
                                           },
                                           [&] { ++cleanUps; }});
        close->install(&widget);
        widget.show();
        if (row.byCode) {
            close->closeByCode();
        } else {
            EXPECT_EQ(widget.close(), row.closes);
        }
        EXPECT_EQ(widget.isVisible(), !row.closes);
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(cleanUps, row.cleanUps);
        EXPECT_EQ(close->isClosed(), row.closes);

        if (!row.closes)
            continue;
        // Closed, nothing more: no question, no second clean-up.
        widget.show();
        close->closeByCode();
        EXPECT_FALSE(widget.close());
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(cleanUps, row.cleanUps);
        EXPECT_FALSE(close->beginCleanUp());
    }
}

TEST(AdvisorClose, ACleanUpThatReleasesTheWindowLetsTheWidgetGoAfterTheEvent) {
    auto widget = std::make_unique<QWidget>();
    QPointer<QWidget> watched = widget.get();
    std::unique_ptr<AdvisorClose> close;
    close = std::make_unique<AdvisorClose>(AdvisorClose::Window{[] { return true; }, [&] {
                                                                    // As the window's destructor does.
                                                                    close->releaseInCloseEvent(widget);
                                                                    close.reset();
                                                                }});
    close->install(widget.get());
    watched->show();
    EXPECT_TRUE(watched->close());
    EXPECT_FALSE(close);
    EXPECT_FALSE(widget) << "handed over";
    ASSERT_TRUE(watched) << "still in its close event";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched);
}

TEST(AdvisorClose, AWindowThatStaysOpenKeepsItsWidget) {
    auto widget = std::make_unique<QWidget>();
    AdvisorClose close(AdvisorClose::Window{[] { return false; }, [] {}});
    close.install(widget.get());
    close.releaseInCloseEvent(widget);
    EXPECT_TRUE(widget);
}

TEST(AdvisorClose, TheHostsCloseRequestIsAnsweredOnce) {
    AdvisorClose close(AdvisorClose::Window{[] { return false; }, [] {}});
    QList<QVariant> answers;
    const auto request = [&] { close.takeHostCloseRequest([&](const QVariantMap& result) { answers.append(result.value(QStringLiteral("responseCode"))); }); };
    EXPECT_FALSE(close.isCloseRequestFromHost());
    close.declineHostCloseRequest();
    EXPECT_TRUE(answers.isEmpty()) << "nothing asked";
    request();
    EXPECT_TRUE(close.isCloseRequestFromHost());
    close.declineHostCloseRequest();
    close.answerHostCloseRequestEnded();
    close.declineHostCloseRequest();
    EXPECT_EQ(answers, (QList<QVariant>{qint64(1)}));
    request();
    close.answerHostCloseRequestEnded();
    close.declineHostCloseRequest();
    EXPECT_EQ(answers, (QList<QVariant>{qint64(1), qint64(0)}));

    // A host that asks again before the answer: each request hears it.
    answers.clear();
    request();
    request();
    request();
    close.declineHostCloseRequest();
    close.declineHostCloseRequest();
    EXPECT_EQ(answers, (QList<QVariant>{qint64(1), qint64(1), qint64(1)}));
}

} // namespace
