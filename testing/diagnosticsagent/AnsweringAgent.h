#pragma once

// The diagnostics agent's stand-in as a program answers like a real agent:
// what it answers to each request is listed in AnsweringAgent.cpp. It also
// takes the commands of standard input, one a line:
//
//   hold                      answer nothing by itself from now on
//   auto                      answer by itself again (the default)
//   reply <type> <JSON object>  write {"requestType": type, "data": object}
//   send <JSON>               write any message (an object or an array)
//
// and tells what goes on, one line each:
//
//   connected, disconnected   the application's connection
//   request <type> <JSON>     a request read (secrets redacted, bounded; "-"
//                             for a type that is not an integer)
//   replied <type> <status>   a message written: its "data"'s "status", else
//                             its keys, else "-"
//   mode hold, mode auto      the command taken
//   error ...                 a command refused, or a message that did not go
//
// Every write goes out on its own, at least WriteGap after the one before.
// Its work runs on one queue (the main queue in the program), where it
// brings the stand-in's reports.

#include "testing/DiagnosticsAgentStandIn.h"

#include "platform/Queue.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace testing_support {

class AnsweringAgent : public std::enable_shared_from_this<AnsweringAgent> {
public:
    using Duration = std::chrono::milliseconds;
    using Say = std::function<void(const QString& line)>;

    // A service whose reach the self-test checks: a connection to its port is
    // tried when the test starts (for at most ReachTimeout). All reached, the
    // services check passes (44); else it lists each with "Success" or
    // "Failure" (45).
    struct Service {
        QString title;
        QString host;
        quint16 port = 0;
    };
    static constexpr Duration ReachTimeout{1000};
    // "title=host:port"; none when the text is not of that form.
    static std::optional<Service> serviceFromText(const QString& text);

    // The application takes each read of its socket for one message, so two
    // writes read together are lost as one broken archive: a write waits
    // until the one before has surely been read. The system may hold a small
    // write back until the one before is acknowledged, which loopback delays
    // by up to 200 ms, and then send both at once; the application reads again
    // within milliseconds of a message.
    static constexpr Duration WriteGap{300};
    // Between the statuses of a self-test or a log collection: a real check
    // takes at least this long, and the window shows each status as it comes,
    // so that a person sees each one.
    static constexpr Duration StepPause{1000};

    static std::shared_ptr<AnsweringAgent> create(std::shared_ptr<DiagnosticsAgentStandIn> standIn, Say say,
                                                  std::shared_ptr<platform::Queue> queue = platform::Queue::main(),
                                                  QList<Service> services = {});

    // The stand-in's reports of the connection, brought to the queue; the
    // publication is the caller's.
    DiagnosticsAgentStandIn::Observer observer();
    // One line of standard input. On the queue.
    void command(const QString& line);

private:
    struct Outgoing {
        QVariant message;
        Duration pause{0};  // after the write before it
        qint64 run = 0;     // the start request (1, 2) whose status it is, 0 for any other
        bool byHand = false;
    };

    AnsweringAgent(std::shared_ptr<DiagnosticsAgentStandIn> standIn, Say say, std::shared_ptr<platform::Queue> queue,
                   QList<Service> services);
    QList<QVariantMap> selfTestStatuses() const;
    void connected();
    void disconnected();
    void heard(const QVariantMap& request);
    void written(long tag);
    void answer(qint64 type, const QVariantMap& request);
    void answerWith(qint64 type, const QVariantMap& data, Duration pause = Duration(0), qint64 run = 0);
    void startRun(qint64 type, const QList<QVariantMap>& statuses);
    void stopRun(qint64 type);
    void writeByHand(const QVariant& message);
    void pump();
    void write(const Outgoing& outgoing);

    const std::shared_ptr<DiagnosticsAgentStandIn> standIn_;
    const Say say_;
    const std::shared_ptr<platform::Queue> queue_;
    const QList<Service> services_;
    bool holding_ = false;
    // Of the present connection: the advisor signed in, the privacy agreement taken.
    bool signedIn_ = false;
    bool agreed_ = false;
    std::deque<Outgoing> byHand_;     // go first
    std::deque<Outgoing> automatic_;
    std::optional<std::chrono::nanoseconds> lastWrite_;
    std::optional<platform::Cancellable> wake_;
    long nextTag_ = 1;
    std::map<long, QString> unconfirmed_;  // written, not yet gone to the system: "type status"
};

} // namespace testing_support
