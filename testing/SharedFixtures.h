#pragma once

#include <QString>

#include <string>

namespace testing_support {

// A folder of the outside test data that lies beside the checkout
// (TESSERA_FIXTURES, which ctest points at ../shared/fixtures). A clone of its
// own has none: `missing` then says where it was looked for, and the test goes
// on with its own data. A CI run always has it beside its clone, so there its
// absence is a failure (sharedFixturesRequired).
struct SharedFixtureFolder {
    QString path;
    std::string missing;  // empty when the folder is there
};

SharedFixtureFolder sharedFixtureFolder(const QString& relative);

// Whether a missing shared folder fails the test: under CI.
bool sharedFixturesRequired();

} // namespace testing_support
