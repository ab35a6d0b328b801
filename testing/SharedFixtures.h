#pragma once

#include <QString>

#include <string>

namespace testing_support {

// A folder of the outside test data that lies beside the checkout
// (TESSERA_FIXTURES, which ctest points at ../shared/fixtures). A clone of its
// own has none, wherever it runs: `missing` then says where it was looked for,
// and the test goes on with its own data. The project's own CI run (.ci/run)
// sets TESSERA_REQUIRE_SHARED_FIXTURES when it finds them beside its clone,
// and there their absence is a failure (sharedFixturesRequired).
struct SharedFixtureFolder {
    QString path;
    std::string missing;  // empty when the folder is there
};

SharedFixtureFolder sharedFixtureFolder(const QString& relative);

// Whether a missing shared folder fails the test: under .ci/run beside them.
bool sharedFixturesRequired();

} // namespace testing_support
