#pragma once

// The Resources and Feedback pages' lists as the agent sends them: the text
// shown for a title, the lane of the host application that started us, and
// the address a chosen article opens.

#include <QString>
#include <QUrl>
#include <QVariantList>

#include <optional>

namespace tessera {

// "Bastion" for no host or the host "Bastion"; otherwise the text after the
// name's first blank, or "Bastion" when the name has none (a name without a
// lane is the host itself).
QString laneFromHostApplication(const std::optional<QString>& hostApplication);

// The Resources page's text for a title: the localized text of the known
// titles (letter case aside), any other title as it comes.
QString resourceTitleText(const QString& title);
// The Feedback page's text for a title: the known titles compared exactly.
QString feedbackTitleText(const QString& title);

// The address a resource row opens: its link unchanged for the first row or
// the "Bastion" lane, else with the scheme "Quillet" followed by the lane.
QUrl resourceLinkToOpen(const QString& link, qsizetype row, const QString& lane);

// An entry of the agent's list, as the pages read it.
struct ArticleEntry {
    QString title;
    QString link;
};
QList<ArticleEntry> articleEntries(const QVariant& articleConfig);

} // namespace tessera
