#pragma once

// The object that a process vends on its link (the distributed-object root
// object): every call from the other process arrives here by selector, on the
// link thread of the LinkServer that vends it, one call after the other.
//
// Arguments and results are property-list values, platform::Error values
// (also inside containers) and nil (an invalid QVariant). A call that the
// object cannot take returns an error, which the caller receives as the
// call's failure; unrecognizedSelectorError() (IpcError.h) is the one for a
// selector it does not implement.

#include "platform/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace platform::ipc {

class LinkObject {
public:
    virtual ~LinkObject() = default;

    virtual Expected<QVariant> invoke(const QString& selector, const QVariantList& arguments) = 0;
};

} // namespace platform::ipc
