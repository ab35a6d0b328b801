#include "app/NativeBridge/base/BaseViewModel.h"

#include "app/NativeBridge/base/LanguageManager.h"
#include "app/NativeBridge/base/NativeBridgeLogger.h"
#include "app/NativeBridge/base/NativeBridgeUtility.h"
#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/PropertyList.h"
#include "platform/SharedInstance.h"
#include "platform/Value.h"

#include <QFile>

#include <mutex>

namespace tessera {

namespace {

std::shared_ptr<BaseViewModel> makeSharedModel() {
    auto model = std::make_shared<BaseViewModel>();
    model->loadLanguageData(NativeBridgeUtility::getSelectedLanguage());
    return model;
}

platform::SharedInstance<BaseViewModel>& sharedModel() {
    static platform::SharedInstance<BaseViewModel> instance(&makeSharedModel);
    return instance;
}

// The built-in table of one language, when every value of the whole table has
// its type: a dictionary of dictionaries of texts.
std::optional<QMap<QString, QString>> languageTable(const QVariant& root, const QString& language) {
    if (!platform::isDictionary(root))
        return std::nullopt;
    std::optional<QMap<QString, QString>> found;
    const QVariantMap languages = root.toMap();
    for (auto entry = languages.cbegin(); entry != languages.cend(); ++entry) {
        if (!platform::isDictionary(entry.value()))
            return std::nullopt;
        QMap<QString, QString> texts;
        const QVariantMap table = entry.value().toMap();
        for (auto text = table.cbegin(); text != table.cend(); ++text) {
            if (!platform::isString(text.value()))
                return std::nullopt;
            texts.insert(text.key(), text.value().toString());
        }
        if (entry.key() == language)
            found = std::move(texts);
    }
    return found;
}

// The back end's text of a key in the shared model's map, its backslash-n
// turned into line feeds; else the model's built-in text, else the key.
template <typename Section>
QString sectionText(const BaseViewModel& model, std::optional<Section> NBTranslationMap::*section,
                    typename Section::CodingKeys key) {
    const QString text = Section::stringValue(key);
    if (const std::optional<NBTranslationMap> map = BaseViewModel::shared()->baseModel(); map && ((*map).*section)) {
        const QVariant found = ((*map).*section)->toJson().value(text);
        if (platform::isString(found))
            return found.toString().replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }
    return model.localizedString(text);
}

} // namespace

struct BaseViewModel::Impl {
    mutable platform::Mutex mutex;
    std::optional<NBTranslationMap> baseModel TESSERA_GUARDED_BY(mutex);
    std::optional<QMap<QString, QString>> localizedLanguageData TESSERA_GUARDED_BY(mutex);
};

std::shared_ptr<BaseViewModel> BaseViewModel::shared() {
    return sharedModel().get();
}

std::shared_ptr<BaseViewModel> BaseViewModel::setShared(std::shared_ptr<BaseViewModel> model) {
    return sharedModel().set(std::move(model));
}

BaseViewModel::BaseViewModel() : d_(std::make_unique<Impl>()) {}

BaseViewModel::~BaseViewModel() = default;

std::optional<NBTranslationMap> BaseViewModel::baseModel() const {
    platform::MutexLock lock(d_->mutex);
    return d_->baseModel;
}

void BaseViewModel::updateBaseModel(const NBTranslationMap& map) {
    platform::MutexLock lock(d_->mutex);
    d_->baseModel = map;
}

std::optional<QMap<QString, QString>> BaseViewModel::localizedLanguageData() const {
    platform::MutexLock lock(d_->mutex);
    return d_->localizedLanguageData;
}

void BaseViewModel::setLocalizedLanguageData(std::optional<QMap<QString, QString>> data) {
    platform::MutexLock lock(d_->mutex);
    d_->localizedLanguageData = std::move(data);
}

void BaseViewModel::loadLanguageData(const QString& language) {
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("Localized"), QStringLiteral("plist"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const platform::Expected<QVariant> root = platform::readPropertyList(file.readAll());
    if (!root) {
        NB_LOG(NativeBridgeLogLevel::error, QStringLiteral("Error reading plist: ") + platform::description(root.error()),
               QStringLiteral("loadLanguageData(for:)"));
        return;
    }
    if (std::optional<QMap<QString, QString>> table = languageTable(*root, language))
        setLocalizedLanguageData(std::move(table));
}

QString BaseViewModel::localizedString(const QString& key, const QString& /*comment*/) const {
    platform::MutexLock lock(d_->mutex);
    if (d_->localizedLanguageData) {
        if (const auto found = d_->localizedLanguageData->constFind(key); found != d_->localizedLanguageData->cend())
            return *found;
    }
    return key;
}

QString BaseViewModel::commonText(CommonModel::CodingKeys key) const {
    return sectionText(*this, &NBTranslationMap::commom, key);
}

QString BaseViewModel::diagnosticsStatusText(DiagnosticsModel::CodingKeys key) const {
    return sectionText(*this, &NBTranslationMap::diagnosticsStatus, key);
}

QString BaseViewModel::alertText(AlertModel::CodingKeys key) const {
    return sectionText(*this, &NBTranslationMap::alert, key);
}

LanguageManager& LanguageManager::shared() {
    static LanguageManager manager;
    return manager;
}

void LanguageManager::updateTranslations(const AppTranslatorResponse& response) {
    BaseViewModel::shared()->updateBaseModel(response.translationMap);
}

QString BaseViewModel::durationText(qint64 minutes) const {
    switch (minutes) {
    case 2: return twoMinuteOrLess();
    case 3: return threeMinuteOrLess();
    case 4: return fourMinuteOrLess();
    case 5: return fiveMinuteOrLess();
    case 6: return sixMinuteOrLess();
    case 7: return sevenMinuteOrLess();
    default: return oneMinuteOrLess();
    }
}

} // namespace tessera
