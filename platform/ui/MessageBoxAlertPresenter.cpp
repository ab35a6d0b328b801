#include "platform/ui/MessageBoxAlertPresenter.h"

#include "platform/ui/UrlOpener.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace platform::ui {

namespace {

// An alert that offers a choice asks a question, and shows it as the
// desktop does; one with a single answer tells what its style says.
QMessageBox::Icon iconFor(const Alert& alert) {
    if (alert.buttonTitles.size() > 1 && alert.alertStyle != AlertStyle::Informational)
        return QMessageBox::Question;
    switch (alert.alertStyle) {
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// The answer of a box, kept on the box for endSheet.
class BoxAnswer : public QObject {
public:
    BoxAnswer(QObject* box, std::function<void(int)> answer) : QObject(box), answer(std::move(answer)) {
        setObjectName(QStringLiteral("alertAnswer"));
    }
    std::function<void(int)> answer;
};

QMessageBox* makeBox(const Alert& alert, QWidget* parent, AlertPresenter::Completion completion) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A window of the desktop says whose it is: the application's name.
    box->setWindowTitle(QGuiApplication::applicationDisplayName());
    box->setIcon(iconFor(alert));
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    if (alert.accessoryText) {
        auto* accessory = new QLabel(alert.accessoryText->toHtml(box->palette().color(QPalette::Link).name()), box);
        accessory->setObjectName(QStringLiteral("alertAccessory"));
        accessory->setTextFormat(Qt::RichText);
        accessory->setWordWrap(true);
        accessory->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        QObject::connect(accessory, &QLabel::linkActivated, accessory,
                         [](const QString& link) { UrlOpener::open(QUrl(link)); });
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    }

    QStringList titles = alert.buttonTitles;
    if (titles.isEmpty())
        titles.append(QStringLiteral("OK"));
    // The first button accepts, the last (of two or more) turns the alert
    // down: their roles let the desktop put them in its order. The default is
    // the first unless the alert names another.
    QList<QAbstractButton*> buttons;
    for (qsizetype index = 0; index < titles.size(); ++index) {
        const QMessageBox::ButtonRole role = index == 0                      ? QMessageBox::AcceptRole
                                             : index == titles.size() - 1 ? QMessageBox::RejectRole
                                                                          : QMessageBox::ActionRole;
        buttons.append(box->addButton(titles.at(index), role));
    }
    const qsizetype chosen = alert.defaultButton >= 0 && alert.defaultButton < buttons.size() ? alert.defaultButton : 0;
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.at(chosen)));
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
    new BoxAnswer(box, answer);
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

void MessageBoxAlertPresenter::endSheet(QWidget* window, int response) {
    if (!window)
        return;
    for (QMessageBox* box : window->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!box->isVisible())
            continue;
        if (auto* answer = box->findChild<BoxAnswer*>(QStringLiteral("alertAnswer"), Qt::FindDirectChildrenOnly))
            answer->answer(response);
        box->close();
    }
}

void MessageBoxAlertPresenter::setInformativeText(QWidget* window, const QString& text) {
    if (!window)
        return;
    for (QMessageBox* box : window->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly))
        if (box->isVisible())
            box->setInformativeText(text);
}

namespace {

QMessageBox* openSheet(QWidget* window) {
    if (!window)
        return nullptr;
    for (QMessageBox* box : window->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly))
        if (box->isVisible())
            return box;
    return nullptr;
}

} // namespace

bool MessageBoxAlertPresenter::isShowingSheet(QWidget* window) const {
    return openSheet(window) != nullptr;
}

void MessageBoxAlertPresenter::whenSheetsEnd(QWidget* window, std::function<void()> work) {
    QMessageBox* box = openSheet(window);
    if (!box) {
        work();
        return;
    }
    // Sheets close themselves and are deleted; the work follows once the
    // window is still there.
    QObject::connect(box, &QObject::destroyed, window, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

} // namespace platform::ui
