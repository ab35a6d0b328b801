#pragma once

// The two screens that say a diagnostics request cannot run: not eligible
// (the suite or communication type is not configured; on a Mac with a link to
// a help article) and not provisioned (the advisor has no diagnostics
// access). Each fills its page when it is shown and again whenever the
// appearance changes.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "app/NativeBridge/base/NBRequest.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace tessera {

class NBWindow;

class NotEligibleViewController : public QWidget {
public:
    NotEligibleViewController();
    ~NotEligibleViewController() override;

    NBWindow* parentWindow() const { return parentWindow_; }
    void setParentWindow(NBWindow* window) { parentWindow_ = window; }
    const NBRequestPtr& request() const { return request_; }
    void setRequest(NBRequestPtr request) { request_ = std::move(request); }

    void initializeUI();
    // The format filled with the link text, the link text linked to `link`
    // when the link parses and the text occurs; shown in the label.
    static void setLinkedInfoText(const QString& format, const QString& linkText, const QString& link, QLabel* label);
    void onButtonCloseWindow();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    void scheduleFill();

    QPointer<NBWindow> parentWindow_;
    NBRequestPtr request_;
    QPushButton* closeWindowButton_ = nullptr;
    QFrame* diagnosticsInfoView_ = nullptr;
    QLabel* diagnosticsInfoTitle_ = nullptr;
    QLabel* diagnosticsInfoLabel_ = nullptr;
    QLabel* testSuiteNameTitle_ = nullptr;
    QLabel* testSuiteNameLabel_ = nullptr;
    QLabel* testSuiteStatusTitle_ = nullptr;
    QLabel* testSuiteStatusLabel_ = nullptr;
    bool fillScheduled_ = false;
};

class NotProvisionedViewController : public QWidget {
public:
    NotProvisionedViewController();

    void initializeUI();

protected:
    void changeEvent(QEvent* event) override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QLabel* notProvisionedLabel_ = nullptr;
    QLabel* contactManagerLabel_ = nullptr;
};

} // namespace tessera
