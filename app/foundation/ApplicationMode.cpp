#include "app/foundation/ApplicationMode.h"

#include "app/logging/TSApplicationLine.h"

namespace tessera {

ApplicationMode::ApplicationMode() = default;

ApplicationMode::~ApplicationMode() = default;

int ApplicationMode::applicationState() const {
    return Online;
}

void ApplicationMode::setApplicationState(int) {}

bool ApplicationMode::isStandalone() const {
    return false;
}

void ApplicationMode::setIsStandalone(bool) {}

bool ApplicationMode::isNewQuillet() const {
    return false;
}

void ApplicationMode::setIsNewQuillet(bool) {}

QString ApplicationMode::hostApp() const {
    return QStringLiteral("Bastion");
}

void ApplicationMode::setHostApp(const QString&) {}

QString ApplicationMode::origin() const {
    if (isStandalone())
        return QStringLiteral("STANDALONE");
    const QString host = hostApp();
    QString origin = QStringLiteral("STANDALONE");
    if (host.contains(QStringLiteral("Bastion"), Qt::CaseInsensitive))
        origin = QStringLiteral("BASTION");
    else if (host.contains(QStringLiteral("Lumenor"), Qt::CaseInsensitive))
        origin = QStringLiteral("LUMENOR");
    TS_LOG_INFO_IN("-[TSMainViewController origin]", "Origin :%@", origin);
    return origin;
}

bool ApplicationMode::closeAllAdvisorWindowsAndQuitApp(bool) {
    return false;
}

} // namespace tessera
