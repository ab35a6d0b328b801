#pragma once

// What the application's log lines show of a message or reply from outside:
// its sign-in tickets, tokens and session keys hidden, its customers'
// identifiers masked, and no more than platform::MaximumLoggedCharacters.

#include <QString>
#include <QVariant>

namespace tessera {

QString loggable(const QVariant& message);

// The same for a server event, whose "name" is a customer's (a console
// session's customer who joined).
QString loggableEvent(const QVariant& event);

} // namespace tessera
