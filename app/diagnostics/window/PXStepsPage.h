#pragma once

// What the Testing and Logs pages share: a start button, a progress area with
// its stop button, the completed, canceled and canceling labels, three step
// rows, the links of the agent's metadata, and the agent's status messages
// shown on the main queue in the order they came.

#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/diagnostics/window/PXStepRow.h"

#include <QMap>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tessera {

class PXStepsPage : public QWidget {
public:
    struct Outlets {
        const char* startButton;      // "beginTestButton", "collectLogs"
        const char* startTitle;
        const char* stopButton;
        const char* stopTitle;
        const char* completedTitle;
        const char* canceledTitle;    // null: set by the status
        const char* cancelLabel;      // "canceRequest", "cancelRequest"
        std::array<std::pair<const char*, const char*>, 3> rows;  // name prefix, title key
    };
    // Any thread: the status shows on the main queue.
    void displayUIWithStatusData(const QVariantMap& status);

    // Main thread.
    const std::optional<QString>& helpLink() const { return helpLink_; }
    const std::optional<QString>& submitLink() const { return submitLink_; }
    // Whether a metadata reply without a transport error has arrived.
    bool isMetadataReceived() const { return metadataReceived_; }

protected:
    PXStepsPage(const char* objectName, const char* logFunction, const Outlets& outlets);
    // {"status": code}
    static QVariantMap withStatus(int code) { return {{QStringLiteral("status"), code}}; }

    // The status of the agent, on the main thread.
    virtual void showStatus(const QVariantMap& status) = 0;
    // Logs the status on the calling thread and shows it on the main queue.
    static void postStatus(QPointer<PXStepsPage> page, const QVariantMap& status);

    // Asks the agent for the page's metadata: a reply without a transport
    // error sets the flag, and one without the "fail" status the links (the
    // issue link through the filter when there is one).
    using LinkFilter = QString (*)(const QString&);
    void requestMetadata(void (TSPXCommunicationHandler::*request)(TSPXCommunicationHandler::Handler), const char* consoleLine,
                         const char* errorLine, bool logFailMessage, LinkFilter submitFilter);
    void openLink(const std::optional<QString>& link, const char* action) const;

    void showProgress(int percentage);
    void setShown(const QMap<QString, bool>& shown);
    void hideRowIconsAndSpinners(bool emptyLabels);
    static void postCriticalAlert(const QString& message);
    // Shows the start view; the rows stay as they are.
    void clearUI();

    const char* const logFunction_;

private:
    void receiveMetadata(const QVariant& data, const platform::OptionalError& error, const char* errorLine, bool logFailMessage,
                         LinkFilter submitFilter);

protected:
    std::optional<QString> helpLink_;
    std::optional<QString> submitLink_;
    bool metadataReceived_ = false;

    QVBoxLayout* root_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QWidget* progressView_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    QLabel* percentCompletedLabel_ = nullptr;
    QLabel* completedLabel_ = nullptr;
    QLabel* canceledLabel_ = nullptr;
    QLabel* cancelLabel_ = nullptr;
    QWidget* scrollView_ = nullptr;
    std::array<PXStepRow, 3> rows_;
    // Hidden with the start view besides the ones above.
    QList<QWidget*> hiddenAtStart_;
};

} // namespace tessera
