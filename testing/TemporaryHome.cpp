#include "TemporaryHome.h"

namespace testing_support {

TemporaryHome::TemporaryHome() {
    hadPrevious_ = qEnvironmentVariableIsSet("TESSERA_HOME");
    previous_ = qgetenv("TESSERA_HOME");
    qputenv("TESSERA_HOME", dir_.path().toUtf8());
}

TemporaryHome::~TemporaryHome() {
    if (hadPrevious_)
        qputenv("TESSERA_HOME", previous_);
    else
        qunsetenv("TESSERA_HOME");
}

} // namespace testing_support
