#pragma once

// The process's settings configuration: fetched from the web service (api
// 6051) after the advisor's shared-settings sign-in, or read from the built-in
// "SettingsConfiguration" property list while any value is stored under the
// user default "sstConfigaurationServerResponse". The first answer is kept for
// the process. The window stores the groups of each answer in settingsConfig,
// which the setting catalogues ask, for every candidate setting, whether it is
// shown and which help article belongs to it.

#include "app/sharedsettings/data/ConfigurationResponses.h"

#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class SharedSettingsConfigurationManager : public std::enable_shared_from_this<SharedSettingsConfigurationManager> {
public:
    using FetchCompletion =
        std::function<void(const std::optional<ConfigurationResponses>& response, const platform::OptionalError& error)>;

    static std::shared_ptr<SharedSettingsConfigurationManager> shared();
    // Tests: installs a manager (nullptr: a fresh one on next use) and
    // returns the one it replaced.
    static std::shared_ptr<SharedSettingsConfigurationManager> setShared(
        std::shared_ptr<SharedSettingsConfigurationManager> manager);

    SharedSettingsConfigurationManager() = default;
    SharedSettingsConfigurationManager(const SharedSettingsConfigurationManager&) = delete;
    SharedSettingsConfigurationManager& operator=(const SharedSettingsConfigurationManager&) = delete;

    std::optional<ConfigurationResponses> settingsConfigResponse() const;
    void setSettingsConfigResponse(const std::optional<ConfigurationResponses>& response);
    QList<GroupItem> settingsConfig() const;
    void setSettingsConfig(const QList<GroupItem>& groups);

    // The attributes of the first setting `key` of the first group `group`;
    // empty when either is missing.
    QList<AttributeItem> attributes(const QString& group, const QString& key) const;
    // {"articleStatus", "articleLink"}: the first attribute of each name, or
    // the empty text.
    QVariantMap articleInfo(const QString& group, const QString& key) const;
    // The customer's OS version reduced to numbers joined by ".": "14.2.1"
    // stays, "17.2.1.4" gives "17.2.1", "17.2 (21C62)" gives "17.2", a text of
    // three or more blank-separated words gives its second word, a version
    // with one number gives that number with ".0", no number the empty text.
    static QString normalizedCustomerOSVersion(const QString& version);
    // Whether the setting may be shown: listed in the configuration and not
    // hidden, the customer's and the advisor's versions at least their
    // minimums, the customer's version not among the unsupported ones, and
    // "12.0" (macOS) or "15.0" (iOS) listed as unsupported meaning that
    // version and every later one.
    bool isSettingVisible(const QString& group, const QString& key, const CustomerSystem& customer) const;

    // Delivers the configuration: from memory at once, else from the built-in
    // resource (user-default switch) on the caller's thread, else from the web
    // service on the channel's reply queue. Not called when the built-in
    // resource is missing or unreadable, when the advisor's "tesseraId" is
    // missing, or when there is no web-service channel.
    void fetchConfiguration(FetchCompletion completion);

private:
    void fetchBuiltInConfiguration(const FetchCompletion& completion);
    void handleServerReply(const QVariant& reply, const platform::OptionalError& error,
                           const FetchCompletion& completion);
    ConfigurationResponses store(ConfigurationResponses response);

    mutable platform::Mutex mutex_;
    std::optional<ConfigurationResponses> settingsConfigResponse_ TESSERA_GUARDED_BY(mutex_);
    QList<GroupItem> settingsConfig_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
