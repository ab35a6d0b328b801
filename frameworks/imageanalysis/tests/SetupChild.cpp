// Builds image processors one after another, as a second process does while
// the tests build theirs: `kelvane_setup_child <count>`. Exits with 0 when every
// construction succeeded; each failure is described on standard error.

#include "KelvaneImageProcessor.h"
#include "KelvaneTestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1;
    const auto configuration = kelvane::test::configuration(kelvane::test::configurationJson(QJsonArray{}));
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const auto created = kelvane::test::makeWithStandardModels(configuration);
        if (!created) {
            ++failures;
            std::fprintf(stderr, "construction %d: %s\n", i, qPrintable(created.error().localizedDescription()));
        }
    }
    return failures == 0 ? 0 : 1;
}
