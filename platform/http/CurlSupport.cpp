#include "CurlSupport.h"

#include <curl/curl.h>

#include <mutex>

namespace platform::http::detail {

void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

} // namespace platform::http::detail
