#pragma once

// Shared helpers of the application, as class methods of a class without
// instances: customer account checks, identity-service lookups, process and
// tool runners, the remote-support console, and facts about this machine. The
// common alerts are class methods of its base, TSUtilityAlerts.

#include "app/foundation/TSUtilityAlerts.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace platform {
class Bundle;
}

namespace tessera {

class TSUtility : public TSUtilityAlerts {
public:
    // --- Customer account validation ---------------------------------------

    // The request's "interactionId", "StationId" and "CaseId" against their
    // rules; on the first broken rule, false and an error whose domain is the
    // rule's localized text (code 0).
    static bool validateForTesseraMandatoryFields(const QVariantMap& fields, platform::OptionalError* error);
    // The advisor profile's "phoneNumberAccess"; false without a profile, none
    // when the profile lacks the value (read as false).
    static std::optional<bool> isPhoneNumberAccessEnabledForAdvisor();
    // The syntactic verdict on a customer identifier, given to the handler
    // before returning: with phone-number access a phone number or an e-mail
    // address, otherwise an e-mail address only.
    static void validateCorvanaIdAsEmailOrPhoneNumber(const QString& identifier,
                                                      const std::function<void(bool valid)>& handler);
    static bool validateCorvanaId(const QString& identifier);
    static QString getToolTipForInvalidCorvanaID();
    // Asks the identity service about the identifier; blocks until it has
    // answered and calls the handler once, before returning, with the outcomes
    // on the Mac screen-sharing service and the product's own service (0: known)
    // and whether the identity cache was reloaded.
    using CorvanaIDValidationHandler = std::function<void(qint64 macOutcome, qint64 mobileOutcome, bool reloaded)>;
    static void validateCorvanaID(const QString& identifier, const CorvanaIDValidationHandler& handler);
    // Whether automatic masking may run for the signed-in advisor.
    static bool isKelvaneEnabledForCurrentSession();
    // The customer identifier to show for a session (its information
    // dictionary): the masked one of the active advisor window when it lists
    // the session; none when that entry has none.
    static std::optional<QString> customerCorvanaIDWithUserInfo(const QVariantMap& userInfo);

    // --- Identity-service lookups and cache reload ---------------------------

    // The aliases of the account signed in to the screen-sharing service,
    // joined by ","; none (with error 100 of "com.corvana.Halyard") when no
    // account is signed in.
    static std::optional<QString> loggedInNimbraID(platform::OptionalError* error);
    // The push tokens of the customer's Macs and of the customer's other
    // devices (those not among the Macs). Returns at once; the handler runs
    // once, on a global-queue thread, with two empty lists when the identifier
    // is not valid, a lookup fails or the lookups take longer than the time-out.
    using DevicesHandler = std::function<void(const QList<QByteArray>& macDevices, const QList<QByteArray>& mobileDevices)>;
    static void getLoggedInMacIOSdevice(const QString& identifier, DevicesHandler handler);
    static constexpr std::chrono::seconds DeviceLookupTimeout{60};
    static void setDeviceLookupTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout);
    // Signals the identity daemon to reload its cache; the shell's exit status,
    // 1 when it could not be started. Blocks until the shell has exited.
    static qint64 reloadIXSCache();
    // Reloads the cache through the networking framework when the server
    // configuration's "RELOAD_IXS_CACHE_AT_CONNECT" is "YES"; 0 otherwise and
    // while the configuration has not arrived.
    static qint64 reloadIXSCacheAtConnect();

    // --- Process list, command runner and diagnostics-tool runner ------------

    // One entry per process, in the kernel's order: "processID", "processName"
    // (the kernel's short name) and, when the user database knows the effective
    // user, "userID" and "userName".
    static std::optional<QList<QVariantMap>> getBSDProcessList();
    // The process identifier of the first process with exactly this name; -1
    // when none has it.
    static qint64 getProcessID(const QString& name);
    // What the runner hands out, any number of times: a text (a chunk of the
    // child's output, or a launch error's description), an invalid QVariant (a
    // chunk that is not UTF-8), or a platform::Error for a failure inside the
    // runner. Called on threads other than the main one.
    using OutputHandler = std::function<void(const QVariant& output)>;
    // Runs "path" with "arguments" (then "processName" when present) and hands
    // its standard output and standard error, as they come, to the handler, up
    // to the end of the output. Returns at once; nothing happens without a handler.
    static void executeCommandLineArguementWithCommandLineDictionary(const QVariantMap& commandLine,
                                                                     OutputHandler handler);
    // Runs the application's diagnostics tool with the arguments and "tsdiagnose"
    // after them; a chunk that is not UTF-8 is not passed on.
    static void executeTSDiagnoseCommandWithArguements(const QStringList& arguments, OutputHandler handler);
    // Runs the command line with "/bin/sh -c" and gives its standard output
    // (a null text when it is not UTF-8; empty when the shell cannot start).
    // Blocks until the end of the output, at most CommandTimeLimit.
    static QString runCommand(const QString& commandLine);
    static constexpr std::chrono::minutes CommandTimeLimit{5};

