/*
 * Turns a flat list of settings into numbered table rows and maps row numbers back to categories
 * and settings. show() fills groups_ and visibleCounts_, which must keep the same length and
 * order, since the row arithmetic reads them side by side. A collapsed category keeps its items
 * and has a visible count of 0. The free functions work out what each row displays, which settings
 * changed between two results, and which links may be opened.
 */
#include "app/sharedsettings/window/SharedSettingsResultTable.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/StringExtension.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <numeric>

namespace tessera {
namespace {

const QColor StatusOnColor(0, 125, 27);
const QColor StatusOffColor(136, 136, 136);

// A group without a list counts as an empty one.
qsizetype itemCount(const GroupedSettingItem& group) {
    return group.value ? group.value->size() : 0;
}

// The stored type has to be bool: a number 1 or a string "true" would convert, but is not treated
// as an on/off value.
bool isBoolean(const QVariant& value) {
    return value.typeId() == QMetaType::Bool;
}

QString textEntry(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

// --- the table -----------------------------------------------------------------

void SharedSettingsResultTable::show(const QList<SettingItem>& items) {
    groups_.clear();
    QHash<QString, qsizetype> indexOfCategory;
    for (const SettingItem& item : items) {
        auto found = indexOfCategory.constFind(item.category);
        if (found == indexOfCategory.constEnd()) {
            // The group's index is the size before the append below, so the insert must come
            // first. Categories A, B, A give A index 0 and B index 1, and the third item joins A.
            found = indexOfCategory.insert(item.category, groups_.size());
            groups_.append(GroupedSettingItem{item.category, QList<SettingItem>{}});
        }
        groups_[*found].value->append(item);
    }
    // Counted only once all items are in their groups; every category starts fully visible.
    visibleCounts_.clear();
    for (const auto& group : groups_)
        visibleCounts_.append(itemCount(group));
}

qsizetype SharedSettingsResultTable::rowCount() const {
    return groups_.size() + std::accumulate(visibleCounts_.cbegin(), visibleCounts_.cend(), qsizetype(0));
}

ResultRowPosition SharedSettingsResultTable::rowPosition(qsizetype row) const {
    if (groups_.isEmpty() || row < 0)
        return {};
    // Walks from header to header. With visible counts 2, 0 and 3 the headers are at rows 0, 3 and
    // 4. Row 5 passes the first two categories and gives category 2, not a header, next header 8.
    qsizetype header = 0;
    for (qsizetype index = 0; index < groups_.size(); ++index) {
        const qsizetype next = header + 1 + visibleCounts_[index];
        if (row < next)
            return {index, row == header, next};
        header = next;
    }
    // The loop has left header equal to rowCount(), so this is the position just past the last
    // row; in the example, row 8 gives category 3.
    if (row == header)
        return {groups_.size(), true, header};
    return {};
}

std::optional<SettingItem> SharedSettingsResultTable::settingAt(qsizetype row) const {
    const ResultRowPosition position = rowPosition(row);
    // The position past the end also counts as a header, so it gives no setting.
    if (position.isHeader || position.categoryIndex < 0 || position.categoryIndex >= groups_.size())
        return std::nullopt;
    const auto& items = groups_[position.categoryIndex].value;
    // Works back to the category's own header: in the example above 8 - 1 - 3 = 4, so row 5 is
    // item 5 - 4 - 1 = 0.
    const qsizetype header = position.nextHeaderRow - 1 - visibleCounts_[position.categoryIndex];
    const qsizetype index = row - header - 1;
    if (!items || index < 0 || index >= items->size())
        return std::nullopt;
    return items->at(index);
}

std::optional<bool> SharedSettingsResultTable::toggleCategory(qsizetype index) {
    if (index < 0 || index >= visibleCounts_.size())
        return std::nullopt;
    // show() gives every group at least one item, so a count of 0 can only mean collapsed.
    if (visibleCounts_[index] != 0) {
        visibleCounts_[index] = 0;
        return false;
    }
    visibleCounts_[index] = itemCount(groups_[index]);
    return true;
}

SharedSettingsResultTable::KeyOutcome SharedSettingsResultTable::handleKey(int keyCode, bool optionDown, bool tableHasFocus) {
    KeyOutcome outcome;
    // This is -1 for an empty table.
    const qsizetype last = rowCount() - 1;
    switch (keyCode) {
    case resultkeys::Down:
    case resultkeys::Up:
        // Without the focus the key is reported as not consumed and changes nothing.
        if (!tableHasFocus)
            return outcome;
        outcome.consumed = true;
        if (last < 0)
            return outcome;
        // Option only wraps at the ends: Option-Down on the last row goes to row 0 and elsewhere
        // stays put. Plain Down stops at the last row, and from -1 it selects row 0.
        if (keyCode == resultkeys::Down) {
            if (optionDown && selectedRow_ == last)
                selectedRow_ = 0;
            else if (!optionDown && selectedRow_ < last)
                ++selectedRow_;
        } else {
            if (optionDown && selectedRow_ == 0)
                selectedRow_ = last;
            else if (!optionDown && selectedRow_ > 0)
                --selectedRow_;
        }
        // Set even when the row did not change, for instance on a plain Down at the last row.
        outcome.selectionMoved = true;
        return outcome;
    case resultkeys::Left:
    case resultkeys::Right: {
        if (!tableHasFocus)
            return outcome;
        outcome.consumed = true;
        const ResultRowPosition position = rowPosition(selectedRow_);
        // Left and Right both toggle, whatever the present state. The bounds are tested because
        // the position past the end is a header too. The last condition asks whether
        // toggleCategory returned a value, not which one, so a collapse is reported as well.
        if (position.isHeader && position.categoryIndex >= 0 && position.categoryIndex < groups_.size() &&
            toggleCategory(position.categoryIndex))
            outcome.toggledCategory = position.categoryIndex;
        return outcome;
    }
    case resultkeys::Space:
        if (!tableHasFocus)
            return outcome;
        outcome.consumed = true;
        // The selection may be -1 or a header row; settingAt gives none for both.
        outcome.articleRow = selectedRow_;
        return outcome;
    default:
        return outcome;
    }
}

// --- changed settings ----------------------------------------------------------------

QList<SettingItem> itemsWithChangedMarks(SharedSettingsWindowValues& values, const QList<SettingItem>& result) {
    if (!values.isResendRequested) {
        values.previousSettingItems = result;
        values.currentSettingItems = result;
        return result;
    }
    // The last result must move to previous before the current list is replaced at the end, or the
    // comparison would be against the new result itself.
    values.previousSettingItems = values.currentSettingItems;
    QHash<QString, QVariant> previousValues;
    // If a key occurs twice, the later item's value is the one compared.
    for (const SettingItem& item : values.previousSettingItems)
        previousValues.insert(item.key, item.value);
    QList<SettingItem> marked = result;
    for (SettingItem& item : marked) {
        const auto before = previousValues.constFind(item.key);
        // True before and false now gives a mark. A key not seen before, an equal value, or a
        // value that is not on/off on either side gives none, and a mark already on the item is
        // cleared.
        item.newValue = before != previousValues.constEnd() && isBoolean(*before) && isBoolean(item.value) &&
                        before->toBool() != item.value.toBool();
    }
    values.currentSettingItems = marked;
    return marked;
}

// --- rows ------------------------------------------------------------------------------

bool articleApplies(const SettingItem& item) {
    const QString status = textEntry(item.articleUrlDictionary, QStringLiteral("articleStatus"));
    // A value that is not on/off counts as "OFF". The comparison is case-sensitive, and a missing
    // status matches nothing.
    const QString state = isBoolean(item.value) && item.value.toBool() ? QStringLiteral("ON") : QStringLiteral("OFF");
    return status == state || status == QLatin1String("ANY");
}

HeaderRowPresentation presentHeaderRow(qsizetype index, const QList<GroupedSettingItem>& groups, const QList<qsizetype>& visibleCounts) {
    HeaderRowPresentation header;
    // The index is checked against each list separately; outside both, the header has no title and
    // shows as collapsed.
    if (index >= 0 && index < groups.size())
        header.title = groups[index].category;
    header.expanded = index >= 0 && index < visibleCounts.size() && visibleCounts[index] != 0;
    header.accessibilityValue = header.expanded ? 1 : 0;
    header.symbol = header.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.forward");
    return header;
}

SettingRowPresentation presentSettingRow(const std::optional<SettingItem>& item, const std::optional<IssueHighlightObject>& issue,
                                         bool screenReaderRunning) {
    SettingRowPresentation row;
    row.title = item ? localizedText(item->key) : QString();
    row.changeMarkerShown = item && item->newValue;
    if (item && isBoolean(item->value)) {
        const bool on = item->value.toBool();
        row.statusText = on ? SharedSettingsLocalizations::SharedSettingsOn() : SharedSettingsLocalizations::SharedSettingsOff();
        row.statusColor = on ? StatusOnColor : StatusOffColor;
        // The tool tip names the change that led to the present state, so a setting that is on now
        // went from off to on. It is filled in whether or not the marker is shown.
        row.changeMarkerToolTip = on ? SharedSettingsLocalizations::SSTVisualiserForUpdateSettingsOffToOn()
                                     : SharedSettingsLocalizations::SSTVisualiserForUpdateSettingsOnToOff();
    }
    if (!screenReaderRunning) {
        // Without an on/off value the label ends after the comma.
        row.statusAccessibilityLabel = QStringLiteral("Status for ") + row.title + QStringLiteral(", ") + row.statusText.value_or(QString());
        row.statusIsAccessibilityElement = true;
    }
    row.articleButtonShown = item && articleApplies(*item);
    if (item && issue && issue->highlightSettingsKey) {
        for (const HighlightSettingObject& highlight : *issue->highlightSettingsKey) {
            if (highlight.keyAttributeName == item->key) {
                row.issueIconShown = true;
                break;
            }
        }
        // An issue without a name is announced by the setting's title.
        if (row.issueIconShown)
            row.issueIconAccessibilityLabel = issue->issueName.value_or(row.title);
    }
    return row;
}

// --- links -----------------------------------------------------------------------------

QString hostApplicationBundleIdentifier() {
    return removeWhitespaceAndNewlineCharacterSet(
        platform::UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("HOST_APPLICATION")));
}

QUrl rewriteLinkScheme(const QUrl& link, const QString& hostApplicationBundleIdentifier) {
    const QString host = removeWhitespaceAndNewlineCharacterSet(hostApplicationBundleIdentifier);
    const QString lowered = host.toLower();
    QUrl rewritten = link;
    // The test uses the lowered name, so "BastionT" matches and is itself used as the scheme; an
    // empty or other host gives "bastion".
    rewritten.setScheme(lowered.contains(QLatin1String("bastiont")) || lowered.contains(QLatin1String("bastion t"))
                            ? host
                            : QStringLiteral("bastion"));
    // A host name that cannot be a scheme makes the URL invalid, and the link is then returned
    // unchanged.
    return rewritten.isValid() ? rewritten : link;
}

OpenableLink openableLink(const QString& link, const QString& hostApplicationBundleIdentifier) {
    const QString host = removeWhitespaceAndNewlineCharacterSet(hostApplicationBundleIdentifier);
    // Strict mode rejects malformed input that the default mode would try to correct.
    const QUrl url(link, QUrl::StrictMode);
    if (link.isEmpty() || !url.isValid())
        return {std::nullopt, QStringLiteral("not a URL")};
    const QUrl rewritten = rewriteLinkScheme(url, hostApplicationBundleIdentifier);
    const QString scheme = rewritten.scheme();
    // Needed because rewriteLinkScheme may hand back the original link, whose https scheme, say,
    // must be refused. Case is ignored because QUrl keeps schemes in lower case while the host
    // name keeps its own, and an empty host never counts as a match.
    const bool hostScheme = scheme.compare(QLatin1String("bastion"), Qt::CaseInsensitive) == 0 ||
                            (!host.isEmpty() && scheme.compare(host, Qt::CaseInsensitive) == 0);
    if (!rewritten.isValid() || !hostScheme)
        return {std::nullopt, QStringLiteral("not a link of the host application")};
    return {rewritten, QString()};
}

} // namespace tessera
