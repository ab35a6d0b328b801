/*
 * Reads a property list from the main bundle and declares each of its entries to the type
 * registry, the key as type identifier and the strings in its value as model codes.
 */
#include "app/views/DeviceModelTypes.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UniformTypes.h"
#include "platform/Value.h"

#include <QStringList>

namespace tessera {

bool declareDeviceModelTypes() {
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("DeviceModelTypes"), QStringLiteral("plist"));
    if (path.isEmpty())
        return false;
    const auto table = platform::readPropertyListFile(path);
    // Both failure returns come before the loop, so a false result means that no type was
    // declared.
    if (!table || !platform::isDictionary(*table))
        return false;
    const QVariantMap types = table->toMap();
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        QStringList codes;
        // Entries that are not strings are skipped one by one; a type left with no codes is still
        // declared, with an empty list.
        for (const QVariant& code : it.value().toList())
            if (platform::isString(code))
                codes.append(code.toString());
        platform::UniformTypes::declareType(it.key(), platform::UniformTypes::DeviceModelCodeTagClass, codes);
    }
    return true;
}

} // namespace tessera
