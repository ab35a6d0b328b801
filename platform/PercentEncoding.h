#pragma once

// Percent-encoding with the platform's character sets.
//
// The URL sets hold ASCII characters only (what may stand unencoded in that part
// of a URL); alphanumerics() holds the Unicode letters, marks and numbers, so that
// encoding with it leaves letters of every script as they are.

#include <QString>

#include <functional>
#include <optional>

namespace platform {

// The characters that stay as they are.
class CharacterSet {
public:
    explicit CharacterSet(std::function<bool(char32_t)> contains) : contains_(std::move(contains)) {}

    static CharacterSet urlUserAllowed();
    static CharacterSet urlPasswordAllowed();
    static CharacterSet urlHostAllowed();
    static CharacterSet urlPathAllowed();      // "/" stays, "?", "#" and ";" are encoded
    static CharacterSet urlQueryAllowed();
    static CharacterSet urlFragmentAllowed();
    // RFC 3986 unreserved characters: ASCII letters, digits, "-", ".", "_", "~".
    static CharacterSet unreserved();
    static CharacterSet alphanumerics();
    // Exactly the given characters.
    static CharacterSet of(QStringView characters);
    // Everything except the given characters: encoding then touches only those.
    static CharacterSet allExcept(QStringView characters);

    CharacterSet inverted() const;
    // This set without the given characters.
    CharacterSet removing(QStringView characters) const;

    bool contains(char32_t character) const { return contains_(character); }

private:
    std::function<bool(char32_t)> contains_;
};

// Every character outside `allowed` as "%" and two upper-case hexadecimal digits
// per UTF-8 byte. nullopt when the text holds an unpaired surrogate.
std::optional<QString> percentEncoded(QStringView text, const CharacterSet& allowed);

// Each "%XX" back to its byte; nullopt for a "%" without two hexadecimal digits
// after it or bytes that are not UTF-8.
std::optional<QString> percentDecoded(QStringView text);

} // namespace platform
