#pragma once

// The rules of the message composer as plain functions: the three kinds of
// message, the clean-up of each before sending, the limits of the field and
// the counter, when Send may be used, and the alert of a flagged message.

#include <QString>

#include <optional>

namespace tessera {

namespace MessageComposer {

enum Kind { Message = 0, Url = 1, Clipboard = 2 };

inline constexpr qsizetype MaximumLength = 200;    // sendable, in UTF-16 code units
inline constexpr qsizetype FieldLimit = 220;        // the field keeps no more
inline constexpr qsizetype WarningLength = 191;     // the counter turns red

// "MESSAGE", "URL", "CLIPBOARD"; none outside 0 to 2.
std::optional<QString> typeWord(int kind);
// The kind of a type word; none for any other word.
std::optional<int> kindOfTypeWord(const QString& word);

// Every character is one of the URL character set (the empty text too).
bool isValidUrlString(const QString& text);
// The text as it is sent; none when nothing is left, or (links) a character
// is outside the URL set.
std::optional<QString> cleanedText(int kind, const QString& text);
// A link in a training session: "https://" added when it has no scheme, and
// a host outside the organisation's domain (the domain itself or one of its
// subdomains) replaced by the organisation's home page.
QString trainingLink(const QString& text, const QString& organisationDomain, const QString& homePage);

// 200 less the user-perceived characters of the text.
qsizetype charCount(const QString& text);
// The first 220 code units of a longer text.
QString limitedToField(const QString& text);
bool counterIsRed(const QString& text);

struct SendState {
    QString text;
    int kind = Message;
    bool connected = false;
    bool messageSupport = false;
    bool paused = false;
    bool channelBlocked = false;
};
// The Send button's state.
bool sendEnabled(const SendState& state);
// A send may start: the state's conditions, and a button or the Return key.
bool mayStartSend(const SendState& state, bool fromButtonOrReturn);

struct FlaggedAlert {
    QString title;
    QString text;
    QString telemetryTag;
};
// The alert of a flagged verdict; an unknown reason gets the general one
// (tag "FlagUnknown") so that the message is never dropped unseen.
FlaggedAlert flaggedAlert(qint64 reason, const QString& serverMessage);

} // namespace MessageComposer

} // namespace tessera
