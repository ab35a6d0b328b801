#include "libs/logging/TAVMultiPartInputStream.h"

namespace tav {

TAVMultiPartInputStream::TAVMultiPartInputStream(const QString& boundary)
    : MultiPartInputStream(transfer::MultiPartFlavor::logging(), boundary) {}

} // namespace tav
