/*
 * Builds and shows a small window whose label says which access is restricted.
 * initWithWindowNibName() takes the controller from a mutex-guarded factory or makes a plain one,
 * and window() then builds the widgets on the first call and keeps them. showWindow(),
 * makeKeyAndOrderFront() and labelTitle() go through window(), while close() acts only on a window
 * that was already built.
 */
#include "app/views/TSRestrictedAccessWindowController.h"

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/views/TSRestrictedAccess.h"
#include "platform/Mutex.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <mutex>
#include <utility>

namespace tessera {

namespace {

platform::Mutex factoryMutex;
TSRestrictedAccessWindowController::Factory installedFactory TESSERA_GUARDED_BY(factoryMutex);

} // namespace

std::shared_ptr<TSRestrictedAccessWindowController>
TSRestrictedAccessWindowController::initWithWindowNibName(const QString& windowNibName) {
    // The factory is copied under the lock and called after its release, so a factory that itself
    // calls setFactory() or this method does not meet a lock its own thread holds.
    Factory factory;
    {
        platform::MutexLock lock(factoryMutex);
        factory = installedFactory;
    }
    if (factory)
        return factory(windowNibName);
    return std::make_shared<TSRestrictedAccessWindowController>(windowNibName);
}

void TSRestrictedAccessWindowController::setFactory(Factory factory) {
    platform::MutexLock lock(factoryMutex);
    installedFactory = std::move(factory);
}

TSRestrictedAccessWindowController::TSRestrictedAccessWindowController(QString windowNibName)
    : windowNibName_(std::move(windowNibName)) {}

TSRestrictedAccessWindowController::~TSRestrictedAccessWindowController() = default;

void TSRestrictedAccessWindowController::showWindow() {
    window()->show();
}

void TSRestrictedAccessWindowController::makeKeyAndOrderFront() {
    QWidget* shown = window();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void TSRestrictedAccessWindowController::close() {
    // Closing never builds the window. The widget is kept, so a later showWindow() shows the same
    // label text.
    if (window_)
        window_->close();
}

QWidget* TSRestrictedAccessWindowController::window() {
    if (!window_) {
        window_ = std::make_unique<QWidget>();
        window_->setObjectName(windowNibName_);
        window_->setWindowTitle(localizedText(QStringLiteral("LOC_ApplicationName")));
        // The window owns the label as its Qt child; labelTitle_ stays valid as long as window_
        // does.
        labelTitle_ = new QLabel(localizedText(QStringLiteral("LOC_RestrictedAccessToTessera")), window_.get());
        labelTitle_->setWordWrap(true);
        labelTitle_->setAlignment(Qt::AlignCenter);
        (new QVBoxLayout(window_.get()))->addWidget(labelTitle_);
        window_->resize(420, 140);
        // Must follow the creation of the label, which windowDidLoad() writes to.
        windowDidLoad();
    }
    return window_.get();
}

QLabel* TSRestrictedAccessWindowController::labelTitle() {
    window();
    return labelTitle_;
}

QString TSRestrictedAccessWindowController::restrictionTextKey(bool screenSharingRestricted, bool sharedSettingsRestricted) {
    // The double restriction is tested first; otherwise (true, true) would stop at the screen
    // sharing key.
    if (screenSharingRestricted && sharedSettingsRestricted)
        return QStringLiteral("LOC_RectrictedAccessForScreenSharingAndSharedSettings");
    if (screenSharingRestricted)
        return QStringLiteral("LOC_RectrictedAccessForScreenSharing");
    if (sharedSettingsRestricted)
        return QStringLiteral("LOC_RectrictedAccessForSharedSettings");
    return QString();
}

void TSRestrictedAccessWindowController::windowDidLoad() {
    const QString key = restrictionTextKey(TSRestrictedAccess::sharedRestrictedAccess().isUserRestricted(),
                                           SharedSettingsUserSession::shared()->getSharedSettingsRestrictedAccessFlag());
    if (!key.isEmpty())
        labelTitle_->setText(localizedText(key));
}

} // namespace tessera
