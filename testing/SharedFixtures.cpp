#include "testing/SharedFixtures.h"

#include <QDir>

namespace testing_support {

SharedFixtureFolder sharedFixtureFolder(const QString& relative) {
    const QString root = qEnvironmentVariable("TESSERA_FIXTURES");
    if (root.isEmpty())
        return {{}, "TESSERA_FIXTURES is not set: run through ctest, which points it at ../shared/fixtures beside the clone"};
    const QString path = root + QLatin1Char('/') + relative;
    if (!QDir(path).exists())
        return {path, "the shared fixtures are expected in " + path.toStdString()};
    return {path, {}};
}

bool sharedFixturesRequired() {
    return !qEnvironmentVariableIsEmpty("TESSERA_REQUIRE_SHARED_FIXTURES");
}

} // namespace testing_support
