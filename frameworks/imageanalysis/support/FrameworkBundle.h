#pragma once

// The framework's own bundle, identifier "com.corvana.Kelvane": the bundle
// folder that holds the library, with its resources.

#include <QString>

#include <optional>

namespace kelvane::support {

class FrameworkBundle {
public:
    static inline const QString identifier = QStringLiteral("com.corvana.Kelvane");

    // The path of resource `name` of type `type` ("plist", "mlmodel"), where
    // `name` may hold a subfolder ("Model/x"); nothing when it is not there.
    static std::optional<QString> pathForResource(const QString& name, const QString& type);

    // The resource folder; empty when the bundle cannot be found.
    static QString resourceDirectory();

    // Tests point the framework at a resource folder of their own; nullopt
    // goes back to the installed one.
    static void setResourceDirectoryForTesting(std::optional<QString> directory);
};

} // namespace kelvane::support
