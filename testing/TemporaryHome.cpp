#include "TemporaryHome.h"

#include "platform/UserDefaults.h"

namespace testing_support {

TemporaryHome::TemporaryHome() {
    hadPrevious_ = qEnvironmentVariableIsSet("TESSERA_HOME");
    previous_ = qgetenv("TESSERA_HOME");
    qputenv("TESSERA_HOME", dir_.path().toUtf8());
    platform::UserDefaults::resetStandardUserDefaults();
}

TemporaryHome::~TemporaryHome() {
    // Written while the home is still there: the shared instance would
    // otherwise write its file when the program ends, into a new folder of
    // the gone home's name.
    platform::UserDefaults::resetStandardUserDefaults();
    if (hadPrevious_)
        qputenv("TESSERA_HOME", previous_);
    else
        qunsetenv("TESSERA_HOME");
}

} // namespace testing_support
