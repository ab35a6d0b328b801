#pragma once

// The request details of a screen-sharing request and the checks around its
// start, as plain functions: the customer identifier as sent, the signed-in
// identity accounts against the advisor's profile, the details dictionary by
// origin and training, the case id, and the Selfsure entry the advisor
// windows read from the session's "WindowList".

#include "app/shareflows/CorvanaIDDetail.h"
#include "app/shareflows/SessionDetailKeys.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tessera {

// What the request window answers about its request, read on the main thread.
struct RequestWindowFacts {
    QVariantMap hostRequest;           // QuilletSessionInfo: empty when standalone or without a window
    QVariant trainingSessionInfo;      // the window's copy of the training request
    bool trainingSessionInitiated = false;
    bool standaloneSessionFromQuillet = false;  // NO without a window
    QString windowIdentifier;          // empty without a window
};

// What a screen asks of the request window it lies in; main thread.
class RequestWindowState {
public:
    virtual ~RequestWindowState() = default;
    virtual RequestWindowFacts requestWindowFacts() = 0;
};

// The window's answers read on the main thread, from any thread; empty
// answers without a window.
RequestWindowFacts readRequestWindowFacts(RequestWindowState* window);

struct RequestDetailsInputs {
    std::optional<QString> identifier;  // formattedCorvanaId
    RequestWindowFacts window;
    bool standalone = false;        // the main view controller runs without a host
    bool standaloneAccess = false;  // the advisor may start standalone sessions
    bool retailUnit = false;
    std::optional<CorvanaIDDetail> detail;
    OS selectedOS = OS::iOS;
    qint64 deviceCount = 0;
    // The phone-number form of an identifier; none keeps it an e-mail address.
    // Asked only when the advisor has phone-number access.
    std::function<std::optional<QString>(const QString&)> phoneNumber;
    bool phoneNumberAccess = false;
};

// The customer's identifier as sent: trimmed of blanks and tabs, without
// control characters and white space, lower-cased; none without a customer.
std::optional<QString> formattedCorvanaId(const std::optional<CorvanaIDDetail>& detail);

// The customer's device count for the system: 0 without a detail or counts.
qint64 deviceCountForOS(const std::optional<CorvanaIDDetail>& detail, OS os);

// YES when one of the comma-separated signed-in accounts is the advisor's:
// the profile's "tesseraEmailId" for an automatically registered advisor
// ("autoLogin" 1), else one of "NimbraIds"; case-sensitive.
bool checkNimbraIdExistIsValid(const std::optional<QString>& accounts, const QVariantMap& advisorProfile);

// Six or seven random digits.
QString randomCaseID();
// The customer detail's case id for a retail advisor with a customer, else a random one.
QString caseIDForRequest(bool retailUnit, const std::optional<CorvanaIDDetail>& detail);

// The request details: every key present, the values by origin, then the
// training request's over them.
QVariantMap detailsForScreenSharingRequest(const RequestDetailsInputs& inputs);

// The start reply's "returnParams" with the customer's Selfsure facts added
// (unchanged without a customer).
QVariantMap selfsureDetails(QVariantMap returnParams, const std::optional<CorvanaIDDetail>& detail, bool maskCustomerCorvanaID);
// The session's "WindowList" with the entry {sessionId: details} appended to
// the window's list (an empty entry when the details have no text "sessionId").
QVariantMap windowListWithEntry(const QVariant& windowList, const QString& windowIdentifier, const QVariantMap& details);

} // namespace tessera
