#pragma once

#include "VQServiceRequest.h"

#include <QString>

#include <chrono>
#include <memory>

// One build of the service request client inside a deliverable. Each deliverable
// that carries the client creates exactly one instance and hands it to every
// service it makes: the instance holds that build's process-wide "a server
// session is being created" flag and the few ways in which the builds differ.
class VQServiceBuild {
public:
    struct Traits {
        QString name;
        // The build inside the networking framework logs the waiting path of
        // session creation ("Waiting for session..." and the two lines after it).
        bool logsSessionWaits = false;
        // How header values appear in log lines.
        VQServiceRequest::HeaderRedaction headerRedaction = VQServiceRequest::redactAllHeaderValues;
    };

    explicit VQServiceBuild(Traits traits);
    ~VQServiceBuild();
    VQServiceBuild(const VQServiceBuild&) = delete;
    VQServiceBuild& operator=(const VQServiceBuild&) = delete;

    const Traits& traits() const { return traits_; }

    // The process-wide creation flag of this build, tested and set in one step:
    // true when the caller now owns the creation.
    bool beginSessionCreation();
    void endSessionCreation();
    // Waits until no creation is in progress; false on time-out.
    bool waitUntilNoSessionCreation(std::chrono::milliseconds timeout) const;

private:
    Traits traits_;
    struct State;
    std::unique_ptr<State> state_;
};
