/*
 * Keeps the current advisor's preferences as JSON in the user defaults and sends them to the web
 * service. Saving and loading both pass through preferencesModel, so a list of the wrong shape is
 * neither stored nor returned. No copy is held in memory: a lookup parses the stored data again,
 * and a change reads the whole list, edits it and stores it whole. The advisor's id is part of the
 * storage key and is also written into the JSON, where loading checks it. A list has to be saved
 * by saveTSPreferencesModelWithObject before setTSPreferenceValue has an entry to change.
 */
#include "app/shell/TSPreferencesManager.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <span>

namespace tessera {

namespace {

const QString PreferencesKey = QStringLiteral("preferences");
const QString ZuidKey = QStringLiteral("zuid");

// The model of a reply's dictionary: its list of entries, each with an
// optional text "name" and "value" (other keys ignored); none when a field
// has the wrong kind.
std::optional<QVariantMap> preferencesModel(const QVariantMap& dictionary, const QString& zuid) {
    // The id comes from the caller; a "zuid" inside the dictionary is ignored here, so a check of
    // the stored id has to look at the dictionary itself.
    QVariantMap model{{ZuidKey, zuid}};
    // A dictionary without the list is still a valid model, holding only "zuid". Callers tell it
    // from an empty list by testing for the key.
    if (!dictionary.contains(PreferencesKey))
        return model;
    const QVariant list = dictionary.value(PreferencesKey);
    if (!platform::isArray(list))
        return std::nullopt;
    QVariantList entries;
    for (const QVariant& element : list.toList()) {
        // One element of the wrong kind rejects the whole list, not just that element.
        if (!platform::isDictionary(element))
            return std::nullopt;
        QVariantMap entry;
        for (const QString& field : {QStringLiteral("name"), QStringLiteral("value")}) {
            const QVariant value = element.toMap().value(field);
            // A missing field and a JSON null are treated alike: {"name": "displayQuality",
            // "value": null} becomes an entry with a name and no value.
            if (!value.isValid() || platform::isNull(value))
                continue;
            // The text "2" is accepted, the number 2 is not, and rejects the list.
            if (!platform::isString(value))
                return std::nullopt;
            entry.insert(field, value);
        }
        // An entry with neither field is kept as an empty map, so the number and order of entries
        // stay those of the input.
        entries.append(entry);
    }
    model.insert(PreferencesKey, entries);
    return model;
}

} // namespace

QString TSPreferencesManager::currentAdvisorZuid() {
    const auto appDelegate = TSMainViewController::sharedController()->appDelegate();
    return appDelegate ? appDelegate->personID() : QString();
}

void TSPreferencesManager::saveTSPreferencesModelWithObject(const QVariant& object) {
    TS_LOG_FUNCTION("-[TSPreferencesManager saveTSPreferencesModelWithObject:]");
    const QString zuid = currentAdvisorZuid();
    // Stays empty for an object that is no dictionary, which leads to the JSON null below. A
    // rejected dictionary returns early instead and leaves the stored data untouched.
    std::optional<QVariantMap> model;
    if (platform::isDictionary(object)) {
        model = preferencesModel(object.toMap(), zuid);
        if (!model) {
            TS_LOG_ERROR("Could not save Tessera Preferences to UserDefaults");
            return;
        }
    }
    // Storing null replaces an earlier list; getTSPreferencesModel then reports no list without
    // logging an error.
    const auto json = model ? platform::writeJson(*model) : platform::Expected<QByteArray>(QByteArray("null"));
    if (!json) {
        TS_LOG_ERROR("Could not save Tessera Preferences to UserDefaults");
        return;
    }
    (void)platform::UserDefaults::standardUserDefaults()->setObject(json.value(), PreferencesKeyPrefix + u'-' + zuid);
}

QString TSPreferencesManager::preferenceName(int key) {
    // The position in this list is the number in TSPreferencesParams, so both have to keep the
    // same order: 4 gives "displayQuality".
    static const QStringList names{QStringLiteral("pointerDirection"),        QStringLiteral("pointerColor"),
                                   QStringLiteral("systemNotificationSound"), QStringLiteral("privacyMaskSound"),
                                   QStringLiteral("displayQuality"),          QStringLiteral("systemNotificationMuted"),
                                   QStringLiteral("privacyMaskMuted"),        QStringLiteral("lastUpdate")};
    // QStringList::value answers an empty string for an index out of range, negative ones
    // included, which getTSPreferenceValueWithKey takes as no preference.
    return names.value(key);
}

std::optional<QVariantMap> TSPreferencesManager::getTSPreferencesModel() const {
    TS_LOG_FUNCTION("-[TSPreferencesManager getTSPreferencesModel]");
    const QString zuid = currentAdvisorZuid();
    const QVariant stored = platform::UserDefaults::standardUserDefaults()->objectForKey(PreferencesKeyPrefix + u'-' + zuid);
    if (!platform::isData(stored))
        return std::nullopt;
    const auto decoded = platform::parseJson(stored.toByteArray());
    // Null passes this test so that a deliberately stored "no list" is not logged as a failure;
    // the next test turns it into none.
    if (!decoded || (!platform::isDictionary(*decoded) && !platform::isNull(*decoded))) {
        TS_LOG_ERROR("Could not able to fetch Tessera Preferences Model from UserDefaults");
        return std::nullopt;
    }
    if (platform::isNull(*decoded))
        return std::nullopt;
    const std::optional<QVariantMap> model = preferencesModel(decoded->toMap(), zuid);
    if (!model) {
        TS_LOG_ERROR("Could not able to fetch Tessera Preferences Model from UserDefaults");
        return std::nullopt;
    }
    // Read from the decoded dictionary, because the model already carries the current id whatever
    // was stored. A missing id counts as a mismatch.
    const QVariant storedZuid = decoded->toMap().value(ZuidKey);
    if (!platform::isString(storedZuid) || storedZuid.toString() != zuid)
        return std::nullopt;
    return model;
}

std::optional<QString> TSPreferencesManager::getTSPreferenceValueWithKey(int key) const {
    const QString name = preferenceName(key);
    const std::optional<QVariantMap> model = getTSPreferencesModel();
    if (name.isEmpty() || !model)
        return std::nullopt;
    for (const QVariant& entry : model->value(PreferencesKey).toList()) {
        const QVariantMap fields = entry.toMap();
        if (fields.value(QStringLiteral("name")).toString() != name || !fields.contains(QStringLiteral("name")))
            continue;
        const QVariant value = fields.value(QStringLiteral("value"));
        // The first entry of that name ends the search even when it has no value, so a later
        // duplicate is not consulted. An empty text is a value and differs from none.
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    return std::nullopt;
}

// Chooses the table and preference key of the pop-up, reads the stored text and translates it into
// the row's tag. A stored "106bff" matches "106BFF" and gives "1213".
std::optional<QString> TSPreferencesManager::getTSPreferenceTagValueWithType(int kind) const {
    struct Row {
        int tag;
        const char* value;
    };
    static const Row directions[] = {{1201, "Right"}, {1202, "Left"}, {1203, "Down"}, {1204, "Up"}};
    static const Row colours[] = {{1211, "FC2B2D"}, {1212, "000000"}, {1213, "106BFF"},
                                  {1214, "30D33B"}, {1215, "FECF0F"}, {1216, "FFFFFF"}};
    static const Row qualities[] = {{811, "0"}, {812, "1"}, {813, "2"}, {814, "3"}};
    std::span<const Row> rows;
    int key = 0;
    Qt::CaseSensitivity comparison = Qt::CaseInsensitive;
    switch (kind) {
    // Pop-up kinds and preference keys are numbered separately (screenQualityPopUp is 2,
    // displayQuality is 4), so each kind names its key.
    case pointerDirectionPopUp: rows = directions; key = pointerDirection; break;
    case pointerColorPopUp: rows = colours; key = pointerColor; break;
    case screenQualityPopUp: rows = qualities; key = displayQuality; comparison = Qt::CaseSensitive; break;
    default: return std::nullopt;
    }
    const std::optional<QString> stored = getTSPreferenceValueWithKey(key);
    if (!stored)
        return std::nullopt;
    for (const Row& row : rows)
        if (stored->compare(QLatin1String(row.value), comparison) == 0)
            return QString::number(row.tag);
    return std::nullopt;
}

QString TSPreferencesManager::lastUpdateTimestamp() {
    // The quotes make the T literal text. The result has no zone mark, so whoever reads it has to
    // know that it is UTC.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

void TSPreferencesManager::setTSPreferenceValue(const std::optional<QString>& value, int key) {
    // Two absent values compare equal too, so clearing a value that is not there returns before
    // anything is marked or stored.
    if (getTSPreferenceValueWithKey(key) == value)
        return;
    const QString name = preferenceName(key);
    std::optional<QVariantMap> model = getTSPreferencesModel();
    if (model) {
        QVariantList entries = model->value(PreferencesKey).toList();
        bool changed = false;
        bool stamped = false;
        for (QVariant& element : entries) {
            QVariantMap entry = element.toMap();
            const QString entryName = entry.value(QStringLiteral("name")).toString();
            // Only the first match changes, the same entry getTSPreferenceValueWithKey reads. For
            // the key lastUpdate this branch comes first, so that entry takes the given value and
            // not the current time.
            if (!changed && entry.contains(QStringLiteral("name")) && entryName == name) {
                if (value)
                    entry.insert(QStringLiteral("value"), *value);
                else
                    entry.remove(QStringLiteral("value"));
                changed = true;
            } else if (!stamped && entryName == preferenceName(lastUpdate)) {
                entry.insert(QStringLiteral("value"), lastUpdateTimestamp());
                stamped = true;
            }
            // toMap() gave a copy; without writing it back the edit would be lost.
            element = entry;
        }
        // A model without a list stays without one. Inserting the empty entries would turn it into
        // an empty list, which preferencesJSONArray accepts for sending.
        if (model->contains(PreferencesKey))
            model->insert(PreferencesKey, entries);
    }
    // Comes before the test of the model, so the mark is set for a differing value even when there
    // is no list to store.
    if (const auto appDelegate = TSMainViewController::sharedController()->appDelegate())
        appDelegate->markPreferencesModified();
    // Without a readable list there is nothing to change: what is stored (an
    // unreadable list, another advisor's) stays as it is.
    if (model)
        saveTSPreferencesModelWithObject(QVariant(*model));
}

std::optional<QVariantList> TSPreferencesManager::preferencesJSONArray() const {
    const std::optional<QVariantMap> model = getTSPreferencesModel();
    if (!model || !model->contains(PreferencesKey)) {
        TS_LOG_ERROR_IN("-[TSPreferencesManager preferencesJSONArray]", "Error while parsing Preferences model to JSON --> %@",
                        QStringLiteral("no preferences to send"));
        return std::nullopt;
    }
    // The model holds only entries that are dictionaries.
    return model->value(PreferencesKey).toList();
}

std::optional<QVariantMap> TSPreferencesManager::preferencesRequestParameters() const {
    const std::optional<QVariantList> preferences = preferencesJSONArray();
    if (!preferences)
        return std::nullopt;
    // Entries go out as they are stored, including those that have a name but no value.
    return QVariantMap{{QStringLiteral("api"), QStringLiteral("1053")},
                       {QStringLiteral("inputParams"),
                        QVariantMap{{QStringLiteral("advisorZuid"), currentAdvisorZuid()},
                                    {QStringLiteral("tesseraSettings"), QVariantMap{{PreferencesKey, *preferences}}}}}};
}

void TSPreferencesManager::updateTSPreferencesAPI() const {
    updateTSPreferencesAPI(nullptr);
}

void TSPreferencesManager::updateTSPreferencesAPI(std::function<void()> done) const {
    const std::optional<QVariantMap> request = preferencesRequestParameters();
    // The cast gives null for a missing channel as well as for one of another type; both count as
    // nothing to send.
    const auto channel = std::dynamic_pointer_cast<TSTWSChannel>(TSCommunicationChannel::channelWithIdentifier(0));
    if (!request || !channel) {
        if (done)
            done();
        return;
    }
    // The callback holds `done` but not this object, so the manager need not outlive the request.
    // `done` also runs after a failed reply: it tells that the exchange ended, not that it
    // succeeded.
    channel->sendData(*request, [done = std::move(done)](const QVariant& reply, const platform::OptionalError& error) {
        const char* const function = "-[TSPreferencesManager updateTSPreferencesAPI]_block_invoke";
        if (platform::isDictionary(reply)) {
            TS_LOG_INFO_IN(function, "TSPreferences_Response = %@", platform::description(reply));
        } else {
            TS_LOG_ERROR_IN(function, "TSPreferences_Error = Response_Decode_Error");
            TS_LOG_ERROR_IN(function, "TSPreferences_Error = %@", error ? platform::description(*error) : QStringLiteral("nil"));
        }
        if (done)
            done();
    });
}

} // namespace tessera
