#pragma once

// An account-authentication framework for tests: each group adds the fields
// the test set for it, with the request's add-value operation.

#include "platform/http/AccountAuthentication.h"
#include "platform/http/HeaderFields.h"
#include "platform/Mutex.h"

#include <mutex>

namespace platform::http {

class FakeAccountAuthentication : public AccountAuthentication {
public:
    void setDeviceUDIDHeaders(HeaderFields fields) { set(deviceUDID_, std::move(fields)); }
    void setClientInfoHeaders(HeaderFields fields) { set(clientInfo_, std::move(fields)); }
    void setMarjoramHeaders(HeaderFields fields) { set(marjoram_, std::move(fields)); }

    void addDeviceUDIDHeader(Request& request) override { add(deviceUDID_, request); }
    void addClientInfoHeader(Request& request) override { add(clientInfo_, request); }
    void addMarjoramHeaders(Request& request) override { add(marjoram_, request); }

private:
    void set(HeaderFields& group, HeaderFields fields) {
        platform::MutexLock lock(mutex_);
        group = std::move(fields);
    }
    void add(const HeaderFields& group, Request& request) {
        platform::MutexLock lock(mutex_);
        for (const auto& field : group.fields())
            request.addValueForHTTPHeaderField(field.second, field.first);
    }

    platform::Mutex mutex_;
    HeaderFields deviceUDID_ TESSERA_GUARDED_BY(mutex_);
    HeaderFields clientInfo_ TESSERA_GUARDED_BY(mutex_);
    HeaderFields marjoram_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform::http
