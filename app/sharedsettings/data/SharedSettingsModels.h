#pragma once

// The records of one shared-settings window: its request model (the
// `sessionRequest` of every view model of the window, at most six sessions),
// its session model with the result of the session, and the result itself:
// the customer's settings as setting items of the catalogue.
// Shared between threads as their base records are: one lock guards the
// session model's result.

#include "app/sharedsettings/data/SettingItem.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tessera {

// Encodes as an empty object; decodes from any value without reading it.
struct CustomerSettingsResultsInfo {
    QVariantMap toJson() const { return {}; }
    static CustomerSettingsResultsInfo decode(const QVariant&) { return {}; }
};

struct ResultScreenModel {
    QList<SettingItem> settingItems;
    QDateTime timeStamp = QDateTime::currentDateTimeUtc();
    QString customerDeviceType = QStringLiteral("");

    ResultScreenModel() = default;
    // The settings of the customer's dictionary through the catalogue, filter
    // applied (none for a dictionary of an unknown system), stamped when the
    // parsing ended, with the dictionary's "os" text as the device type.
    ResultScreenModel(const QVariantMap& settingDict, const CustomerSystem& customer);
};

class SharedSettingsSessionModel : public TSBaseShareSessionModel {
public:
    SharedSettingsSessionModel(const std::shared_ptr<TSBaseShareModel>& parentRequest, const QVariantMap& customerSessionInfo);

    // None until a settings result arrives.
    std::optional<ResultScreenModel> resultScreenModel() const;
    void setResultScreenModel(const std::optional<ResultScreenModel>& model);
    // Replaces the result with one built from the customer's settings.
    void updateResultScreenModel(const QVariantMap& settingDict, const CustomerSystem& customer);

private:
    std::optional<ResultScreenModel> resultScreenModel_ TESSERA_GUARDED_BY(mutex_);
};

class SharedSettingsModel : public TSBaseShareModel {
public:
    static constexpr qsizetype MaximumSessions = 6;

    // A new, empty request model; the dictionary takes no part.
    static std::shared_ptr<SharedSettingsModel> createShareModel(const QVariantMap& infoDict = {});

    bool canAddSession(const QVariantMap& infoDict = {}) const override;
    // Appends a session for the request's details, unless six are there; the
    // selected index stays.
    void addSession(const QVariantMap& customerSessionInfo) override;

private:
    SharedSettingsModel() = default;
};

} // namespace tessera
