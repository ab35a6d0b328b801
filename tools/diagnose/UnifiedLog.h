#pragma once

#include "platform/Format.h"

#include <QString>

#include <functional>
#include <string_view>
#include <vector>

// A handle of the unified log: a subsystem and a category. On Linux the entries
// go to the system log (ident "TSDiagnose", the category leading the message).
//
// Formats follow the unified log's privacy rules: "%{public}@" shows its
// argument, "%{private}..." and a bare "%@" or "%s" show "<private>", and bare
// scalar conversions ("%d") are shown.
class UnifiedLog {
public:
    enum class Level { Default, Info, Debug, Error, Fault };

    struct Entry {
        QString subsystem;
        QString category;
        Level level;
        QString message;
    };
    using Sink = std::function<void(const Entry&)>;

    UnifiedLog(QString subsystem, QString category);

    const QString& subsystem() const { return subsystem_; }
    const QString& category() const { return category_; }

    template <typename... Args>
    void log(std::string_view format, const Args&... args) const {
        write(Level::Default, format, {platform::FormatArg(args)...});
    }
    template <typename... Args>
    void error(std::string_view format, const Args&... args) const {
        write(Level::Error, format, {platform::FormatArg(args)...});
    }

    void write(Level level, std::string_view format, std::vector<platform::FormatArg> args) const;

    // Tests receive the entries instead of the system log; an empty sink restores it.
    static void setSinkForTesting(Sink sink);

    // The message the log shows for a format and its arguments (privacy applied).
    static QString render(std::string_view format, const std::vector<platform::FormatArg>& args);

private:
    QString subsystem_;
    QString category_;
};

// The subsystem of every entry of the tool.
inline const QString kDiagnoseLogSubsystem = QStringLiteral("TSDiagnose");
