#pragma once

// The device types the application knows by their model codes, from the
// bundle's "DeviceModelTypes" table (type identifier to model codes),
// declared to the platform's type registry.

#include <QString>

namespace tessera {

// Declares the table's types; false when the table is missing or unreadable.
bool declareDeviceModelTypes();

} // namespace tessera
