#pragma once

#include <QString>

#include <optional>

// The environment a run of the tool works for. Its texts are the values the
// command line accepts, compared exactly (case matters).
enum class EnvOptions { PROD, UAT, IT, KLX, BRISANE };

QString envText(EnvOptions env);
std::optional<EnvOptions> envFromText(const QString& text);

// The application's log folder of the environment, "~"-relative
// ("~/Library/Logs/Tessera", "~/Library/Logs/TesseraUAT", ...).
QString envLogFolderTemplate(EnvOptions env);
// The folder in which recordings wait for upload, "~"-relative
// ("~/Library/Application Support/Tessera/Metadata", ...).
QString envUploadFolderTemplate(EnvOptions env);
