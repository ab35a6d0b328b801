// Prints the words that the acceptance tests read in a picture, with their
// boxes: what a test can find and click.
//
//   tessera_screen_read <picture.png> [x y width height]
#include "testing/acceptance/AdvisorScreen.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 1 && arguments.size() != 5) {
        std::fprintf(stderr, "usage: tessera_screen_read <picture.png> [x y width height]\n");
        return 2;
    }
    const QImage picture(arguments[0]);
    if (picture.isNull()) {
        std::fprintf(stderr, "tessera_screen_read: cannot read %s\n", qPrintable(arguments[0]));
        return 1;
    }
    QRect part;
    if (arguments.size() == 5)
        part = QRect(arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt());
    for (const acceptance::Word& word : acceptance::AdvisorScreen::read(picture, part))
        std::printf("%4d %4d %4d %4d  %s\n", word.box.x(), word.box.y(), word.box.width(), word.box.height(), qPrintable(word.text));
    return 0;
}
