#include "app/foundation/SignedInAdvisor.h"

#include "platform/Value.h"

namespace tessera {

SignedInAdvisor::SignedInAdvisor() = default;

SignedInAdvisor::~SignedInAdvisor() = default;

QVariantMap SignedInAdvisor::info() const {
    return {};
}

void SignedInAdvisor::setInfoValue(const QString&, const QVariant&) {}

bool SignedInAdvisor::isSessionValid() const {
    return false;
}

qint32 SignedInAdvisor::autoRegistrationState() const {
    return 0;
}

void SignedInAdvisor::setAutoRegistrationState(qint32) {}

QString SignedInAdvisor::infoText(const QString& key, const QString& fallback) const {
    const QVariant value = info().value(key);
    return platform::isString(value) ? value.toString() : fallback;
}

QString SignedInAdvisor::businessUnit() const {
    return infoText(QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW"));
}

QString SignedInAdvisor::providerName() const {
    return infoText(QStringLiteral("advisorProviderDesc"), QStringLiteral("Unknown"));
}

QString SignedInAdvisor::siteName() const {
    return infoText(QStringLiteral("advisorSiteName"), QStringLiteral("Unknown"));
}

QString SignedInAdvisor::jobRole() const {
    return infoText(QStringLiteral("advisorRoleDesc"), QStringLiteral("Unknown"));
}

bool SignedInAdvisor::isRetailUnit() const {
    return info().value(QStringLiteral("advisorBusinessUnit")) == QStringLiteral("KTRS");
}

} // namespace tessera
