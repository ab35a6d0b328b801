#include "platform/ui/SystemSound.h"
#include "platform/Mutex.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>

namespace platform {

namespace {

platform::Mutex playerMutex;
SystemSound::Player testPlayer TESSERA_GUARDED_BY(playerMutex);

// The theme's name of the default notification sound.
const QString defaultSoundName = QStringLiteral("message-new-instant");

bool isSoundFile(const QFileInfo& file) {
    static const QStringList formats = {QStringLiteral("oga"), QStringLiteral("ogg"), QStringLiteral("wav"),
                                        QStringLiteral("flac"), QStringLiteral("aiff"), QStringLiteral("aif")};
    return file.isFile() && formats.contains(file.suffix().toLower());
}

// Every installed sound file, as paths, in folder order.
QStringList installedSoundPaths() {
    QStringList paths;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        QDirIterator walk(data + QStringLiteral("/sounds"), QDir::Files, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QFileInfo file(walk.next());
            if (isSoundFile(file))
                paths.append(file.filePath());
        }
    }
    return paths;
}

void playThroughTheme(const QString& name) {
    static const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    if (player.isEmpty()) {
        if (name.isEmpty())
            QApplication::beep();
        return;
    }
    // The name is an argument of its own: it names a sound, nothing more. A
    // file name of an installed sound plays that file.
    if (const QString file = SystemSound::pathOfInstalledSound(name); !file.isEmpty())
        QProcess::startDetached(player, {QStringLiteral("--file"), file});
    else
        QProcess::startDetached(player, {QStringLiteral("--id"), name.isEmpty() ? defaultSoundName : name});
}

} // namespace

void SystemSound::play(const QString& name) {
    Player player;
    {
        platform::MutexLock lock(playerMutex);
        player = testPlayer;
    }
    if (player)
        player(name);
    else
        playThroughTheme(name);
}

QStringList SystemSound::installedSoundFileNames() {
    QStringList names;
    for (const QString& path : installedSoundPaths())
        names.append(QFileInfo(path).fileName());
    return names;
}

QString SystemSound::pathOfInstalledSound(const QString& fileName) {
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return QString();
    for (const QString& path : installedSoundPaths())
        if (QFileInfo(path).fileName() == fileName)
            return path;
    return QString();
}

void SystemSound::setPlayerForTesting(Player player) {
    platform::MutexLock lock(playerMutex);
    testPlayer = std::move(player);
}

} // namespace platform
