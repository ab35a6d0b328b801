#include "EnvOptions.h"

#include <array>

namespace {

struct EnvEntry {
    EnvOptions env;
    const char* text;
};

constexpr std::array<EnvEntry, 5> kEnvs{{
    {EnvOptions::PROD, "PROD"},
    {EnvOptions::UAT, "UAT"},
    {EnvOptions::IT, "IT"},
    {EnvOptions::KLX, "KLX"},
    {EnvOptions::BRISANE, "BRISANE"},
}};

// The production build carries no suffix in its folder names.
QString folderSuffix(EnvOptions env) {
    return env == EnvOptions::PROD ? QString() : envText(env);
}

} // namespace

QString envText(EnvOptions env) {
    for (const auto& entry : kEnvs) {
        if (entry.env == env)
            return QString::fromLatin1(entry.text);
    }
    return QStringLiteral("PROD");
}

std::optional<EnvOptions> envFromText(const QString& text) {
    for (const auto& entry : kEnvs) {
        if (text == QLatin1String(entry.text))
            return entry.env;
    }
    return std::nullopt;
}

QString envLogFolderTemplate(EnvOptions env) {
    return QStringLiteral("~/Library/Logs/Tessera") + folderSuffix(env);
}

QString envUploadFolderTemplate(EnvOptions env) {
    return QStringLiteral("~/Library/Application Support/Tessera") + folderSuffix(env) + QStringLiteral("/Metadata");
}
