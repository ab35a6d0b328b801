#pragma once

// Whether the signed-in advisor's access is restricted, for the application or
// for one kind of session ("SSR" screen sharing, "SST" shared settings), and
// the window that tells the advisor so. The flags are read from the advisor's
// profiles at every question, never cached.

#include <QString>

#include <memory>

namespace tessera {

class TSRestrictedAccessWindowController;

class TSRestrictedAccess {
public:
    static inline const QString ScreenSharingFeature = QStringLiteral("SSR");
    static inline const QString SharedSettingsFeature = QStringLiteral("SST");
    static inline const QString WindowNibName = QStringLiteral("TSRestrictedAccessWindow");

    static TSRestrictedAccess& sharedRestrictedAccess();

    // The application profile's flag.
    bool isUserRestricted() const;
    bool isSharedScreenUserRestricted() const;
    bool isSharedSettingsUserRestricted() const;
    // Only the two per-kind flags count here; any other code gives NO.
    bool isUserRestricted(const QString& feature) const;

    // Shows the window when the feature is restricted; returns whether it was.
    bool showRestrictedWindow(const QString& feature);
    // Closes an open window, and opens a fresh one while no advisor or request
    // window is open.
    void showRestrictedWindow();
    void showWindow();
    void closeIdleWindow();

    // The open window's controller; none when closed.
    std::shared_ptr<TSRestrictedAccessWindowController> tsRestrictedAccessWindow() const;

    // Forgets the window without closing it (tests).
    void resetForTesting();

private:
    TSRestrictedAccess();
    // On the main queue.
    void openWindowNow();
    void closeWindowNow();

    ~TSRestrictedAccess();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
