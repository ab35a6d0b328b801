#pragma once

// The cell of one customer session in the sessions summary: a header with
// the customer's computer name, the masked account identifier and a state
// button that closes the session under the mouse; and, in the selected row,
// the system-report control. Segment 0 asks the customer's computer for its
// system report, segment 1 opens the chooser of the report's sections. The
// session writes the report into a ".spx" file of the temporary folder; the
// cell opens it and deletes it when the report is asked for again or the
// session leaves the summary. Main thread.

#include "platform/UserNotificationCenter.h"
#include "platform/WeakPtr.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace platform::ui {
class SegmentedControl;
}

namespace tessera {

class TSScreenSharingSession;
class TSSessionHeaderView;

// The chooser of the report's sections; the remote system-report view
// installs the real one. Until then a chooser offers no section.
class TSSystemInfoChooser {
public:
    // 0 the advisor started a request from the chooser, 1 the report arrived
    // (with the result), 2 the request failed.
    using StateHandler = std::function<void(quint64 state, const std::optional<QVariantMap>& result)>;
    using Factory = std::function<std::shared_ptr<TSSystemInfoChooser>()>;
    static inline const QString NibName = QStringLiteral("TSSystemInfoViewController");

    static std::shared_ptr<TSSystemInfoChooser> instantiate();
    static void setFactory(Factory factory);

    virtual ~TSSystemInfoChooser() = default;
    virtual void setActiveSession(std::shared_ptr<TSScreenSharingSession> /*session*/) {}
    // The checked sections' values joined by blanks.
    virtual QString getSystemReportCall() const { return QString(); }
    virtual void showPopup(QWidget* /*anchor*/, StateHandler /*handler*/) {}
};

class TSSummaryParentCellView : public QWidget {
public:
    // The detailed view's text fields that count in the row height.
    static constexpr int FirstMeasuredTag = 10000;
    static constexpr int LastMeasuredTag = 10009;

    explicit TSSummaryParentCellView(QWidget* parent = nullptr);
    ~TSSummaryParentCellView() override;

    std::shared_ptr<TSScreenSharingSession> currentSession() const { return currentSession_.lock(); }
    void setCurrentSession(const std::shared_ptr<TSScreenSharingSession>& session);

    TSSessionHeaderView* headerView() const { return headerView_; }
    QWidget* detailedView() const { return detailedView_; }
    QToolButton* closeButton() const { return closeButton_; }
    QLabel* headerTitle() const { return headerTitle_; }
    QLabel* headerSubTitle() const { return headerSubTitle_; }
    platform::ui::SegmentedControl* systemReportControl() const { return systemReportControl_; }
    // Opens the session's last report; shown while there is one.
    QPushButton* openReportButton() const { return openReportButton_; }

    std::optional<QDateTime> startTime;
    QString tooltipSystemReportControl;
    bool enableSystemReportButtonOnAdvisorPanel = true;
    // The report that openCustomerSystemReport opens: the last one received.
    QVariantMap systemInfo;
    std::optional<platform::NotificationRequest> notification;
    // The last report result: "filePath", "fileNameString", "notification".
    QVariantMap info;
    bool isRequestInProgress = false;
    bool showProgressIndicator() const { return showProgressIndicator_; }
    void setShowProgressIndicator(bool show);

    // The report control is hidden for a handheld's session.
    void updateSystemReportControl();
    // The control's action for the segment pressed: 1 chooses the
    // report's sections, any other asks for the report.
    void onPreferencesSegmentClick(int segment);
    void onPreferenceClick();
    void getSystemReportActionForCustomerDecision();
    // The request's end (result dictionary, error); main thread.
    void systemReportRequestDidFinish(const QVariant& result, const platform::OptionalError& error);
    // The session's report file; a file at a path.
    void removeFile();
    static void removeFile(const QString& path);
    void openSystemInfo();
    void openCustomerSystemReport();
    void mouseEntered();
    void mouseExited();
    // The height of the expanded row; plus 28 with the flag.
    int calculateHeight(bool withoutSystemReport) const;

    // The control helpers: every segment, or one, deselected.
    static void unselectAllSegments(platform::ui::SegmentedControl* control);
    static void unselectSegment(platform::ui::SegmentedControl* control, int index);

    // How tall a text field needs to be at a width (the field's own layout
    // unless a test sets a measurer).
    using TextMeasurer = std::function<int(const QLabel& field, int width)>;
    static void setTextMeasurerForTesting(TextMeasurer measurer);

    // The report file's removal after an opening (1 s on the main queue,
    // unless a test sets a queue).
    static void setRemovalQueueForTesting(std::function<void(std::function<void()>)> schedule);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString reportPath(const QVariantMap& values) const;
    void refreshReportToolTip();
    void setReportSegmentsEnabled(bool enabled);
    bool sessionViewIsLive() const;
    std::weak_ptr<TSScreenSharingSession> currentSession_;
    TSSessionHeaderView* headerView_;
    QWidget* detailedView_;
    QToolButton* closeButton_;
    QLabel* headerTitle_;
    QLabel* headerSubTitle_;
    platform::ui::SegmentedControl* systemReportControl_;
    QProgressBar* progressIndicator_;
    QPushButton* openReportButton_;
    std::shared_ptr<TSSystemInfoChooser> customerSystemInfoView_;
    bool showProgressIndicator_ = false;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSSummaryParentCellView> weak_{this};
};

// The state and close button's look: its symbol image and tool tip.
void setSymbolImage(QToolButton* button, const QString& symbol);
QString symbolImageName(const QToolButton* button);

} // namespace tessera
