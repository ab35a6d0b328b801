#include "app/diagnostics/window/PXStepRow.h"

#include "app/NativeBridge/Extensions.h"

#include "platform/Queue.h"
#include "platform/ui/NamedWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>

namespace tessera {

namespace {

const QColor Grey = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0);

void setTextColor(QLabel* label, const QColor& color) {
    if (!label)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QColor labelColor(const QLabel* label) {
    return label ? label->parentWidget() ? label->parentWidget()->palette().color(QPalette::WindowText) : Qt::black : Qt::black;
}

void setImage(QLabel* icon, const char* name) {
    if (!icon)
        return;
    const bool checked = qstrcmp(name, "pxChecked") == 0;
    const QIcon image = nblooks::symbolImage(checked ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle"),
                                             checked ? QColor(0x24, 0x8a, 0x3d) : QColor(0xd7, 0x00, 0x15));
    icon->setPixmap(image.pixmap(18, 18));
    icon->setProperty("imageName", QLatin1String(name));
    icon->show();
}

} // namespace

PXStepRow PXStepRow::make(QWidget* parent, QGridLayout* grid, int line, const char* prefix, const QString& title) {
    const QByteArray base(prefix);
    PXStepRow row;
    row.titleLabel = platform::ui::namedWidget<QLabel>(parent, (base + "TitleLabel").constData());
    row.statusIcon = platform::ui::namedWidget<QLabel>(parent, (base + "StatusIcon").constData());
    row.indicator = platform::ui::namedWidget<QProgressBar>(parent, (base + "Indicator").constData());
    row.statusLabel = platform::ui::namedWidget<QLabel>(parent, (base + "StatusLabel").constData());
    row.titleLabel->setText(title);
    row.statusIcon->setFixedSize(18, 18);
    row.indicator->setRange(0, 0);
    row.indicator->setTextVisible(false);
    row.indicator->setFixedWidth(60);
    row.statusLabel->setWordWrap(true);
    row.statusIcon->hide();
    row.indicator->hide();
    grid->addWidget(row.titleLabel, line, 0, Qt::AlignTop);
    grid->addWidget(row.statusIcon, line, 1, Qt::AlignTop);
    grid->addWidget(row.indicator, line, 1, Qt::AlignTop);
    grid->addWidget(row.statusLabel, line, 2, Qt::AlignTop);
    return row;
}

void applyUI(const PXStepRow& row, const PXUIModel& model) {
    if (row.statusLabel)
        row.statusLabel->show();
    switch (model.state) {
    case 1:
    case 2: {
        setTextColor(row.titleLabel, labelColor(row.titleLabel));
        setImage(row.statusIcon, model.state == 1 ? "pxChecked" : "pxError");
        if (row.indicator)
            row.indicator->hide();
        if (row.statusLabel)
            row.statusLabel->setText(model.statusText());
        setTextColor(row.statusLabel, labelColor(row.statusLabel));
        break;
    }
    case 3:
        setTextColor(row.titleLabel, Grey);
        if (row.statusIcon) {
            row.statusIcon->hide();
            row.statusIcon->setProperty("imageName", QString());
        }
        if (row.indicator)
            row.indicator->show();
        if (row.statusLabel)
            row.statusLabel->setText(model.value);
        setTextColor(row.statusLabel, Grey);
        break;
    default:
        break;
    }
}

void setUI(const PXStepRow& row, const PXUIModel& model) {
    platform::Queue::main()->async([row, model] { applyUI(row, model); });
}

QString statusImageName(const QLabel* icon) {
    return icon && !icon->isHidden() ? icon->property("imageName").toString() : QString();
}

} // namespace tessera
