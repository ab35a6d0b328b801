#pragma once

// What differs between the two copies of the streaming multipart body: the
// logging library's and the networking framework's.

#include <QString>

namespace transfer {

struct MultiPartFlavor {
    // The boundary used when none (or an empty one) is given.
    QString defaultBoundary;
    // Parts refuse empty names, values, content names and missing streams.
    bool checksParameters = true;
    // The list of parts stays after opening (otherwise it is dropped).
    bool keepsPartsAfterOpen = false;

    // The logging library's body: boundary "0xKhTmLbOuNdArY", checked
    // parameters, parts dropped at opening.
    static const MultiPartFlavor& logging();
    // The networking framework's body: its own boundary, no checks of names or
    // values, parts kept.
    static const MultiPartFlavor& networking();
};

} // namespace transfer
