#include "app/foundation/NSStringTSString.h"

#include "app/foundation/FoundationNeighbours.h"
#include "app/foundation/FoundationSupport.h"
#include "app/foundation/SignedInAdvisor.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "frameworks/networking/NSStringLTString.h"
#include "platform/Task.h"
#include "platform/Value.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace tessera {

namespace {

const QString PhoneNumberCharacters = QStringLiteral("0123456789+)(-#");

// A placeholder value as it may stand in a URL query: "&", "=" and "+" are
// encoded too, so that a value never splits or changes the query around it.
QString queryValue(const QString& value) {
    static const platform::CharacterSet allowed =
        platform::CharacterSet::urlQueryAllowed().removing(QStringLiteral("&=+"));
    return platform::percentEncoded(value, allowed).value_or(QString());
}

} // namespace

bool NSStringTSString::validateEmail(const QString& text) {
    return NSStringLTString::validateEmail(text);
}

bool NSStringTSString::isPhoneNumberString(const QString& text) {
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return PhoneNumberCharacters.contains(c); });
}

int NSStringTSString::compareToVersion(const QString& receiver, const QString& other) {
    if (receiver == other)
        return 0;
    const QStringList mine = receiver.split(u'.');
    const QStringList theirs = other.split(u'.');
    const qsizetype positions = std::max(mine.size(), theirs.size());
    for (qsizetype i = 0; i < positions; ++i) {
        // A part's leading number, as the platform's integer value reads text.
        const qint64 a = i < mine.size() ? platform::integerValue(mine.at(i)) : 0;
        const qint64 b = i < theirs.size() ? platform::integerValue(theirs.at(i)) : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

platform::CharacterSet NSStringTSString::alphanumericCharacterSet() {
    return platform::CharacterSet::alphanumerics();
}

platform::CharacterSet NSStringTSString::decimalDigitCharacterSet() {
    return platform::CharacterSet([](char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; });
}

platform::CharacterSet NSStringTSString::controlCharacterSet() {
    return platform::CharacterSet([](char32_t c) {
        const QChar::Category category = QChar::category(c);
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

platform::CharacterSet NSStringTSString::whitespaceAndNewlineCharacterSet() {
    return platform::CharacterSet([](char32_t c) {
        if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
            return true;
        const QChar::Category category = QChar::category(c);
        return category == QChar::Separator_Space || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    });
}

QString NSStringTSString::scanString(const QString& text, const platform::CharacterSet& set) {
    QString result;
    result.reserve(text.size());
    for (const QChar unit : text)
        if (!set.contains(unit.unicode()))
            result.append(unit);
    return result;
}

bool NSStringTSString::validateForAlphaNumeric(QString* text, platform::OptionalError*) {
    if (text)
        *text = scanString(*text, alphanumericCharacterSet().inverted());
    return true;
}

bool NSStringTSString::validateForNumeric(QString* text, platform::OptionalError*) {
    if (text)
        *text = scanString(*text, decimalDigitCharacterSet().inverted());
    return true;
}

bool NSStringTSString::validateForAlphanumericWithSpecialCharacters(QString* text, const QString& specialCharacters,
                                                                    platform::OptionalError*) {
    if (!text)
        return true;
    const platform::CharacterSet alphanumeric = alphanumericCharacterSet();
    const platform::CharacterSet kept([alphanumeric, specialCharacters](char32_t c) {
        return alphanumeric.contains(c) || (c <= 0xFFFF && specialCharacters.contains(QChar(char16_t(c))));
    });
    *text = scanString(*text, kept.inverted());
    return true;
}

QString NSStringTSString::removeWhitespaceAndNewlineCharacterSet(const QString& text) {
    return scanString(text, whitespaceAndNewlineCharacterSet());
}

QString NSStringTSString::stringByReplacingControlCharacters(const QString& text) {
    const platform::CharacterSet control = controlCharacterSet();
    QString blanked = text;
    for (QChar& unit : blanked)
        if (control.contains(unit.unicode()))
            unit = u' ';
    return removeWhitespaceAndNewlineCharacterSet(blanked);
}

QString NSStringTSString::stringByReplacingUserParameters(const QString& text) {
    const std::shared_ptr<SignedInAdvisor> session = FoundationNeighbours::current().advisor;
    const std::pair<QString, QString> replacements[] = {
        {QStringLiteral("px_prov_name"), session->providerName()},
        {QStringLiteral("px_site_name"), session->siteName()},
        {QStringLiteral("px_prov_role"), session->jobRole()},
        {QStringLiteral("px_macos_ver"), TSUtility::getOSVersionAsStringOtherFormat()},
        {QStringLiteral("px_ts_ver"), TSUtility::getTesseraVersion()},
    };
    QString result = text;
    for (const auto& [placeholder, value] : replacements)
        result.replace(placeholder, queryValue(value));
    return result;
}

QString NSStringTSString::runAsCommand(const QString& commandLine) {
    TS_LOG_FUNCTION("-[NSString(TSString) runAsCommand]");
    detail::consoleLog(QStringLiteral("run command: %1").arg(commandLine));
    platform::Task::RunOptions options;
    options.standardError = platform::Task::Output::Inherit;
    const auto result = platform::Task::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine},
                                            TSUtility::CommandTimeLimit, options);
    if (!result) {
        TS_LOG_ERROR("%s:TaskLaunchError=%@", tavLogFunctionName, result.error());
        return result.error().localizedDescription();
    }
    return detail::utf8Text(result->standardOutput).value_or(QString());
}

// The error marker test belongs with the text helpers, though the utility
// class offers it.
bool TSUtility::valadateError(const QString& text) {
    return text.contains(QStringLiteral("<error>")) && text.contains(QStringLiteral("</error>"));
}

} // namespace tessera