    // --- Remote-support console launch helpers -------------------------------

    // The installed console: "outpostAppPath", "outpostVersion",
    // "outpostAppLatestVersion" and "outpostBundleId"; none when it is not
    // installed in the applications folder or the server configuration names
    // no console. The handler runs once the server configuration is there, on
    // the thread that delivers it.
    using ConsoleDetailsHandler = std::function<void(const std::optional<QVariantMap>& details)>;
    static void outpostRepresentativeConsoleDetails(ConsoleDetailsHandler handler);
    // Makes a bundle's information be read afresh; always true.
    static bool flushBundleCache(const platform::Bundle& bundle);
    // Starts the console's sign-in, or brings a running console forward; the
    // handler gets none on success, error 301 when no console is installed or
    // configured, or the start's error code.
    using ConsoleLaunchHandler = std::function<void(const platform::OptionalError& error)>;
    static void launchOutpostRepConsole(ConsoleLaunchHandler handler);

    // --- System information and screen capture helpers -----------------------

    // Two numbers (platform/SystemRelease.h): the platform release, which
    // every check compares with, is the release this desktop counts as
    // (12.0.0); the distribution's release ("12", "24.04") is only reported.
    //
    // The platform release as major * 10000 + minor * 100 + patch.
    static qint64 getOSVersion();
    // The distribution's release, to report ("12" giving "12.00.0" and "12.0").
    static QString getOSVersionAsString();             // "13.04.1"
    static QString getOSVersionAsStringOtherFormat();  // "13.4.1", "13.4"
    // The platform release in the second form, to compare ("12.0").
    static QString platformReleaseAsStringOtherFormat();
    // Compares the platform release.
    static bool isAdvisorOSInKestrelOrLater();
    static bool isCustomerOSLaterThanTenmileAndCatilina(const QString& version, const QString& osType);
    static bool isCustomeriOSGreaterOrEqualTo15(const QString& version, const QString& osType);
    static std::optional<QString> getMacSerialNumber();
    static std::optional<QString> getSystemUUID();
    // The last IPv4 address of the primary network interface (the one of the
    // default route), or "error".
    static QString getLocalIPAddress();
    static QString getTesseraVersion();
    static QString getCurrentLocale();
    // The first of the user's languages that the application carries ("en").
    static QString getPreferredLocalization();
    // The first of the bundle's localizations that the advisor prefers ("en",
    // "pt-BR"); the development localization when none matches.
    static QString preferredBundleLocalization();
    // True when the time of day is shown without an AM or PM marker.
    static bool using12hClockFormat();
    static QString generateGUID();
    static QString URLValidation(const QString& text);
    // The folder where recordings and screenshots wait for upload; the second
    // creates it when it is missing.
    static QString tesseraApplicationSupportFolder();
    static QString getMetaDataFolder();
    // The product lookup's reply body and error, on the URL session's queue.
    using ProductDetailsHandler = std::function<void(const std::optional<QString>& reply, const platform::OptionalError& error)>;
    static void getProductDetails(const QString& productCode, ProductDetailsHandler handler);
    // The user default that names the product lookup's host ("host" or "host:port").
    static inline const QString ProductLookupHostDefaultKey = QStringLiteral("TSProductLookupHost");
    // The window's content in screen coordinates; the zero rectangle without a
    // window. Main thread (tessera_foundation_widgets).
    static QRectF contentRectFor(const QWidget* window);
    // The view drawn with the content view's bounds, as PNG. Main thread
    // (tessera_foundation_widgets).
    static QByteArray captureScreen(QWidget* view, const QWidget* contentView);
    // The window's picture, cut to the rectangle when its width is not 0, as
    // PNG; none when the window cannot be captured. Main thread.
    static std::optional<QByteArray> captureScreeniOS(quint32 windowNumber, const QRectF& rect);

    // --- String helpers ------------------------------------------------------

    // True when the text holds both "<error>" and "</error>".
    static bool valadateError(const QString& text);

private:
    TSUtility() = delete;
};

} // namespace tessera
