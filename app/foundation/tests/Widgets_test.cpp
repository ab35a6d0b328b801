// The utility class's helpers on windows and views (a window's content in
// screen coordinates, a view's snapshot) and Qt's screen list.

#include "app/foundation/TSUtility.h"
#include "platform/gui/Screens.h"

#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tessera;

// The content view's rectangle with its origin at the lower left of the
// main screen.
TEST(WindowContent, InScreenCoordinates) {
    EXPECT_EQ(TSUtility::contentRectFor(nullptr), QRectF());

    QMainWindow window;
    auto* content = new QWidget;
    window.setCentralWidget(content);
    window.setGeometry(100, 50, 300, 200);
    window.show();
    const QPoint topLeft = content->mapToGlobal(QPoint(0, 0));
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_EQ(TSUtility::contentRectFor(&window),
              QRectF(topLeft.x(), screenHeight - topLeft.y() - content->height(), content->width(), content->height()));
}

// The view draws only the content view's bounds, at the view's size.
TEST(ViewSnapshot, ContentBoundsAsPng) {
    QWidget view;
    view.resize(40, 30);
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, Qt::red);
    view.setPalette(palette);
    QWidget content(&view);
    content.resize(20, 10);

    const QImage image = QImage::fromData(TSUtility::captureScreen(&view, &content), "PNG");
    ASSERT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(30, 20).alpha(), 0);
}

// Qt's screens, the main one first, at the origin of the platform's
// coordinates.
TEST(QtScreenList, MainScreenFirst) {
    const QList<platform::Screen> screens = platform::QtScreens().screens();
    ASSERT_FALSE(screens.isEmpty());
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(screens.front().identifier, QGuiApplication::primaryScreen()->name());
    EXPECT_EQ(screens.front().frame, QRectF(0, 0, primary.width(), primary.height()));
}
