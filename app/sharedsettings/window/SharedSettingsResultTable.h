#pragma once

// The result screen's table as plain values: the customer's settings grouped
// by category, one header row per category followed by its visible setting
// rows; expanding and collapsing, the keyboard selection, the marks of
// settings that changed since the previous result of the same device, and
// what each row shows. The screen draws what these give.
// Plain values: each belongs to the thread that holds it (the screen's, on
// the main queue).

#include "app/sharedsettings/data/IssueModels.h"
#include "app/sharedsettings/data/SettingItem.h"
#include "app/sharedsettings/engine/SharedSettingsWindowViewModel.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tessera {

// Where a table row stands: its category, whether it is the category's
// header, and the row of the next header. One past the last row gives the
// number of categories as a header; any other row outside the table gives
// category -1.
struct ResultRowPosition {
    qsizetype categoryIndex = -1;
    bool isHeader = false;
    qsizetype nextHeaderRow = -1;
    friend bool operator==(const ResultRowPosition&, const ResultRowPosition&) = default;
};

// The key codes the table answers.
namespace resultkeys {
constexpr int Space = 49;
constexpr int Left = 123;
constexpr int Right = 124;
constexpr int Down = 125;
constexpr int Up = 126;
} // namespace resultkeys

class SharedSettingsResultTable {
public:
    // What a key did: whether it was taken, and what the screen does next.
    struct KeyOutcome {
        bool consumed = false;
        bool selectionMoved = false;                 // select and scroll to selectedRow()
        std::optional<qsizetype> toggledCategory;    // announce and reload
        std::optional<qsizetype> articleRow;         // open the article of this row
    };

    // The groups of one result: its categories in order of first appearance,
    // each with its items in order, every category expanded. The selection
    // stays where it was.
    void show(const QList<SettingItem>& items);

    const QList<GroupedSettingItem>& groups() const { return groups_; }
    // Per category, the number of setting rows shown under its header.
    const QList<qsizetype>& visibleCounts() const { return visibleCounts_; }
    // Headers and visible setting rows.
    qsizetype rowCount() const;
    ResultRowPosition rowPosition(qsizetype row) const;
    // The setting shown at a row; none for a header or a row outside.
    std::optional<SettingItem> settingAt(qsizetype row) const;

    // Collapses an expanded category or expands a collapsed one: whether it is
    // expanded now; none for an index outside the table.
    std::optional<bool> toggleCategory(qsizetype index);

    // The keyboard selection; -1 while nothing is selected.
    qsizetype selectedRow() const { return selectedRow_; }
    void setSelectedRow(qsizetype row) { selectedRow_ = row; }
    // A key pressed while the table (or another view) has the focus.
    KeyOutcome handleKey(int keyCode, bool optionDown, bool tableHasFocus);

private:
    QList<GroupedSettingItem> groups_;
    QList<qsizetype> visibleCounts_;
    qsizetype selectedRow_ = -1;
};

// The items of a result as the table shows them, with the window's lists
// brought up to date. After the advisor asked again, each item is marked new
// when the result before had the same setting with another on/off value
// (settings are matched by key); otherwise nothing is marked and the result
// becomes the baseline.
QList<SettingItem> itemsWithChangedMarks(SharedSettingsWindowValues& values, const QList<SettingItem>& result);

// Whether a setting's help article applies to its present state: its
// "articleStatus" is the state ("ON" for a true value, "OFF" otherwise) or
// "ANY".
bool articleApplies(const SettingItem& item);

// What a header row shows.
struct HeaderRowPresentation {
    QString title;
    bool expanded = false;
    int accessibilityValue = 0;  // 1 expanded, 0 collapsed
    QString symbol;              // "chevron.down" or "chevron.forward"
};
HeaderRowPresentation presentHeaderRow(qsizetype index, const QList<GroupedSettingItem>& groups, const QList<qsizetype>& visibleCounts);

// What a setting row shows. The status text, its colour and the change
// marker's tool tip are none for a value that is not on/off: the row keeps
// what it showed.
struct SettingRowPresentation {
    QString title;
    bool changeMarkerShown = false;
    std::optional<QString> statusText;
    std::optional<QColor> statusColor;
    std::optional<QString> changeMarkerToolTip;
    QString statusAccessibilityLabel;  // empty, and no element, while a screen reader runs
    bool statusIsAccessibilityElement = false;
    bool articleButtonShown = false;
    bool issueIconShown = false;
    QString issueIconAccessibilityLabel;
};
SettingRowPresentation presentSettingRow(const std::optional<SettingItem>& item, const std::optional<IssueHighlightObject>& issue,
                                         bool screenReaderRunning);

// The host application named in the user defaults, without white space.
QString hostApplicationBundleIdentifier();
// A link of the service rewritten to open in the host application: the
// scheme becomes the host's identifier when it names the test host
// ("bastiont" or "bastion t" in any case, white space left out), otherwise
// "bastion".
QUrl rewriteLinkScheme(const QUrl& link, const QString& hostApplicationBundleIdentifier);
// The link to open, or none (with the reason for a log line) when the link is
// not a valid URL whose rewritten scheme is the host application's.
struct OpenableLink {
    std::optional<QUrl> url;
    QString refusal;
};
OpenableLink openableLink(const QString& link, const QString& hostApplicationBundleIdentifier);

} // namespace tessera
