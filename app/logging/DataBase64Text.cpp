#include "app/logging/DataBase64Text.h"

#include "platform/Base64.h"

namespace tav {

QString base64EncodedString(const QByteArray& data) {
    return platform::base64Encode(data);
}

} // namespace tav
