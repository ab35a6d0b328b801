// Replies of the diagnostics back end and of a sign-in, read from outside: each
// record's decoder never crashes, fails only with a decoding error that names
// its kind, and what it accepts it writes back to JSON that decodes to the same.
#include "app/NativeBridge/base/TextModels.h"
#include "app/NativeBridge/base/Models.h"
#include "app/NativeBridge/base/NBRequest.h"
#include "app/NativeBridge/http/AuthenticationStrategy.h"
#include "platform/Json.h"
#include "platform/JsonDecoding.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

template <typename Record>
void roundTrip(const QByteArray& bytes) {
    const platform::Expected<Record> decoded = platform::decodeJson<Record>(bytes);
    if (!decoded) {
        check(decoded.error().domain() == platform::JsonErrorDomain);
        check(decoded.error().userInfo().contains(platform::JsonDecodingFailureKey));
        return;
    }
    const QVariantMap written = decoded->toJson();
    const platform::Expected<QByteArray> text = platform::writeJson(written);
    check(text.ok());
    const platform::Expected<Record> again = platform::decodeJson<Record>(*text);
    check(again.ok() && again->toJson() == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    roundTrip<tessera::NBConfigResponse>(bytes);
    roundTrip<tessera::NBSessionResponse>(bytes);
    roundTrip<tessera::NBDiagStatusResponse>(bytes);
    roundTrip<tessera::AppTranslatorResponse>(bytes);
    roundTrip<tessera::AuthenticationResponse>(bytes);
    roundTrip<tessera::NBRequest>(bytes);
    return 0;
}
