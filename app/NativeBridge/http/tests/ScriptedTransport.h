#pragma once

// A transport for tests of the HTTP client and its users: it records every
// request and answers each from a script, asynchronously on a queue (a
// ManualQueue runs the answers when the test drives it). A request for which
// the script has no answer waits until answerWaiting gives it one or its
// token is cancelled.

#include "app/NativeBridge/http/HTTPTransport.h"

#include "platform/Queue.h"
#include "platform/http/HeaderFields.h"

#include <QList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessera::test_support {

class ScriptedTransport : public HTTPTransport {
public:
    using Answer = platform::Expected<HTTPReply>;
    // Picks the answer for a request, or none to take the next scripted one.
    using Responder = std::function<std::optional<Answer>(const platform::http::Request&)>;

    explicit ScriptedTransport(platform::QueuePtr queue) : queue_(std::move(queue)) {}

    static Answer reply(int status, const QByteArray& body = {}, const platform::http::HeaderFields& headers = {}) {
        return HTTPReply{body, platform::http::Response(QStringLiteral("http://scripted"), status, headers)};
    }

    void script(Answer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    void setResponder(Responder responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }

    QList<platform::http::Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    qsizetype requestCount() const { return requests().size(); }

    // Answers the oldest request that waits for an answer; false when none waits.
    bool answerWaiting(Answer answer) {
        std::function<void(Answer)> finish;
        {
            std::lock_guard lock(waiting_->mutex);
            if (waiting_->requests.empty())
                return false;
            finish = std::move(waiting_->requests.front().second);
            waiting_->requests.pop_front();
        }
        finish(std::move(answer));
        return true;
    }
    qsizetype waitingCount() const {
        std::lock_guard lock(waiting_->mutex);
        return static_cast<qsizetype>(waiting_->requests.size());
    }

    HTTPHeaders headerStorage() const override {
        std::lock_guard lock(mutex_);
        return storage_;
    }
    void setHeaderStorage(HTTPHeaders headers) override {
        std::lock_guard lock(mutex_);
        storage_ = std::move(headers);
    }

    void send(const platform::http::Request& request, platform::Cancellable token, Completion<HTTPReply> completion) override {
        std::optional<Answer> answer;
        Responder responder;
        {
            std::lock_guard lock(mutex_);
            requests_.append(request);
            responder = responder_;
        }
        if (responder)
            answer = responder(request);
        if (!answer) {
            std::lock_guard lock(mutex_);
            if (!answers_.empty()) {
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
        }
        // Exactly one end: the answer, or the cancellation that comes first.
        auto once = std::make_shared<std::once_flag>();
        auto finish = [queue = queue_, once, completion](Answer result) {
            std::call_once(*once, [&] { queue->async([completion, result] { completion(result); }); });
        };
        const QString url = request.url();
        if (answer) {
            const quint64 registration = token.onCancel([finish, url] { finish(cancellationError(url)); });
            finish(*answer);
            // As a real transport does: the token holds the completion, which
            // often holds the token, until the callback is removed.
            token.removeCallback(registration);
            return;
        }
        // A waiting request leaves the list when it is cancelled: the list
        // holds its completion, which may hold this transport.
        quint64 id = 0;
        {
            std::lock_guard lock(waiting_->mutex);
            id = ++waiting_->lastId;
        }
        const quint64 registration = token.onCancel([finish, url, id, waiting = std::weak_ptr<Waiting>(waiting_)] {
            if (const auto list = waiting.lock()) {
                std::lock_guard lock(list->mutex);
                std::erase_if(list->requests, [id](const auto& entry) { return entry.first == id; });
            }
            finish(cancellationError(url));
        });
        std::lock_guard lock(waiting_->mutex);
        waiting_->requests.emplace_back(id, [finish, token, registration](Answer result) mutable {
            finish(std::move(result));
            token.removeCallback(registration);
        });
    }

private:
    platform::QueuePtr queue_;
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    Responder responder_;
    struct Waiting {
        std::mutex mutex;
        quint64 lastId = 0;
        std::deque<std::pair<quint64, std::function<void(Answer)>>> requests;
    };
    const std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
    QList<platform::http::Request> requests_;
    HTTPHeaders storage_;
};

} // namespace tessera::test_support
