#pragma once

#include <QStringList>

// Shows files selected in the desktop's file manager, where one answers on the
// session bus; otherwise nothing happens.
class FileBrowser {
public:
    static void revealFiles(const QStringList& paths);
};
