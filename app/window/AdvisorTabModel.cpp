/*
 * Keeps the window's tabs, which of them is selected, and a matching list of overlay items with
 * the texts shown for each session. Adding a tab selects it and appends its item; removing the
 * selected one takes its item out and moves the selection. Items hold their session weakly and are
 * matched by session, not by position. The overlay has a selection of its own, which is dropped
 * whenever a removal shifts the indices.
 */
#include "app/window/AdvisorTabModel.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/QuarkUtil.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/views/TSSAdvisorViewController.h"
#include "platform/Value.h"

#include <algorithm>

namespace tessera {

AdvisorTabModel::Tab AdvisorTabModel::selectedTab() const {
    // The bound also covers a model without tabs, which gives null.
    return selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

std::shared_ptr<TSScreenSharingSession> AdvisorTabModel::selectedSessionObject() const {
    const Tab tab = selectedTab();
    return tab ? tab->session() : nullptr;
}

AdvisorTabModel::Tab AdvisorTabModel::tabForSession(const ScreenSharingSession* session) const {
    if (!session)
        return nullptr;
    for (const Tab& tab : tabs_)
        if (tab->session().get() == session)
            return tab;
    return nullptr;
}

std::shared_ptr<TSScreenSharingSession> AdvisorTabModel::findSessionWithSessionID(qint64 sessionId) const {
    for (const Tab& tab : tabs_) {
        const auto session = tab->session();
        if (session && platform::integerValue(session->userInfo().value(SessionInfoKey::sessionId)) == sessionId)
            return session;
    }
    return nullptr;
}

AdvisorTabModel::Tab AdvisorTabModel::add(const Tab& tab) {
    const auto session = tab->session();
    for (Tab& existing : tabs_) {
        // A tab for a session already present takes the old one's place and the old one is
        // returned; selection and overlay stay as they are. A tab without a session matches
        // nothing and is appended.
        if (session && existing->session() == session)
            return std::exchange(existing, tab);
    }
    tabs_.push_back(tab);
    selected_ = tabs_.size() - 1;
    overlay_.push_back(overlayItemFor(session));
    return nullptr;
}

AdvisorTabModel::Tab AdvisorTabModel::removeSelected() {
    const Tab tab = selectedTab();
    if (!tab)
        return nullptr;
    const auto session = tab->session();
    std::erase_if(overlay_, [&](const OverlayItem& item) {
        const auto itemSession = item.session.lock();
        // An item whose session is gone, or that had none, locks to null and is removed only along
        // with a tab that has no session.
        return itemSession ? itemSession == session : !session;
    });
    overlaySelection_.reset();
    tabs_.erase(tabs_.begin() + qsizetype(selected_));
    // With tabs A, B and C, removing B at 1 selects A at 0. Removing A leaves the index at 0,
    // which is then B, or no tab if A was the last one.
    if (selected_ != 0)
        --selected_;
    return tab;
}

void AdvisorTabModel::clear() {
    tabs_.clear();
    overlay_.clear();
    overlaySelection_.reset();
    selected_ = NoSelection;
}

AdvisorTabModel::OverlayItem AdvisorTabModel::overlayItemFor(const std::shared_ptr<TSScreenSharingSession>& session) {
    if (!session)
        return {QString(""), QString(""), {}};
    const QVariantMap info = session->userInfo();
    const auto text = [&](const QString& key) {
        const QVariant value = info.value(key);
        return platform::isString(value) ? value.toString() : QStringLiteral("");
    };
    // Masked, as every identifier of the customer the window shows.
    return {QuarkUtil::maskCustomerCorvanaIDWithCustomerID(text(SessionInfoKey::customerCorvanaId)),
            text(QStringLiteral("CustomerDeviceModel")), session};
}

bool AdvisorTabModel::replaceOverlayItem(const std::shared_ptr<TSScreenSharingSession>& session,
                                         const std::shared_ptr<TSScreenSharingRequest>& request) {
    if (!session || !request)
        return false;
    const auto sessions = request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>());
    // The request has to list the session, otherwise the item is left alone.
    if (std::find(sessions.begin(), sessions.end(), session) == sessions.end())
        return false;
    for (OverlayItem& item : overlay_) {
        if (item.session.lock() == session) {
            // Rebuilt in place from the session's current information, so its position and the
            // overlay selection still fit.
            item = overlayItemFor(session);
            return true;
        }
    }
    return false;
}

std::size_t AdvisorTabModel::nextOverlayIndex() const {
    // Goes round: with three items, no selection gives 0, 0 gives 1, and 2 gives 0 again. An empty
    // overlay gives 0 too, which is no valid index then, so a caller has to check for items first.
    if (!overlaySelection_ || *overlaySelection_ + 1 >= overlay_.size())
        return 0;
    return *overlaySelection_ + 1;
}

} // namespace tessera
