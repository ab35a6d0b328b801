#include "configuration/KelvaneConfigurationManager.h"

#include "configuration/ConfigurationInternals.h"

namespace kelvane {

void KelvaneConfigurationManager::buildPIIIndexList() {
    const QList<PII>& records = ConfigurationInternals::piiSupported(configuration_);
    for (qsizetype i = 0; i < records.size(); ++i)
        piiIndexList_.insert(records.at(i).name, i);
}

} // namespace kelvane
