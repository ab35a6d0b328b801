#pragma once

#include "EnvOptions.h"
#include "UnifiedLog.h"

#include <QList>
#include <QString>
#include <QStringList>

// Writes the metadata report: the agent's installation, its launch agents, what
// waits in the environment's upload folder, disk usage and running processes,
// each as a program's output under a header.
class tsdCollectMetadata {
public:
    explicit tsdCollectMetadata(EnvOptions env);

    void collectMetadata(const QString& reportPath) const;

    // The five titled commands, in order.
    QList<QStringList> commands() const;

private:
    EnvOptions env;
    UnifiedLog log;
};
