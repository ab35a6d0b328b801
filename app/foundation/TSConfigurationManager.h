#pragma once

// The values that the product web service keeps for the client, each by its
// name ("MAX_SESSION_COUNT"). The whole list is fetched once (api 1052); a
// value handler is answered at once when the list is there, otherwise when it
// arrives. Once a load has delivered values they answer every later call and
// the web service is not asked again during the process.
//
// The first use of the class starts the first load. When that load is refused
// by the web service, the error is shown and the application quits. A load
// that fails on the channel (no reply) leaves the handlers waiting and the
// next call loads again.

#include "platform/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tessera {

class TSConfigurationManager {
public:
    // The value (none when the list lacks the name) and an error or none.
    using ValueHandler = std::function<void(const QVariant& value, const platform::OptionalError& error)>;
    // The values, or none, and an error or none.
    using LoadHandler = std::function<void(const std::optional<QVariantMap>& values, const platform::OptionalError& error)>;

    // Answers at once, on the caller's thread, when the list is there;
    // otherwise keeps the handler until the list arrives, replacing a handler
    // still waiting for the same name. A name missing from the list is
    // answered with no value.
    static void configurationForName(const QString& name, ValueHandler handler);

    // The value when the list is there and holds the name; none otherwise.
    // Registers nothing, so a question that cannot be answered at once
    // leaves no handler waiting in another caller's place.
    static std::optional<QVariant> loadedValueForName(const QString& name);
    // Whether a load has delivered the list.
    static bool isLoaded();

    static void processValueFromConfigurationForName(const QString& name, const platform::OptionalError& error,
                                                     const ValueHandler& handler);
    // Calls every waiting handler with its name's value and the error, then
    // forgets them.
    static void processPendingHandlersForDownloadedConfigurationsWithError(const platform::OptionalError& error);
    // Loads again while no load has delivered values.
    static void validateConfiguration();
    // One load; the handler is not called while another load is on its way.
    static void loadConfigurationsWithHandler(LoadHandler handler);
    // The api 1052 request; none before sign-in.
    static std::optional<QVariantMap> payloadForGetClientConfigurationsForTWS();

    // Tests: back to the state before the first use.
    static void resetForTesting();

private:
    TSConfigurationManager() = delete;
};

} // namespace tessera
