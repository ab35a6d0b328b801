#pragma once

// A window's toolbar whose items its delegate names and builds by
// identifier: the advisor cannot customise it, and it is never shown with
// labels only nor in the small size. Each item shows its view over its label;
// an item bound to its view's first control is enabled exactly when that
// control is.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QWidget>

#include <memory>
#include <vector>

namespace tessera {

class TSSToolbarItem {
public:
    explicit TSSToolbarItem(QString identifier) : identifier_(std::move(identifier)) {}

    QString itemIdentifier() const { return identifier_; }
    QString label() const { return label_; }
    void setLabel(const QString& label);
    QString toolTip() const { return toolTip_; }
    void setToolTip(const QString& toolTip) { toolTip_ = toolTip; }
    QWidget* view() const { return view_; }
    void setView(QWidget* view) { view_ = view; }
    // Binds the item's enabled state to the first child of its view when that
    // child is a control (anything but a label).
    void bindEnabledToFirstControl();
    bool isBound() const { return !control_.isNull(); }
    void unbind() { control_ = nullptr; }
    bool isEnabled() const;
    // A bound item turns every control of its view on or off with the first.
    void setEnabled(bool enabled);
    // The item as the toolbar shows it: its view over its label, which greys
    // while none of the view's controls is on.
    QWidget* container() const { return container_; }
    void setContainer(QWidget* container, QLabel* labelView) {
        container_ = container;
        labelView_ = labelView;
    }

private:
    QString identifier_;
    QString label_;
    QString toolTip_;
    QPointer<QWidget> view_;
    QPointer<QWidget> control_;
    QPointer<QWidget> container_;
    QPointer<QLabel> labelView_;
    bool enabled_ = true;
};

using TSSToolbarItemPtr = std::shared_ptr<TSSToolbarItem>;

class TSSToolbar : public QToolBar {
public:
    enum DisplayMode { DisplayModeDefault = 0, DisplayModeIconAndLabel = 1, DisplayModeIconOnly = 2, DisplayModeLabelOnly = 3 };
    enum SizeMode { SizeModeDefault = 0, SizeModeRegular = 1, SizeModeSmall = 2 };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual QStringList toolbarDefaultItemIdentifiers(TSSToolbar& toolbar) = 0;
        virtual QStringList toolbarAllowedItemIdentifiers(TSSToolbar& toolbar) = 0;
        virtual TSSToolbarItemPtr toolbarItemForItemIdentifier(TSSToolbar& toolbar, const QString& identifier,
                                                               bool willBeInserted) = 0;
    };

    explicit TSSToolbar(QString identifier, QWidget* parent = nullptr);
    ~TSSToolbar() override;

    QString identifier() const { return identifier_; }
    void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    Delegate* delegate() const { return delegate_; }

    bool allowsUserCustomization() const { return false; }
    // Asked for, refused.
    void setAllowsUserCustomization(bool) {}
    bool autosavesConfiguration() const { return autosaves_; }
    void setAutosavesConfiguration(bool autosaves) { autosaves_ = autosaves; }
    // Label-only and small are refused; false then.
    bool setDisplayMode(int mode);
    int displayMode() const { return displayMode_; }
    bool setSizeMode(int mode);
    int sizeMode() const { return sizeMode_; }

    // Fills the toolbar with the delegate's default items, once; a toolbar
    // filled before takes back its items' views, which another toolbar
    // showing the same controls may have taken meanwhile.
    void loadItemsIfNeeded();
    const std::vector<TSSToolbarItemPtr>& items() const { return items_; }
    std::vector<TSSToolbarItemPtr> visibleItems() const;
    void insertItemWithItemIdentifier(const QString& identifier, qsizetype index);
    void removeItemAtIndex(qsizetype index);
    QString centeredItemIdentifier() const { return centered_; }
    void setCenteredItemIdentifier(const QString& identifier) { centered_ = identifier; }

    // The controls Tab reaches, in the order the items stand: the advisor's
    // keyboard goes along them and round (the order the widgets were made in
    // differs, items being inserted and views taken back).
    QList<QWidget*> keyboardControls() const;
    // Moves the keyboard from `from` to the next control (the previous one
    // backwards), round from the last to the first; false when the toolbar
    // has none or `from` is none of its controls.
    bool moveKeyboard(const QWidget* from, bool forward) const;

    // Hides or shows an item's view, also while the item is out of the
    // toolbar: an item inserted again keeps it so.
    static void setViewHidden(QWidget* view, bool hidden);
    static bool isViewHidden(const QWidget* view);

    // The platform's flexible space.
    static inline const QString FlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    TSSToolbarItemPtr makeItem(const QString& identifier);
    void showItem(const TSSToolbarItemPtr& item, qsizetype index);

    QString identifier_;
    Delegate* delegate_ = nullptr;
    bool loaded_ = false;
    bool autosaves_ = false;
    int displayMode_ = DisplayModeDefault;
    int sizeMode_ = SizeModeDefault;
    std::vector<TSSToolbarItemPtr> items_;
    std::vector<QAction*> actions_;
    QString centered_;
};

} // namespace tessera
