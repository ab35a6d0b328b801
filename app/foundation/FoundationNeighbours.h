#pragma once

// What the foundation's helpers ask of the layers above them: the signed-in
// advisor (the event manager's advisor id and session check, the server
// configuration's request, the account checks, the texts with the advisor's
// details, the information-security alert) and the application's environment
// (whether the server configuration is loaded, the error reporter's
// environment), and the advisor windows above it (the masked customer the
// window in front lists for a session). The helpers are called from everywhere without an object of
// their own, so the application's composition hands the neighbours to the
// foundation once, before they are first used (composeWith). Any thread.

#include <memory>
#include <optional>

namespace tessera {

class ActiveWindowCustomers;
class ApplicationEnvironment;
class SignedInAdvisor;

struct FoundationNeighbours {
    // All are required: making the set with one missing stops the program.
    FoundationNeighbours(std::shared_ptr<ApplicationEnvironment> environment, std::shared_ptr<SignedInAdvisor> advisor,
                         std::shared_ptr<ActiveWindowCustomers> customers);

    // Gives the foundation the neighbours and returns those it had (tests put
    // them back).
    static std::optional<FoundationNeighbours> composeWith(std::optional<FoundationNeighbours> neighbours);
    // The composed neighbours; using the foundation before it is composed
    // stops the program.
    static FoundationNeighbours current();

    std::shared_ptr<ApplicationEnvironment> environment;
    std::shared_ptr<SignedInAdvisor> advisor;
    std::shared_ptr<ActiveWindowCustomers> customers;
};

} // namespace tessera
