/*
 * Builds a small window in code, then replaces the builder's title and fills its detail label
 * according to the advisor's access. The constructor runs its steps in a fixed order: window and
 * label first, then the menu, then windowDidLoad(), which writes to both. The choice of texts sits
 * in the static textsFor(), which takes plain values and reads no session, so it can be called
 * without a window.
 */
#include "app/shell/TSIdleWindowAlert.h"

#include "app/foundation/SharedSettingsLocalizations.h"

#include "app/foundation/ApplicationMode.h"
#include "app/foundation/Fonts.h"
#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/shell/MainMenu.h"
#include "app/signin/TSUserSession.h"
#include "platform/Format.h"
#include "platform/Value.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tessera {

namespace {

// The "TSIdleWindow" builder: a small window with a title line and the detail
// text under it.
QWidget* buildIdleWindow(QLabel** detail) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("TSIdleWindow"));
    window->setWindowTitle(localizedText(QStringLiteral("LOC_ApplicationName")));
    // Closing the window only hides it; the destructor deletes it, and the label, its child, goes
    // with it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(20, 20, 20, 20);
    *detail = new QLabel(window);
    (*detail)->setObjectName(QStringLiteral("lblDetailText"));
    (*detail)->setWordWrap(true);
    (*detail)->setFont(Fonts::system());
    (*detail)->setMinimumWidth(360);
    layout->addWidget(*detail);
    return window;
}

} // namespace

TSIdleWindowAlert::TSIdleWindowAlert(const std::shared_ptr<const ApplicationMode>& mode) : mode_(mode) {
    mainQueue_.check("the idle window");
    window_ = buildIdleWindow(&lblDetailText_);
    MainMenu::attachTo(window_);
    windowDidLoad();
}

TSIdleWindowAlert::~TSIdleWindowAlert() {
    mainQueue_.check("the idle window");
    // The QPointer is null if the window was already destroyed elsewhere, and deleting null does
    // nothing.
    delete window_.data();
}

std::optional<TSIdleWindowAlert::Texts> TSIdleWindowAlert::textsFor(bool sharedSettingsAccess, const QVariant& profile,
                                                                    const QString& host) {
    using Holder = SharedSettingsLocalizations;
    if (!platform::isDictionary(profile))
        return std::nullopt;
    const QVariant access = profile.toMap().value(QStringLiteral("tesseraAccess"));
    if (!platform::isString(access))
        return std::nullopt;
    // Without shared settings the value of the access text makes no difference: "NO" gives the
    // same texts as "YES".
    if (!sharedSettingsAccess)
        return Texts{formattedText(Holder::Idle_Window_Detail(), host), Holder::Idle_Window_Title()};
    // The comparison is exact: with shared settings, "YES" gives the texts for both, while "yes"
    // or "NO" gives those for shared settings alone.
    if (access.toString() == QLatin1String("YES"))
        return Texts{formattedText(Holder::Idle_Window_Detail_Both(), host), Holder::Idle_Window_Title_Both()};
    return Texts{formattedText(Holder::Idle_Window_Detail_SharedSettings(), host), Holder::Idle_Window_Title_SharedSettings()};
}

void TSIdleWindowAlert::windowDidLoad() {
    mainQueue_.check("the idle window");
    const bool sharedSettingsAccess = SharedSettingsUserSession::shared()->getSharedSettingsAccess();
    const QVariant profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile"));
    // Started without a host application, the text names none in particular.
    const auto mode = mode_.lock();
    QString host = mode ? mode->hostApp() : QString();
    // An application mode that is gone and one with no host name both end here.
    if (host.isEmpty())
        host = localizedText(QStringLiteral("LOC_Idle_Window_AnyHostApplication"));
    const std::optional<Texts> texts = textsFor(sharedSettingsAccess, profile, host);
    if (!texts)
        return;
    lblDetailText_->setText(texts->detail);
    if (window_)
        window_->setWindowTitle(texts->title);
}

} // namespace tessera
