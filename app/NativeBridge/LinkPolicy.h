#pragma once

// Which links that the diagnostics back end or the local diagnostics agent
// hands over may be opened: web links (https, http) and the host
// application's own (its "bastion" scheme, or "Quillet" followed by a lane).
// Any other scheme could start an arbitrary program, so it is refused.

#include <QString>
#include <QUrl>

namespace tessera {

bool isOpenableLink(const QUrl& url);

// Opens the link when it may be opened, else logs the refusal with its scheme
// through the bridge's logger; whether it was opened. Main thread.
bool openLinkIfAllowed(const QUrl& url, const QString& function);

} // namespace tessera
