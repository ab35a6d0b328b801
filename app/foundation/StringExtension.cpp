#include "app/foundation/StringExtension.h"

#include "app/foundation/FoundationSupport.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSLogger.h"
#include "frameworks/networking/NSStringLTString.h"
#include "platform/PhoneNumberDetector.h"
#include "platform/Task.h"

namespace tessera {

namespace {

// A component of a version as a decimal integer with an optional sign; 0 for
// anything else.
qint64 versionComponent(const QString& component) {
    if (component.isEmpty())
        return 0;
    const qsizetype first = component.front() == u'+' || component.front() == u'-' ? 1 : 0;
    if (first == component.size())
        return 0;
    for (qsizetype i = first; i < component.size(); ++i)
        if (component.at(i) < u'0' || component.at(i) > u'9')
            return 0;
    bool ok = false;
    const qint64 value = component.toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QString removeWhitespaceAndNewlineCharacterSet(const QString& text) {
    TSLogger::logInfo(QStringLiteral("removeWhitespaceAndNewlineCharacterSet()"));
    return NSStringTSString::removeWhitespaceAndNewlineCharacterSet(text);
}

QString scanString(const QString& text, const std::optional<platform::CharacterSet>& drop) {
    TSLogger::logInfo(QStringLiteral("scanString(_:for:)"));
    QString result;
    if (drop) {
        for (const char32_t c : text.toUcs4())
            if (!drop->contains(c))
                result.append(QString::fromUcs4(&c, 1));
    }
    // What is filtered is what the advisor typed (a customer's identifier, a
    // telephone number): the line shows it masked.
    TSLogger::logInfo(QStringLiteral("scanString(_:for:) Result=") + maskedCustomerIdentifier(result));
    return result;
}

bool validateForAlphaNumeric(QString& text) {
    TSLogger::logInfo(QStringLiteral("validate(forAlphaNumeric:error:)"));
    text = scanString(text, platform::CharacterSet::alphanumerics().inverted());
    return true;
}

void validateForNumeric(QString& text) {
    TSLogger::logInfo(QStringLiteral("validate(forNumeric:)"));
    text = scanString(text, NSStringTSString::decimalDigitCharacterSet().inverted());
}

bool validateForAlphanumeric(QString& text, const std::optional<QString>& specialCharacters) {
    TSLogger::logInfo(QStringLiteral("validate(forAlphanumeric:withSpecialCharacters:error:)"));
    const QList<uint> extra = specialCharacters.value_or(QString()).toUcs4();
    const platform::CharacterSet alphanumeric = platform::CharacterSet::alphanumerics();
    const platform::CharacterSet kept([alphanumeric, extra](char32_t c) { return alphanumeric.contains(c) || extra.contains(uint(c)); });
    text = scanString(text, kept.inverted());
    return true;
}

bool validateEmail(const QString& text) {
    TSLogger::logInfo(QStringLiteral("validateEmail()"));
    return NSStringLTString::validateEmail(text);
}

int compareToVersion(const QString& receiver, const std::optional<QString>& other) {
    TSLogger::logInfo(QStringLiteral("compare(toVersion:)"));
    if (!other || receiver == *other)
        return 0;
    const QStringList mine = receiver.split(u'.');
    const QStringList theirs = other->split(u'.');
    const qsizetype positions = std::max(mine.size(), theirs.size());
    for (qsizetype i = 0; i < positions; ++i) {
        const qint64 a = i < mine.size() ? versionComponent(mine.at(i)) : 0;
        const qint64 b = i < theirs.size() ? versionComponent(theirs.at(i)) : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

bool isPhoneNumber(const QString& text) {
    TSLogger::logInfo(QStringLiteral("isPhoneNumber"));
    const std::vector<platform::PhoneNumberMatch> matches = platform::phoneNumberMatches(text);
    return !matches.empty() && matches.front().start == 0 && matches.front().length == text.size();
}

std::optional<QString> replacingControlCharacters(const QString& text) {
    return NSStringTSString::stringByReplacingControlCharacters(text);
}

std::optional<QString> runAsCommand(FixedCommand command) {
    TSLogger::logInfo(QStringLiteral("runAsCommand()"));
    const QString line = QString::fromUtf8(command.text());
    detail::consoleLog(QStringLiteral("run command: ") + line);
    platform::Task::RunOptions options;
    options.standardError = platform::Task::Output::Inherit;
    const auto result = platform::Task::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line},
                                            TSUtility::CommandTimeLimit, options);
    if (!result)
        return std::nullopt;
    return detail::utf8Text(result->standardOutput);
}

} // namespace tessera
