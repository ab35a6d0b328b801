#pragma once

// Opens an address with the desktop's handler for it (a web address in the
// browser, a mail address in the mail program). Tests record the addresses
// instead of opening them.

#include <QStringList>
#include <QUrl>

#include <vector>

namespace platform::ui {

class UrlOpener {
public:
    // False when the address is not valid or the desktop has no handler. Main
    // thread.
    static bool open(const QUrl& url);

    // Tests: from now on addresses are recorded, in order, and not opened;
    // those of the unhandled schemes are refused as if no handler existed.
    static void startRecording(const QStringList& unhandledSchemes = {});
    static std::vector<QUrl> recorded();
    static void stopRecording();
};

} // namespace platform::ui
