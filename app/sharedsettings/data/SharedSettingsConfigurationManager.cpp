/*
 * Fetches and holds the settings configuration and answers from it which settings to show and
 * which help articles belong to them. A fetch uses the response already held, the bundled property
 * list or a server request, and both loading paths end in store. That fills only the response;
 * attributes, and through it articleInfo and isSettingVisible, read the separate group list that
 * setSettingsConfig replaces. One mutex guards both, and no completion runs while it is held.
 */
#include "app/sharedsettings/data/SharedSettingsConfigurationManager.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSLogger.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "app/sharedsettings/data/SharedSettingsUtility.h"
#include "app/sharedsettings/data/VersionComparison.h"
#include "app/signin/TSUserSession.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QRegularExpression>
#include <QStringList>

namespace tessera {

namespace {

const QString ConfigurationApi = QStringLiteral("6051");
const QString ConfigurationResource = QStringLiteral("SettingsConfiguration");
const QString PlistType = QStringLiteral("plist");

platform::SharedInstance<SharedSettingsConfigurationManager>& sharedManager() {
    static platform::SharedInstance<SharedSettingsConfigurationManager> instance(
        [] { return std::make_shared<SharedSettingsConfigurationManager>(); });
    return instance;
}

// The value of the first attribute named `name`.
std::optional<QString> firstAttribute(const QList<AttributeItem>& attributes, const QString& name) {
    for (const AttributeItem& attribute : attributes)
        if (attribute.attributeName == name)
            return attribute.attributeValue;
    return std::nullopt;
}

} // namespace

std::shared_ptr<SharedSettingsConfigurationManager> SharedSettingsConfigurationManager::shared() {
    return sharedManager().get();
}

std::shared_ptr<SharedSettingsConfigurationManager> SharedSettingsConfigurationManager::setShared(
    std::shared_ptr<SharedSettingsConfigurationManager> manager) {
    return sharedManager().set(std::move(manager));
}

// Returns a copy taken under the lock, so the caller can work on it while another thread stores a
// new response.
std::optional<ConfigurationResponses> SharedSettingsConfigurationManager::settingsConfigResponse() const {
    platform::MutexLock lock(mutex_);
    return settingsConfigResponse_;
}

void SharedSettingsConfigurationManager::setSettingsConfigResponse(const std::optional<ConfigurationResponses>& response) {
    platform::MutexLock lock(mutex_);
    settingsConfigResponse_ = response;
}

QList<GroupItem> SharedSettingsConfigurationManager::settingsConfig() const {
    platform::MutexLock lock(mutex_);
    return settingsConfig_;
}

void SharedSettingsConfigurationManager::setSettingsConfig(const QList<GroupItem>& groups) {
    platform::MutexLock lock(mutex_);
    settingsConfig_ = groups;
}

// An unknown group or key gives an empty list, the same as a setting without attributes;
// isSettingVisible treats both as hidden.
QList<AttributeItem> SharedSettingsConfigurationManager::attributes(const QString& group, const QString& key) const {
    platform::MutexLock lock(mutex_);
    for (const GroupItem& item : settingsConfig_) {
        if (item.groupAttributeName != group)
            continue;
        for (const KeyAttributeItem& setting : item.groupAttributeValue)
            if (setting.keyAttributeName == key)
                return setting.keyAttributeValue;
        // Only the first group of the name counts.
        return {};
    }
    return {};
}

// Both entries come from one copy of the attributes, so a setSettingsConfig in between cannot mix
// the status of one configuration with the link of another. Both keys are present even when the
// attribute is missing.
QVariantMap SharedSettingsConfigurationManager::articleInfo(const QString& group, const QString& key) const {
    const QList<AttributeItem> found = attributes(group, key);
    return {{articleStatusKey, firstAttribute(found, articleStatusKey).value_or(QStringLiteral(""))},
            {articleLinkKey, firstAttribute(found, articleLinkKey).value_or(QStringLiteral(""))}};
}

QString SharedSettingsConfigurationManager::normalizedCustomerOSVersion(const QString& version) {
    const QStringList words = version.split(u' ');
    if (words.size() >= 3)
        return words.at(1);
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    // Splitting yields at least one word even for an empty version, so the access to the first is
    // valid.
    const QStringList numbers = words.at(0).split(nonDigits, Qt::SkipEmptyParts);
    if (numbers.isEmpty())
        return QStringLiteral("");
    // A version of one number compares as that major version.
    if (numbers.size() == 1)
        return numbers.at(0) + QStringLiteral(".0");
    return numbers.mid(0, 3).join(u'.');
}

// Passes a setting only when it is not hidden, both minimum versions are met and the customer's
// version is not excluded. The customer's version and the advisor's are each held against their
// own attribute.
bool SharedSettingsConfigurationManager::isSettingVisible(const QString& group, const QString& key,
                                                          const CustomerSystem& customer) const {
    const QString customerVersion = normalizedCustomerOSVersion(customer.osVersion);
    // The advisor's minimum is a check: it compares with the platform release.
    const QString advisorVersion = TSUtility::platformReleaseAsStringOtherFormat();
    const QList<AttributeItem> found = attributes(group, key);
    const QString customerMin = firstAttribute(found, SharedSettingsConstants::customerMinOS).value_or(QStringLiteral(""));
    const QString advisorMin = firstAttribute(found, SharedSettingsConstants::advisorMinOS).value_or(QStringLiteral(""));

    // A setting without "hidden" is hidden.
    if (platform::boolValue(firstAttribute(found, SharedSettingsConstants::hidden).value_or(QStringLiteral("1"))))
        return false;

    // Entries are compared as whole texts without trimming, so a space after a comma keeps an
    // entry from matching, and "17.0" does not exclude "17.0.1".
    const QStringList unsupported =
        firstAttribute(found, SharedSettingsConstants::unsupportedOS).value_or(QStringLiteral("")).split(u',');
    const bool visible = compareVersionText(customerVersion, customerMin) >= 0 &&
                         compareVersionText(advisorVersion, advisorMin) >= 0 && !unsupported.contains(customerVersion);

    // "12.0" for a Mac and "15.0" for iOS stand for that version and every later one.
    const QString& fromVersion =
        customer.macOS ? SharedSettingsConstants::unsupportedOSVersionA : SharedSettingsConstants::unsupportedOSVersionB;
    // Only later versions need this test, as the equal one is already caught by the list lookup
    // above. With "12.0" listed for a Mac, 12.0 is excluded there and 13.1 here, while 11.6 passes
    // both.
    if (unsupported.contains(fromVersion) && compareVersionText(customerVersion, fromVersion) > 0)
        return false;
    return visible;
}

// The completion can run before this call returns, namely when a response is already held or the
// bundled list is used; after a server request it runs from the channel's reply. The request also
// needs the manager to be owned by a shared_ptr, as shared_from_this relies on it.
void SharedSettingsConfigurationManager::fetchConfiguration(FetchCompletion completion) {
    if (const auto kept = settingsConfigResponse()) {
        completion(kept, std::nullopt);
        return;
    }
    // Only the presence of a value under this key counts; the value itself is not read.
    if (platform::UserDefaults::standardUserDefaults()->objectForKey(sstConfigurationCacheKey).isValid()) {
        fetchBuiltInConfiguration(completion);
        return;
    }

    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    const QVariant tesseraId = TSUserSession::currentSession()->info().value(tesseraIdKey);
    if (!platform::isString(tesseraId)) {
        TSLogger::logError(QStringLiteral("SST_Error = Shared Settings OS List"));
        TSLogger::logError(QStringLiteral("Shared Settingss_Error = Missing_Payload"));
        return;
    }
    const QVariantMap request{{QStringLiteral("api"), ConfigurationApi},
                              {inputParamsKey, QVariantMap{{tesseraIdKey, tesseraId}}}};
    if (!channel)
        return;
    // The pending request keeps the manager and the completion alive.
    channel->sendData(request, [self = shared_from_this(), completion](const QVariant& reply,
                                                                        const platform::OptionalError& error) {
        self->handleServerReply(reply, error, completion);
    });
}

void SharedSettingsConfigurationManager::fetchBuiltInConfiguration(const FetchCompletion& completion) {
    TSLogger::logInfo(QStringLiteral("SST Plist Configuration"));
    const QString path = platform::Bundle::main().pathForResource(ConfigurationResource, PlistType);
    if (path.isEmpty())
        return;
    const platform::Expected<QVariant> list = platform::readPropertyListFile(path);
    // A read error is passed on in place of a decode result, so the one check below covers both
    // failures.
    platform::Expected<ConfigurationResponses> decoded =
        list ? ConfigurationResponses::decode(*list) : platform::Expected<ConfigurationResponses>(list.error());
    if (!decoded) {
        TSLogger::logDebug(QStringLiteral("Settings_Error = ") + decoded.error().localizedDescription());
        return;
    }
    completion(store(std::move(decoded).value()), std::nullopt);
}

void SharedSettingsConfigurationManager::handleServerReply(const QVariant& reply, const platform::OptionalError& error,
                                                           const FetchCompletion& completion) {
    // The kind of the reply decides, not the error: a dictionary is decoded even when an error
    // came with it.
    if (!platform::isDictionary(reply)) {
        TSLogger::logError(QStringLiteral("SST Configuration List Failure = ") +
                           (error ? error->localizedDescription() : QStringLiteral("nil")));
        // Ended with an error, never with neither an answer nor an error.
        completion(std::nullopt, replyKindError<ConfigurationResponses>(reply, error));
        return;
    }
    TSLogger::logInfo(QStringLiteral("SST Configuration List Success = ") + platform::description(reply));
    platform::Expected<ConfigurationResponses> decoded = decodeThroughJson<ConfigurationResponses>(reply);
    if (!decoded) {
        TSLogger::logDebug(QStringLiteral("Settings_Error = ") + decoded.error().localizedDescription());
        completion(std::nullopt, decoded.error());
        return;
    }
    completion(store(std::move(decoded).value()), std::nullopt);
}

// Returns the response it was given instead of reading the member again, so a completion gets its
// own answer even if another thread stores one right after. Replies that fail to decode do not get
// here and so leave a held response in place.
ConfigurationResponses SharedSettingsConfigurationManager::store(ConfigurationResponses response) {
    platform::MutexLock lock(mutex_);
    settingsConfigResponse_ = response;
    return response;
}

} // namespace tessera
