#pragma once

// The framework's own bundle ("com.corvana.Narwhal") and the settings it
// carries: "PasswellSettings.plist" (the single-sign-on realm of each
// environment) and "RecordingService.plist" (the recording service's base URL
// of each environment and the service's single-sign-on identifiers).

#include "NarwhalTypes.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace narwhal {

class FrameworkBundle {
public:
    static inline const QString identifier = QStringLiteral("com.corvana.Narwhal");

    // A property-list resource that holds a dictionary; empty when it is
    // missing or holds something else.
    static QVariantMap dictionaryResource(const QString& name);

    // Tests point the framework at resources of their own; nullopt goes back
    // to the bundle's.
    static void setResourceDirectoryForTesting(std::optional<QString> directory);
};

struct RecordingServiceSettings {
    // The user default that names the service instead of the table.
    static inline const QString BaseURLDefault = QStringLiteral("NarwhalRecordingServiceURL");

    // "https://..." by environment (any value outside 0 to 3 counts as 1), or
    // the one of the user default BaseURLDefault.
    QString baseURL(qint64 environment) const;
    qint64 ssoApplicationId = 0;
    QString ssoServiceId;
    QVariantMap baseURLs;  // "Integration", "Acceptance", "PreProduction", "Production"

    static RecordingServiceSettings load();
};

} // namespace narwhal
