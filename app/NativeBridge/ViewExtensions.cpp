#include "app/NativeBridge/ViewExtensions.h"

#include "app/NativeBridge/base/NativeBridgeLogger.h"
#include "app/NativeBridge/base/NativeBridgeUtility.h"

#include "platform/Queue.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>

namespace tessera::nbviews {

namespace {

void logCall(const char* name) {
    NB_LOG(NativeBridgeLogLevel::debug, QLatin1String(name), QLatin1String(name));
}

class ButtonCursor : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter)
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                button->setCursor(Qt::PointingHandCursor);
        return false;
    }
};

} // namespace

void addChildViewController(QWidget* parent, QWidget* child) {
    logCall("addChildViewController(_:)");
    if (!parent || !child)
        return;
    child->setParent(parent);
    child->setGeometry(parent->rect());
    child->show();
}

void removeChildViewController(QWidget* parent, QWidget* child) {
    logCall("removeChildViewController(_:)");
    if (!parent || !child || child->parentWidget() != parent)
        return;
    child->hide();
    child->setParent(nullptr);
}

void removeAllChildViewController(QWidget* parent) {
    logCall("removeAllChildViewController()");
    platform::Queue::main()->async([parent = QPointer<QWidget>(parent)] {
        if (!parent)
            return;
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            removeChildViewController(parent, child);
            child->deleteLater();
        }
    });
}

void updateView(QWidget* parent, QWidget* child) {
    logCall("updateView(controller:)");
    platform::Queue::main()->async([parent = QPointer<QWidget>(parent), child = QPointer<QWidget>(child)] {
        if (parent && child)
            addChildViewController(parent, child);
    });
}

void showSpinner(QWidget* view) {
    auto* spinner = new QProgressBar(view);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 8);
    spinner->move((view->width() - spinner->width()) / 2, (view->height() - spinner->height()) / 2);
    spinner->show();
}

void hideSpinner(QWidget* view) {
    if (auto* spinner = view->findChild<QProgressBar*>(QString(), Qt::FindDirectChildrenOnly))
        delete spinner;
}

void addMouseTracking(QWidget* view) {
    view->setMouseTracking(true);
}

void installButtonPointingCursor() {
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new ButtonCursor(qApp));
}

void selectRowAndPerformAction(QAbstractItemView* view, int row) {
    if (!view || !view->model())
        return;
    const QModelIndex index = view->model()->index(row, 0);
    if (!index.isValid())
        return;
    view->setCurrentIndex(index);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit view->activated(index);
}

QColor colorLightDark(const QColor& light, const QColor& dark) {
    return NativeBridgeUtility::isDarkMode() ? dark : light;
}

QColor fixedColor(int number) {
    static const int components[9][4] = {{240, 240, 242, 1}, {240, 240, 242, 1}, {220, 220, 220, 1}, {207, 209, 209, 0}, {70, 70, 70, 1},
                                         {41, 42, 48, 1},    {33, 31, 32, 1},    {211, 211, 211, 1}, {30, 30, 30, 1}};
    if (number < 1 || number > 9)
        return QColor(Qt::black);
    const int* c = components[number - 1];
    return QColor::fromRgbF(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3]);
}

QString byteCountString(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

bool itemExists(const QString& path) {
    return QFileInfo::exists(path);
}

QString replacingTildeWithHomeDirectory(const QString& text) {
    QString result = text;
    return result.replace(QLatin1Char('~'), QDir::homePath());
}

} // namespace tessera::nbviews
