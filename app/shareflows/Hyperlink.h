#pragma once

// Link texts of the share flows' error messages: a title in blue, underlined,
// carrying its address when the address parses as a URL.

#include "platform/AttributedString.h"

#include <QString>

namespace tessera {

// The plain attributes of the text around a link: the system's text colour,
// the 13-point system font, left aligned.
platform::TextAttributes plainTextAttributes();
platform::AttributedString hyperlinkFromString(const QString& title, const QString& url);
// Blue and underlined, without an address.
platform::AttributedString hyperlinkFromString(const QString& title);
// Prefix, then the link in place of the prefix's first "XXXX" (or after the
// prefix between two blanks), then the suffix; no link for an empty title.
platform::AttributedString composeLinkedText(const QString& prefix, const QString& linkTitle, const QString& linkUrl,
                                             const QString& suffix);

} // namespace tessera
