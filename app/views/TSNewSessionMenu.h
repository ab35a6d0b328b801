#pragma once

// The add-device menu of the sessions summary: one item per kind of customer
// device (a Mac, an iOS device and, when the advisor's account allows it, a
// visionOS headset). Each opening asks the delegate which items are enabled
// and which hidden; the chosen item goes to the delegate. Main thread.

#include <QIcon>
#include <QMenu>

namespace tessera {

// What the menu asks; an operation the delegate does not take answers as no
// delegate would: disabled, shown, nothing done.
class TSNewSessionMenuDelegate {
public:
    virtual ~TSNewSessionMenuDelegate() = default;
    virtual bool isMenuItemEnabled(QAction* /*item*/) { return false; }
    virtual bool isMenuItemHidden(QAction* /*item*/) { return false; }
    virtual void didClickMenuItem(QAction* /*item*/) {}
};

class TSNewSessionMenu : public QMenu {
public:
    static constexpr int MacTag = 10;
    static constexpr int iOSTag = 11;
    static constexpr int visionOSTag = 12;

    // The items; the headset's only when the advisor's "visionOSEnabled" is true.
    explicit TSNewSessionMenu(const QString& title, QWidget* parent = nullptr);

    TSNewSessionMenuDelegate* sessionMenuDelegate() const { return delegate_; }
    void setSessionMenuDelegate(TSNewSessionMenuDelegate* delegate) { delegate_ = delegate; }
    QAction* macOSMenuItem() const { return mac_; }
    QAction* iOSMenuItem() const { return iOS_; }
    QAction* visionOSMenuItem() const { return visionOS_; }
    QIcon image() const { return image_; }
    // A non-null image adds an item with it at the top (the button's face).
    void setImage(const QIcon& image);

    void menuWillOpen();
    void deviceChosen(QAction* item);

private:
    QAction* makeItem(const char* titleKey, int tag);
    TSNewSessionMenuDelegate* delegate_ = nullptr;
    QAction* mac_;
    QAction* iOS_;
    QAction* visionOS_;
    QIcon image_;
};

} // namespace tessera
