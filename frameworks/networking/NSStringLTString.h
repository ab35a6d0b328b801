#pragma once

#include <QString>

// The framework's text tests.
struct NSStringLTString {
    // The e-mail test: the whole text matches EmailPattern (an ICU regular
    // expression), case-sensitively.
    static bool validateEmail(const QString& text);

    static const QString EmailPattern;
};
