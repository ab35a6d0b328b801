#pragma once

// The sheet in which the Testing page shows the details of failed services:
// a bold header, then the plain lines, and a Done button that ends it.

#include <QDialog>

class QTextEdit;

namespace tessera {

class PXIssueDetailsWindowController : public QDialog {
public:
    explicit PXIssueDetailsWindowController(QWidget* parentWindow);

    // Set before the sheet begins.
    void setTextViewData(const QString& header, const QString& lines);
    QString plainText() const;
    // Shows the sheet on the parent window (window-modal); returns at once.
    void beginSheet();
    // Ends the sheet with return code 1.
    void dismissSheet();

private:
    QTextEdit* txtView_ = nullptr;
};

} // namespace tessera
