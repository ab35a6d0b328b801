#pragma once

// How the application runs, as the layers under the shell read it: online or
// not, started by a host or standalone, and which host and protocol;
// and the one thing they ask of the shell: to close the session windows and
// quit. The shell's main view controller (TSMainViewController) is one, which
// main hands to the layers under the shell; one made on its own answers as a
// fresh application does: online, host-started with the older protocol, the
// host "Bastion", and no window to close. Any thread reads it.

#include <QString>

#include <memory>

namespace tessera {

class ApplicationMode {
public:
    // Application states; web-service requests are refused while offline.
    enum ApplicationState { Online = 0, Offline = 2, Launching = 3 };

    ApplicationMode();
    virtual ~ApplicationMode();
    ApplicationMode(const ApplicationMode&) = delete;
    ApplicationMode& operator=(const ApplicationMode&) = delete;

    virtual int applicationState() const;
    // Going offline stops the application's sessions and quits it.
    virtual void setApplicationState(int state);
    // YES when the application runs without a host application.
    virtual bool isStandalone() const;
    virtual void setIsStandalone(bool standalone);
    // YES when the connected host speaks the newer message protocol.
    virtual bool isNewQuillet() const;
    virtual void setIsNewQuillet(bool newQuillet);
    // The host application's name.
    virtual QString hostApp() const;
    virtual void setHostApp(const QString& hostApp);
    // "STANDALONE", "BASTION" or "LUMENOR": the origin of new requests.
    QString origin() const;
    // Signs the advisor out, closes every advisor window and quits. With
    // askFirst a standalone advisor is asked first, and the answer is NO
    // until they confirm.
    virtual bool closeAllAdvisorWindowsAndQuitApp(bool askFirst);
};

} // namespace tessera
