#pragma once

// A simulated customer device for tests and the local run: it takes the
// screen-sharing invitations of one account on this machine (the invitation
// channel of the local identity messaging), serves a desktop drawn with Qt over
// RFB (libvncserver) to the viewer that was given the invitation's one-time
// password, and answers the screen-sharing extension's requests by script.
// It listens on loopback unless told otherwise. It takes the invitations of
// one advisor at a time (a newer one replaces the older), or of as many as
// --viewers says: the advisors of a consult or a transfer share the screen.
//
// Commands, one a line on standard input (and the same as options at start):
//   set invite accept|decline|cancel|unanswered|ignore|end-on-connect
//                          answers to come (accept by default; unanswered: the
//                          service ends the invitation as one nobody answered;
//                          end-on-connect accepts, then ends the session as the
//                          viewer connects)
//   set url|clipboard accept|decline|timeout|error
//   set resume|systeminfo accept|decline
//   set token <token>|any  the session token an invitation's hints must carry (any by
//                          default); an invitation with another ends at once
//   line <y> [#rrggbb]     redraws one row of the desktop
//   fill #rrggbb           repaints the whole desktop
//   scroll <dy>            scrolls the desktop's content
//   load <png> [display]   shows an image on a display
//   select <display|-1>    shows one display, or all of them
//   displays <1-4>         the customer connects or removes displays (the desktop is drawn anew)
//   copy <text>            the customer copies text: its clipboard goes to the viewers
//   pause | resume         the customer pauses or resumes sharing
//   message <status> [reason]   a device-state message to the advisor (from
//                          "token:<device>/<account>" for a shared-settings invitation)
//   settings <json file>   the customer's settings ("status" "Settings") to the advisor
//   end                    the customer ends the session
//   disconnect             the connection drops without a word
//   garbage <hex>          sends raw bytes to the viewer
//   snapshot <path>        saves what the viewer should see as PNG
//   quit
// Events, one a line on standard output: "ready", "invited" ("invited shared-settings"
// for a shared-settings invitation), "settings-sent", "token-refused", "accepted <one-time password
// of the session>" (for the scan of the run's files for secrets),
// "declined", "cancelled", "unanswered", "connected", "client-gone", "invitation-ended",
// "request <name> <text>", "pointer <x> <y> <mask>", "key <keysym> <down>",
// "cuttext <text>", "clipboard <text>", "copied <text>",
// "assist-pointer <x> <y> <kind> <colour> <flags>", "changed <steady clock ns>",
// "selected <display>", "displays <count>", "paused", "resumed", "snapshot", "error <text>".

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class SimulatedDevice : public QObject {
public:
    struct Options {
        QString account;
        QString listenAddress = QStringLiteral("127.0.0.1");
        int displays = 1;
        int viewers = 1;      // advisors' invitation channels kept at once
        QSize displaySize{1920, 1080};
        QString fixture;      // shown on the first display
        QStringList script;   // commands run at start
    };

    explicit SimulatedDevice(Options options);
    ~SimulatedDevice() override;

    // Listens for invitations and viewers; false (with an error line) when it cannot.
    bool start();
    void runCommand(const QString& line);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
