#pragma once

// The interfaces the fake service and its clients speak in the tests.

#include "platform/ipc/ServiceInterface.h"

namespace ipc_test {

inline const QString FakeServiceName = QStringLiteral("com.tessera.tests.FakeService");
inline const QString LiveServiceName = QStringLiteral("com.tessera.tests.Live");
inline const QString LiveEntitlement = QStringLiteral("com.corvana.private.tessera.livemonitoring");

// What the fake service exports.
inline platform::ipc::ServiceInterface fakeProcessorInterface() {
    return {QStringLiteral("FakeProcessor"),
            {{QStringLiteral("pid:"), true},
             {QStringLiteral("echo:withReply:"), true},
             {QStringLiteral("hang:"), true},
             {QStringLiteral("dropReply:"), true},
             {QStringLiteral("callBack:withReply:"), true},
             {QStringLiteral("note:"), false}}};
}

// What clients of the fake service export to it.
inline platform::ipc::ServiceInterface fakeClientInterface() {
    return {QStringLiteral("FakeClient"), {{QStringLiteral("ping:withReply:"), true}}};
}

inline platform::ipc::ServiceInterface liveInterface() {
    return {QStringLiteral("TesseraLiveMonitoringProtocol"), {{QStringLiteral("validateKQToken:withReply:"), true}}};
}

} // namespace ipc_test
