#pragma once

// Named sounds of the desktop's sound theme, as the platform's named system
// sounds are played: through the theme's player where the desktop has one
// (canberra-gtk-play), else the default one as the display's bell. Tests
// record what is played instead.

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class SystemSound {
public:
    // The sound of that name; an empty name is the default notification sound.
    static void play(const QString& name = QString());

    // The sound files installed for the desktop: every file with a sound
    // format's extension in the "sounds" folder of each data folder (the
    // user's first, then the system's), and below it. File names with their
    // extension, in folder order; a name found in two folders comes twice.
    static QStringList installedSoundFileNames();
    // The path of an installed sound file of that name; empty when none.
    static QString pathOfInstalledSound(const QString& fileName);

    // Tests: receives every name played (empty for the default) in place of
    // the player; nullptr restores it.
    using Player = std::function<void(const QString& name)>;
    static void setPlayerForTesting(Player player);
};

} // namespace platform
