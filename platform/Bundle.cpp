#include "platform/Bundle.h"

#include "platform/PropertyList.h"
#include "platform/Mutex.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <link.h>
#include <map>
#include <mutex>

namespace platform {

namespace {

const QString DefaultStringTable = QStringLiteral("Localizable");
const QString Localization = QStringLiteral("en.lproj");
const QString ExecutableFolder = QStringLiteral("/Contents/MacOS");

// The bundle folder of an executable at <bundle>/Contents/MacOS/<file>, or empty.
QString bundleOfExecutable(const QString& executable) {
    const QString folder = QFileInfo(executable).absolutePath();
    if (!folder.endsWith(ExecutableFolder))
        return {};
    return folder.chopped(ExecutableFolder.size());
}

QString runningExecutable() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString mainBundlePath() {
    const QString executable = runningExecutable();
    const QString bundle = bundleOfExecutable(executable);
    return bundle.isEmpty() ? QFileInfo(executable).absolutePath() : bundle;
}

// Paths of the shared objects loaded into this process.
QStringList loadedObjects() {
    QStringList paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                static_cast<QStringList*>(data)->append(QFile::decodeName(info->dlpi_name));
            return 0;
        },
        &paths);
    return paths;
}

} // namespace

struct Bundle::Data {
    explicit Data(const QString& folder)
        : path(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())),
          contents(QFileInfo(path + QStringLiteral("/Contents")).isDir() ? path + QStringLiteral("/Contents") : path) {}

    const QString path;
    const QString contents;  // "Contents" of a bundle; the folder itself for a plain folder

    std::once_flag infoLoaded;
    QVariantMap info;

    platform::Mutex tablesMutex;
    std::map<QString, QVariantMap> tables TESSERA_GUARDED_BY(tablesMutex);

    QString resources() const {
        return contents == path ? path : contents + QStringLiteral("/Resources");
    }

    const QVariantMap& infoDictionary() {
        std::call_once(infoLoaded, [this] {
            const auto list = readPropertyListFile(contents + QStringLiteral("/Info.plist"));
            if (list && list->typeId() == QMetaType::QVariantMap)
                info = list->toMap();
        });
        return info;
    }

    QVariantMap table(const QString& name) {
        platform::MutexLock lock(tablesMutex);
        auto found = tables.find(name);
        if (found == tables.end()) {
            const QString file = resources() + QLatin1Char('/') + Localization + QLatin1Char('/') + name + QStringLiteral(".strings");
            const auto list = readPropertyListFile(file);
            found = tables.emplace(name, list && list->typeId() == QMetaType::QVariantMap ? list->toMap() : QVariantMap()).first;
        }
        return found->second;
    }
};

namespace {

platform::Mutex mainMutex;
std::optional<Bundle> mainBundle TESSERA_GUARDED_BY(mainMutex);

} // namespace

Bundle::Bundle(const QString& path) : d_(std::make_shared<Data>(path)) {}

Bundle Bundle::main() {
    platform::MutexLock lock(mainMutex);
    if (!mainBundle)
        mainBundle.emplace(mainBundlePath());
    return *mainBundle;
}

void Bundle::setMainForTesting(const QString& path) {
    platform::MutexLock lock(mainMutex);
    if (path.isEmpty())
        mainBundle.reset();
    else
        mainBundle.emplace(path);
}

std::optional<Bundle> Bundle::withIdentifier(const QString& identifier) {
    if (identifier.isEmpty())
        return std::nullopt;
    const Bundle running = main();
    if (running.bundleIdentifier() == identifier)
        return running;
    for (const QString& object : loadedObjects()) {
        const QString folder = bundleOfExecutable(object);
        if (folder.isEmpty())
            continue;
        Bundle candidate(folder);
        if (candidate.bundleIdentifier() == identifier)
            return candidate;
    }
    return std::nullopt;
}

bool Bundle::isValid() const {
    return QFileInfo(d_->path).isDir();
}

QString Bundle::bundlePath() const {
    return d_->path;
}

QString Bundle::resourcePath() const {
    return d_->resources();
}

QString Bundle::executablePath() const {
    const QString name = infoDictionary().value(QStringLiteral("CFBundleExecutable")).toString();
    if (name.isEmpty())
        return {};
    const QString folder = d_->contents == d_->path ? d_->path : d_->contents + QStringLiteral("/MacOS");
    return folder + QLatin1Char('/') + name;
}

QVariantMap Bundle::infoDictionary() const {
    return d_->infoDictionary();
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const {
    return d_->infoDictionary().value(key);
}

QString Bundle::bundleIdentifier() const {
    const QVariant identifier = objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier"));
    return identifier.typeId() == QMetaType::QString ? identifier.toString() : QString();
}

QString Bundle::pathForResource(const QString& name, const QString& type) const {
    if (name.isEmpty())
        return {};
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QString resources = d_->resources();
    for (const QString& candidate : {resources + QLatin1Char('/') + file,
                                     resources + QLatin1Char('/') + Localization + QLatin1Char('/') + file}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

Expected<QVariant> Bundle::propertyListForResource(const QString& name, const QString& type) const {
    const QString path = pathForResource(name, type);
    if (path.isEmpty()) {
        const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
        return Error(PropertyListErrorDomain, FileReadNoSuchFileError,
                     QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because there is no such file.").arg(file));
    }
    return readPropertyListFile(path);
}

Expected<QVariantMap> Bundle::dictionaryForResource(const QString& name) const {
    auto list = propertyListForResource(name);
    if (!list)
        return list.error();
    if (list->typeId() != QMetaType::QVariantMap)
        return Error(PropertyListErrorDomain, PropertyListReadCorruptError,
                     QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."));
    return list->toMap();
}

QString Bundle::localizedString(const QString& key, const QString& value, const QString& table) const {
    if (key.isNull())
        return value.isNull() ? QStringLiteral("") : value;
    const QVariant text = d_->table(table.isEmpty() ? DefaultStringTable : table).value(key);
    if (text.typeId() == QMetaType::QString)
        return text.toString();
    return value.isEmpty() ? key : value;
}

QString Bundle::preferredLocalization() const {
    const QDir resources(resourcePath());
    for (const QString& language : QLocale::system().uiLanguages())
        for (const QString& code : {language, language.section(u'-', 0, 0)})
            if (!code.isEmpty() && resources.exists(code + QStringLiteral(".lproj")))
                return code;
    return QStringLiteral("en");
}

} // namespace platform
