#include "platform/ui/MessageBoxAlertPresenter.h"

#include "platform/ui/UrlOpener.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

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

// A message box with the alert's accessory text in its text column: in the
// message's place when there is none, else under the message and the
// informative text, above the buttons; as wide as a line that reads. The box
// builds its layout anew when its informative text or its style change: the
// accessory goes back to its place each time.
class AlertBox : public QMessageBox {
public:
    AlertBox(const Alert& alert, QWidget* parent) : QMessageBox(parent) {
        setAttribute(Qt::WA_DeleteOnClose);
        // A window of the desktop says whose it is: the application's name.
        setWindowTitle(QGuiApplication::applicationDisplayName());
        setIcon(iconFor(alert));
        setText(alert.messageText);
        setInformativeText(alert.informativeText);
        if (!alert.accessoryText)
            return;
        // The text's sizes are written for the regular size of 13: in the
        // box it reads at the size of the box's other texts.
        constexpr double RegularSize = 13;
        const double regular = font().pointSizeF();
        for (AttributedRun run : alert.accessoryText->runs()) {
            if (regular > 0)
                run.attributes.fontSize *= regular / RegularSize;
            accessoryText_.append(AttributedString(run.text, run.attributes));
        }
        accessory_ = new QLabel(accessoryText_.toHtml(palette().color(QPalette::Link).name()), this);
        accessory_->setObjectName(QStringLiteral("alertAccessory"));
        accessory_->setTextFormat(Qt::RichText);
        accessory_->setWordWrap(true);
        accessory_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // Its last line stands clear of the buttons.
        accessory_->setContentsMargins(0, 0, 0, accessory_->fontMetrics().height() / 2);
        accessory_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        QObject::connect(accessory_, &QLabel::linkActivated, accessory_, [](const QString& link) { UrlOpener::open(QUrl(link)); });
        // A wrapped label asks only for its longest word, and the box would
        // be one word wide: it takes its text's width, up to some sixty
        // characters, and wraps beyond.
        QTextDocument measure;
        measure.setDefaultFont(accessory_->font());
        measure.setDocumentMargin(0);
        measure.setHtml(accessory_->text());
        const int natural = int(std::ceil(measure.idealWidth()));
        accessory_->setMinimumWidth(std::min(natural + 2, accessory_->fontMetrics().averageCharWidth() * 60));
        placeAccessory();
    }

    // The informative text changed (a count-down): the new layout gets the accessory too.
    void changeInformativeText(const QString& text) {
        setInformativeText(text);
        placeAccessory();
    }

protected:
    void changeEvent(QEvent* event) override {
        QMessageBox::changeEvent(event);
        if (event->type() == QEvent::StyleChange)
            placeAccessory();
        // The link in the colour of the palette the box now has.
        if (event->type() == QEvent::PaletteChange && accessory_)
            accessory_->setText(accessoryText_.toHtml(palette().color(QPalette::Link).name()));
    }

private:
    struct Cell {
        int row = 0, column = 0, rows = 0, columns = 0;
    };
    static Cell cellOf(QGridLayout& grid, int index) {
        Cell cell;
        grid.getItemPosition(index, &cell.row, &cell.column, &cell.rows, &cell.columns);
        return cell;
    }

    // The first row under the texts of the column, above the buttons' row.
    static int rowUnderTheTexts(QGridLayout& grid, int column, int buttonsRow) {
        int under = 0;
        for (int index = 0; index < grid.count(); ++index) {
            const Cell cell = cellOf(grid, index);
            if (grid.itemAt(index)->widget() && cell.row < buttonsRow && cell.column <= column && column < cell.column + cell.columns)
                under = std::max(under, cell.row + cell.rows);
        }
        return under;
    }

    // Everything from the row on one row down.
    static void moveDown(QGridLayout& grid, int from) {
        QList<std::pair<QLayoutItem*, Cell>> moved;
        for (int index = grid.count() - 1; index >= 0; --index)
            if (const Cell cell = cellOf(grid, index); cell.row >= from)
                moved.append({grid.takeAt(index), cell});
        for (const auto& [item, cell] : moved)
            grid.addItem(item, cell.row + 1, cell.column, cell.rows, cell.columns, item->alignment());
    }

    // Without a message, in its place; else under the texts of the text
    // column: on a row of its own when one is left above the buttons (beside
    // the icon), else on the buttons' row, which moves one down.
    void placeAccessory() {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        auto* buttons = findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        if (!accessory_ || !grid || !buttons || grid->indexOf(accessory_) >= 0 || grid->indexOf(buttons) < 0)
            return;
        auto* message = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"), Qt::FindDirectChildrenOnly);
        if (message && message->text().isEmpty() && grid->indexOf(message) >= 0) {
            const Cell cell = cellOf(*grid, grid->indexOf(message));
            grid->removeWidget(message);
            message->hide();
            grid->addWidget(accessory_, cell.row, cell.column, cell.rows, cell.columns);
        } else {
            const int buttonsRow = cellOf(*grid, grid->indexOf(buttons)).row;
            const int textColumn = std::max(0, grid->columnCount() - 1);
            const int row = rowUnderTheTexts(*grid, textColumn, buttonsRow);
            if (row >= buttonsRow)
                moveDown(*grid, buttonsRow);
            grid->addWidget(accessory_, row, textColumn, 1, 1);
        }
        // The box sizes itself when its layout asks; it has dropped the
        // requests of the layout it built.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
    }

    QLabel* accessory_ = nullptr;
    AttributedString accessoryText_;
};

QMessageBox* makeBox(const Alert& alert, QWidget* parent, AlertPresenter::Completion completion) {
    auto* box = new AlertBox(alert, parent);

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
    for (QMessageBox* box : window->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!box->isVisible())
            continue;
        if (auto* alertBox = dynamic_cast<AlertBox*>(box))
            alertBox->changeInformativeText(text);
        else
            box->setInformativeText(text);
    }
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
