#include "platform/ui/SystemUpdater.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <optional>

namespace platform::ui {

namespace {

struct Updater {
    QString program;
    QStringList updatesPage;
};

// The updater to start, with the arguments of its updates page.
std::optional<Updater> desktopUpdater() {
    const Updater gnome{QStringLiteral("gnome-software"), {QStringLiteral("--mode=updates")}};
    const Updater kde{QStringLiteral("plasma-discover"), {QStringLiteral("--mode"), QStringLiteral("update")}};
    const bool onKde = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QStringLiteral("KDE"));
    for (const Updater& candidate : onKde ? QList<Updater>{kde, gnome} : QList<Updater>{gnome, kde}) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (!path.isEmpty())
            return Updater{path, candidate.updatesPage};
    }
    return std::nullopt;
}

} // namespace

bool SystemUpdater::available() {
    return desktopUpdater().has_value();
}

bool SystemUpdater::open() {
    const std::optional<Updater> updater = desktopUpdater();
    return updater && QProcess::startDetached(updater->program, updater->updatesPage);
}

} // namespace platform::ui
