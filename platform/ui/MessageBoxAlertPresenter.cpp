#include "platform/ui/MessageBoxAlertPresenter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace platform::ui {

namespace {

QMessageBox::Icon iconForStyle(AlertStyle style) {
    switch (style) {
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

QMessageBox* makeBox(const Alert& alert, QWidget* parent, AlertPresenter::Completion completion) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(iconForStyle(alert.alertStyle));
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);

    QStringList titles = alert.buttonTitles;
    if (titles.isEmpty())
        titles.append(QStringLiteral("OK"));
    QList<QAbstractButton*> buttons;
    for (const QString& title : titles)
        buttons.append(box->addButton(title, QMessageBox::AcceptRole));
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    box->setEscapeButton(buttons.last());

    // Answered once: by the button pressed, or by the escape button when the
    // box is closed another way.
    auto answered = std::make_shared<bool>(false);
    auto answer = [completion = std::move(completion), answered](int response) {
        if (*answered)
            return;
        *answered = true;
        if (completion)
            completion(response);
    };
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, answer](QAbstractButton* button) {
        const auto index = buttons.indexOf(button);
        answer(AlertFirstButtonReturn + int(index < 0 ? buttons.size() - 1 : index));
    });
    QObject::connect(box, &QDialog::finished, box, [buttons, answer](int) {
        answer(AlertFirstButtonReturn + int(buttons.size() - 1));
    });
    return box;
}

} // namespace

void MessageBoxAlertPresenter::runModal(const Alert& alert, Completion completion) {
    QMessageBox* box = makeBox(alert, nullptr, std::move(completion));
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

void MessageBoxAlertPresenter::beginSheetModal(const Alert& alert, QWidget* window, Completion completion) {
    QMessageBox* box = makeBox(alert, window, std::move(completion));
    if (window) {
        box->open();
    } else {
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }
}

} // namespace platform::ui
