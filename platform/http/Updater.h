#pragma once

// The application updater: it reads an update feed, chooses the item that is
// an update for the running version, and tells its delegate, on the main
// queue, that the check failed, that there is no update, or which update it
// found. It downloads and runs nothing: what an update found leads to is the
// delegate's (the application only stops waiting for its version alert).
//
// The feed is a JSON object of at most 1 MiB:
//   {"items": [{"version": text, "title": text (optional), "url": text (optional)}, ...]}
// with at most 100 items; an item without a version text is an error of the
// whole feed. Its address is the main bundle's information-list value
// "UpdateFeedURL" unless one is set.

#include "platform/Error.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct UpdateItem {
    QString versionString;
    QString title;
    QString downloadURL;

    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

inline constexpr qsizetype MaximumUpdateFeedSize = 1 << 20;
inline constexpr qsizetype MaximumUpdateFeedItems = 100;

Expected<QList<UpdateItem>> parseUpdateFeed(const QByteArray& json);

enum class VersionOrder { Ascending = -1, Same = 0, Descending = 1 };
// Dotted numbers compared part by part ("1.10" after "1.9"; a missing part is
// 0); a part that is no number compares as text.
VersionOrder compareVersions(const QString& left, const QString& right);

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void updaterDidAbortWithError(const Error& /*error*/) {}
    virtual void updaterDidNotFindUpdate() {}
    virtual void updaterDidFindValidUpdate(const UpdateItem& /*item*/) {}
    virtual bool updaterShouldRelaunchApplication() { return true; }
    // The item of the feed to consider; none leaves the choice to the
    // updater (the highest version).
    virtual std::optional<UpdateItem> bestValidUpdateInFeed(const QList<UpdateItem>& /*items*/) { return std::nullopt; }
    // Whether the delegate compares the running version with the item's
    // itself (compareVersion), or leaves it to the updater.
    virtual bool comparesVersionsItself(const UpdateItem& /*item*/) { return false; }
    virtual VersionOrder compareVersion(const QString& left, const QString& right) { return compareVersions(left, right); }
};

class Updater : public std::enable_shared_from_this<Updater> {
public:
    static std::shared_ptr<Updater> shared();
    // Installs an updater (tests); nullptr restores a new one.
    static std::shared_ptr<Updater> setShared(std::shared_ptr<Updater> updater);

    Updater();
    virtual ~Updater();

    void setDelegate(std::weak_ptr<UpdaterDelegate> delegate);
    // The delegate, which also answers the installer's question of a
    // relaunch; nullptr once it is gone.
    std::shared_ptr<UpdaterDelegate> delegate() const;
    void setAutomaticallyChecksForUpdates(bool automatically);
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool automatically);
    bool automaticallyDownloadsUpdates() const;
    void setFeedURL(const QString& url);
    QString feedURL() const;
    // The version the feed is compared with: the main bundle's
    // "CFBundleShortVersionString" unless one is set.
    void setCurrentVersion(const QString& version);
    QString currentVersion() const;

    // Reads the feed and tells the delegate on the main queue.
    virtual void checkForUpdates();

private:
    void feedArrived(const QByteArray& data, int status, const OptionalError& error);
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace platform
