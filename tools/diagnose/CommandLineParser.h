#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

// One option of the tool's command line: a one-letter name, a long name, and
// either a switch or an option that takes values.
struct CommandLineOption {
    QString shortName;
    QString longName;
    QString help;
    bool takesValue = false;
    // For options that take values: whether the first value is acceptable.
    std::function<bool(const QString&)> acceptsValue;

    // "-e, --env", as the usage text and the error line show it.
    QString flagDescription() const;
};

// What a command line asked for: the long names of the options given, and for
// each option that takes values the values of its last occurrence.
struct ParsedCommandLine {
    QSet<QString> given;
    QMap<QString, QStringList> values;

    bool has(const QString& longName) const { return given.contains(longName); }
    QString firstValue(const QString& longName) const;
};

// An option that takes values was given none, or a first value it refuses;
// or an argument named no option (`unknownOption`, as it was written).
struct CommandLineUsageError {
    CommandLineOption option;
    QStringList values;
    QString unknownOption{};

    // "Invalid value(s) for option -e, --env: a, b", or "Unknown option: -x"
    QString message() const;
};

// The tool's own command-line syntax:
//  - "--" ends option processing;
//  - an option's name is looked up against short and long names whatever the
//    number of dashes ("-env" and "--e" both work); "name=value" attaches a value;
//  - an unknown name after a single dash is tried letter by letter ("-us" is -u -s),
//    and only the last letter of such a group receives values;
//  - an option's values run up to the next argument that begins with "-" and is
//    not a number; stray words are ignored, and an option that names nothing
//    (a letter of a group too) is a usage error: "-o file" must not run a
//    collection that writes elsewhere.
class CommandLineParser {
public:
    void addOption(CommandLineOption option);
    const std::vector<CommandLineOption>& options() const { return options_; }

    // `arguments` excludes the program path.
    std::variant<ParsedCommandLine, CommandLineUsageError> parse(const QStringList& arguments) const;

    // "Usage: <program> [options]" and two lines per option, each ending in "\n".
    QString usage(const QString& programPath) const;

private:
    const CommandLineOption* find(const QString& name) const;

    std::vector<CommandLineOption> options_;
};
