#pragma once

#include "platform/Error.h"

#include <QString>

// In place of the platform's private system-diagnostics library: runs a complete
// system diagnostic and gives back the path of the archive it wrote. Here it
// collects the journal excerpt, the kernel messages and snapshots of the system
// (the commands of the tool's settings) into
// "<shared temporary folder>/sysdiagnose_<time stamp>.zip".
class SystemDiagnostic {
public:
    static platform::Expected<QString> collect();
};
