#pragma once

// The networking framework's streaming multipart/form-data body (layout in
// transfer::MultiPartInputStream): default boundary
// "....................... 147378098314664998827466414491", parts taken without
// checking their names, the list of parts kept after the stream is opened
// (parts added after opening are listed but not sent).

#include "libs/transfer/MultiPartInputStream.h"

class LTMultiPartInputStream : public transfer::MultiPartInputStream {
public:
    // An empty boundary means the default one.
    explicit LTMultiPartInputStream(const QString& boundary = QString());
};
