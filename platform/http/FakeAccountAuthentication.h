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
    void setDeviceUDIDHeaders(HeaderFields fields) {
        platform::MutexLock lock(mutex_);
        deviceUDID_ = std::move(fields);
    }
    void setClientInfoHeaders(HeaderFields fields) {
        platform::MutexLock lock(mutex_);
        clientInfo_ = std::move(fields);
    }
    void setMarjoramHeaders(HeaderFields fields) {
        platform::MutexLock lock(mutex_);
        marjoram_ = std::move(fields);
    }

    void addDeviceUDIDHeader(Request& request) override {
        platform::MutexLock lock(mutex_);
        add(deviceUDID_, request);
    }
    void addClientInfoHeader(Request& request) override {
        platform::MutexLock lock(mutex_);
        add(clientInfo_, request);
    }
    void addMarjoramHeaders(Request& request) override {
        platform::MutexLock lock(mutex_);
        add(marjoram_, request);
    }

private:
    static void add(const HeaderFields& group, Request& request) {
        for (const auto& field : group.fields())
            request.addValueForHTTPHeaderField(field.second, field.first);
    }

    platform::Mutex mutex_;
    HeaderFields deviceUDID_ TESSERA_GUARDED_BY(mutex_);
    HeaderFields clientInfo_ TESSERA_GUARDED_BY(mutex_);
    HeaderFields marjoram_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform::http
