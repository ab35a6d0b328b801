#pragma once

// The logging library's streaming multipart/form-data body (layout in
// transfer::MultiPartInputStream): default boundary "0xKhTmLbOuNdArY", parts
// without a name refused, the list of parts dropped once the stream is open.

#include "libs/transfer/MultiPartInputStream.h"

namespace tav {

class TAVMultiPartInputStream : public transfer::MultiPartInputStream {
public:
    // An empty boundary means the default one.
    explicit TAVMultiPartInputStream(const QString& boundary = QString());
};

} // namespace tav
