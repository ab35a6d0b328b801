#pragma once

#include <QVariantList>

#include <optional>

// Supplies the session identifiers that a long poll asks events for.
class SessionListDelegate {
public:
    virtual ~SessionListDelegate() = default;

    // None when there is no list (the poll then names no sessions).
    virtual std::optional<QVariantList> sessionList() = 0;
};
