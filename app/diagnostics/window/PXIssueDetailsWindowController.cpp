#include "app/diagnostics/window/PXIssueDetailsWindowController.h"

#include "app/foundation/LocalizedText.h"

#include "platform/ui/NamedWidget.h"

#include <QApplication>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tessera {

PXIssueDetailsWindowController::PXIssueDetailsWindowController(QWidget* parentWindow) : QDialog(parentWindow) {
    setObjectName(QStringLiteral("PXIssueDetailsWindowController"));
    setWindowTitle(localizedText(QStringLiteral("LOC_IssueDetailsTitle")));
    setWindowModality(Qt::WindowModal);
    resize(460, 300);
    auto* root = new QVBoxLayout(this);
    txtView_ = platform::ui::namedWidget<QTextEdit>(this, "txtView", root);
    txtView_->setReadOnly(true);
    auto* done = new QPushButton(localizedText(QStringLiteral("LOC_DoneTitle")), this);
    done->setObjectName(QStringLiteral("dismissSheet"));
    root->addWidget(done, 0, Qt::AlignRight);
    connect(done, &QPushButton::clicked, this, [this] { dismissSheet(); });
}

void PXIssueDetailsWindowController::setTextViewData(const QString& header, const QString& lines) {
    txtView_->clear();
    QTextCursor cursor(txtView_->document());
    QTextCharFormat bold;
    QFont font = QApplication::font();
    font.setBold(true);
    bold.setFont(font);
    cursor.insertText(header, bold);
    QTextCharFormat plain;
    plain.setFont(QApplication::font());
    cursor.insertText(lines, plain);
}

QString PXIssueDetailsWindowController::plainText() const {
    return txtView_->toPlainText();
}

void PXIssueDetailsWindowController::beginSheet() {
    open();
}

void PXIssueDetailsWindowController::dismissSheet() {
    done(1);
}

} // namespace tessera
