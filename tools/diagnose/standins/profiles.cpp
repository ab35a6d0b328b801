// The configuration-profile program on this platform: keeps the profiles installed
// for the current user, one property list per profile, in
// "<Preferences>/ConfigurationProfiles".
//
//   profiles show -type configuration -output <path>
//   profiles install -path <file>
//   profiles remove -type configuration -identifier <identifier>
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kUsageStatus = 64;
constexpr int kFailureStatus = 1;

int fail(const QString& message, int status = kFailureStatus) {
    std::fprintf(stderr, "profiles: %s\n", message.toUtf8().constData());
    return status;
}

QString storeFolder() {
    return platform::Paths::preferences() + QStringLiteral("/ConfigurationProfiles");
}

// Identifiers name files of the store, so they must be plain names.
bool isStorableIdentifier(const QString& identifier) {
    return !identifier.isEmpty() && !identifier.startsWith(QLatin1Char('.')) && !identifier.contains(QLatin1Char('/'));
}

QString storedPath(const QString& identifier) {
    return storeFolder() + QLatin1Char('/') + identifier + QStringLiteral(".plist");
}

// The value after `option`, when the arguments hold it.
QString optionValue(const QStringList& arguments, const QString& option) {
    const qsizetype index = arguments.indexOf(option);
    return index >= 0 && index + 1 < arguments.size() ? arguments.at(index + 1) : QString();
}

// The output file is new: a link or file already under the name is left alone.
bool writeNewFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QFile file;
    const bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) && file.write(bytes) == bytes.size();
    file.close();
    return written;
}

int show(const QStringList& arguments) {
    const QString output = optionValue(arguments, QStringLiteral("-output"));
    if (optionValue(arguments, QStringLiteral("-type")) != QLatin1String("configuration") || output.isEmpty())
        return fail(QStringLiteral("usage: profiles show -type configuration -output <path>"), kUsageStatus);
    QVariantList installed;
    const QStringList names = QDir(storeFolder()).entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const auto record = platform::readPropertyListFile(QDir(storeFolder()).filePath(name));
        if (record && platform::isDictionary(*record))
            installed << record->toMap();
    }
    const auto bytes = platform::writePropertyList(QVariantMap{{platform::Paths::userName(), installed}}, platform::PlistFormat::Xml);
    if (!bytes || !writeNewFile(output, *bytes))
        return fail(QStringLiteral("unable to write ") + output);
    return 0;
}

int install(const QStringList& arguments) {
    const QString path = optionValue(arguments, QStringLiteral("-path"));
    if (path.isEmpty())
        return fail(QStringLiteral("usage: profiles install -path <file>"), kUsageStatus);
    const auto profile = platform::readPropertyListFile(path);
    if (!profile || !platform::isDictionary(*profile))
        return fail(QStringLiteral("the file is not a configuration profile: ") + path);
    const QVariantMap payload = profile->toMap();
    const QString identifier = payload.value(QStringLiteral("PayloadIdentifier")).toString();
    if (payload.value(QStringLiteral("PayloadType")).toString() != QLatin1String("Configuration") || !isStorableIdentifier(identifier))
        return fail(QStringLiteral("the file is not a configuration profile: ") + path);
    if (!platform::Paths::createFolder(storeFolder(), true))
        return fail(QStringLiteral("unable to create ") + storeFolder());
    const QVariantMap record{
        {QStringLiteral("ProfileIdentifier"), identifier},
        {QStringLiteral("ProfileDisplayName"), payload.value(QStringLiteral("PayloadDisplayName"), identifier)},
        {QStringLiteral("ProfileInstallDate"), QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))},
        {QStringLiteral("ProfileUUID"), payload.value(QStringLiteral("PayloadUUID"), QString())},
        {QStringLiteral("ProfileItems"), payload.value(QStringLiteral("PayloadContent"), QVariantList())},
    };
    if (!platform::writePropertyListFile(storedPath(identifier), record, platform::PlistFormat::Xml))
        return fail(QStringLiteral("unable to install ") + identifier);
    return 0;
}

int remove(const QStringList& arguments) {
    const QString identifier = optionValue(arguments, QStringLiteral("-identifier"));
    if (optionValue(arguments, QStringLiteral("-type")) != QLatin1String("configuration") || identifier.isEmpty())
        return fail(QStringLiteral("usage: profiles remove -type configuration -identifier <identifier>"), kUsageStatus);
    if (!isStorableIdentifier(identifier) || !QFile::exists(storedPath(identifier)))
        return fail(QStringLiteral("no profile is installed with the identifier ") + identifier);
    if (!QFile::remove(storedPath(identifier)))
        return fail(QStringLiteral("unable to remove ") + identifier);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("show"))
        return show(arguments);
    if (command == QLatin1String("install"))
        return install(arguments);
    if (command == QLatin1String("remove"))
        return remove(arguments);
    return fail(QStringLiteral("usage: profiles show|install|remove ..."), kUsageStatus);
}
