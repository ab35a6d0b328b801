#pragma once

// The advisor's preferences as the web service keeps them: a list of named
// values stored in the user defaults, one entry per advisor.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tessera {

class TSPreferencesManager {
public:
    // The user-defaults key is this, "-" and the advisor's directory id.
    static inline const QString PreferencesKeyPrefix = QStringLiteral("KTSTesseraPreferences");

    // Stores a list given as the dictionary of the sign-in reply
    // ("preferences": [{"name", "value"}]) as JSON data under the current
    // advisor's key, with that advisor's id as "zuid". Anything else stores
    // the JSON null (no list). A dictionary of the wrong shape stores nothing.
    void saveTSPreferencesModelWithObject(const QVariant& object);

    // The preference keys, each stored under its name.
    enum TSPreferencesParams : int {
        pointerDirection = 0,
        pointerColor = 1,
        systemNotificationSound = 2,
        privacyMaskSound = 3,
        displayQuality = 4,
        systemNotificationMuted = 5,
        privacyMaskMuted = 6,
        lastUpdate = 7,
    };
    static QString preferenceName(int key);

    // The stored list of the current advisor: none without one, or when it
    // is another advisor's or cannot be read (logged).
    std::optional<QVariantMap> getTSPreferencesModel() const;
    // The value of the first entry named after the key; none without one.
    std::optional<QString> getTSPreferenceValueWithKey(int key) const;

    // The kinds of pop-up of a tag lookup.
    enum TSPreference : int { pointerDirectionPopUp = 0, pointerColorPopUp = 1, screenQualityPopUp = 2 };
    // The tag of the pop-up item of the stored value, as decimal text
    // ("1213"); none without a value or a matching item.
    std::optional<QString> getTSPreferenceTagValueWithType(int kind) const;
    // Changes one stored value (and "lastUpdate"); a value equal to the
    // stored one changes nothing. No entry is ever added. Marks the open
    // preferences window as modified.
    void setTSPreferenceValue(const std::optional<QString>& value, int key);
    // Sends the stored list to the web service (api "1053"); the reply is
    // only logged.
    void updateTSPreferencesAPI() const;
    // The same; `done` runs once the reply came, or at once when nothing was sent.
    void updateTSPreferencesAPI(std::function<void()> done) const;
    // The update's request, or none without a stored list.
    std::optional<QVariantMap> preferencesRequestParameters() const;
    // The stored entries, each with "name" and "value" where set; none
    // without a stored list.
    std::optional<QVariantList> preferencesJSONArray() const;

    // The directory id of the signed-in advisor (the application delegate's
    // person id); empty before sign-in.
    static QString currentAdvisorZuid();
    // Now in UTC as "yyyy-MM-dd'T'HH:mm:ss".
    static QString lastUpdateTimestamp();
};

} // namespace tessera
