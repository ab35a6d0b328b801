#include "LTMultiPartInputStream.h"

LTMultiPartInputStream::LTMultiPartInputStream(const QString& boundary)
    : MultiPartInputStream(transfer::MultiPartFlavor::networking(), boundary) {}
