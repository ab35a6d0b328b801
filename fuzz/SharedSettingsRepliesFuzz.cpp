// Shared-settings replies of the web service from outside (settings
// configuration, known issues, session initiation, device lists, profile
// errors): decoding never crashes, and what decodes writes back to a value
// that decodes to the same record.
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/ConfigurationResponses.h"
#include "app/sharedsettings/data/IssueModels.h"
#include "app/sharedsettings/data/SSTSessionInitiateModel.h"
#include "app/shareflows/Device.h"
#include "app/shareflows/SessionInfo.h"
#include "platform/Json.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

// The record written back decodes to what it was written from.
template <typename T>
void checkRoundTrip(const QVariant& json) {
    const auto decoded = platform::decodeJson<T>(json);
    if (!decoded)
        return;
    const QVariantMap written = decoded->toJson();
    const auto again = platform::decodeJson<T>(QVariant(written));
    if (!again || again->toJson() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = platform::parseJson(bytes);
    if (!parsed)
        return 0;
    (void)platform::decodeJson<tessera::ConfigurationResponses>(*parsed);
    (void)platform::decodeJson<tessera::IssuesServerObject>(*parsed);
    const auto initiate = platform::decodeJson<tessera::SSTSessionInitiateModel>(*parsed);
    if (initiate && initiate->returnParams && initiate->returnParams->deviceInfo)
        checkRoundTrip<tessera::DeviceInfo>(initiate->returnParams->deviceInfo->toJson());
    checkRoundTrip<tessera::SessionInfo>(*parsed);
    checkRoundTrip<tessera::Device>(*parsed);
    checkRoundTrip<tessera::ProfileErrorKey>(*parsed);
    return 0;
}
