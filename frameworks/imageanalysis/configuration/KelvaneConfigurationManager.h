#pragma once

// The pipeline's copy of the configuration with an index of its personal-data
// records by name. Immutable once the index is built.

#include "KelvaneConfiguration.h"

#include <QHash>
#include <QString>

namespace kelvane {

class KelvaneConfigurationManager {
public:
    explicit KelvaneConfigurationManager(KelvaneConfiguration configuration)
        : configuration_(std::move(configuration)) {}

    // Each record's name to its position in piiSupported; a later record of
    // the same name wins.
    void buildPIIIndexList();

    const KelvaneConfiguration& configuration() const { return configuration_; }
    const QHash<QString, qsizetype>& piiIndexList() const { return piiIndexList_; }

private:
    KelvaneConfiguration configuration_;
    QHash<QString, qsizetype> piiIndexList_;
};

} // namespace kelvane
