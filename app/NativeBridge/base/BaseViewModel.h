#pragma once

// The screen texts of the diagnostics screens. A text is looked up by its key
// ("common.title", "diagnostics.completed", "alert.ok.button"):
//  1. in the translation map the back end sent last (baseModel of the shared
//     model), its two characters backslash and "n" turned into line feeds;
//  2. else in the built-in table of the language selected when the model was
//     made: the resource "Localized.plist" of the main bundle, a dictionary of
//     language codes, each a dictionary of texts (a value of another type
//     anywhere makes the whole table unusable);
//  3. else the key itself.
// A lookup never fails. The map is replaced whole, under a lock, so a reader
// sees either the old map or the new one.
// Any thread looks a text up; the translations are kept under the model's lock.

#include "app/NativeBridge/base/TextModels.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tessera {

class BaseViewModel {
public:
    // The one model, made on first use with the selected language's built-in texts.
    static std::shared_ptr<BaseViewModel> shared();
    // Installs another model (tests; ScopedOverride), returning the one replaced.
    static std::shared_ptr<BaseViewModel> setShared(std::shared_ptr<BaseViewModel> model);

    BaseViewModel();
    ~BaseViewModel();
    BaseViewModel(const BaseViewModel&) = delete;
    BaseViewModel& operator=(const BaseViewModel&) = delete;

    std::optional<NBTranslationMap> baseModel() const;
    void updateBaseModel(const NBTranslationMap& map);

    std::optional<QMap<QString, QString>> localizedLanguageData() const;
    void setLocalizedLanguageData(std::optional<QMap<QString, QString>> data);
    // Takes the built-in table of `language` from the main bundle.
    void loadLanguageData(const QString& language);

    // The built-in text of the key, or the key itself; the comment takes no part.
    QString localizedString(const QString& key, const QString& comment = QString()) const;

    QString commonText(CommonModel::CodingKeys key) const;
    QString diagnosticsStatusText(DiagnosticsModel::CodingKeys key) const;
    QString alertText(AlertModel::CodingKeys key) const;
    // The estimated duration of a test suite of at most that many minutes:
    // 2 to 7 their own texts, any other number "one minute or less".
    QString durationText(qint64 minutes) const;

#define NB_COMMON_ACCESSOR(member, accessor, key) \
    QString accessor() const { return commonText(CommonModel::CodingKeys::member); }
#define NB_DIAGNOSTICS_ACCESSOR(member, accessor, key) \
    QString accessor() const { return diagnosticsStatusText(DiagnosticsModel::CodingKeys::member); }
#define NB_ALERT_ACCESSOR(member, accessor, key) \
    QString accessor() const { return alertText(AlertModel::CodingKeys::member); }
    NB_COMMON_TEXTS(NB_COMMON_ACCESSOR)
    NB_DIAGNOSTICS_TEXTS(NB_DIAGNOSTICS_ACCESSOR)
    NB_ALERT_TEXTS(NB_ALERT_ACCESSOR)
#undef NB_COMMON_ACCESSOR
#undef NB_DIAGNOSTICS_ACCESSOR
#undef NB_ALERT_ACCESSOR

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
