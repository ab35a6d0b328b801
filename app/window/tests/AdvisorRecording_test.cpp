// The recording's decision whether a connection starts a movie, from the
// server's switches, the kind of device, the request's upload token and the
// storage's reachability.

#include "app/window/AdvisorRecording.h"

#include <gtest/gtest.h>

namespace {

using tessera::AdvisorRecording;
using Decision = AdvisorRecording::Decision;

TEST(AdvisorRecording, DecidesByTheSwitchesTheDeviceTheTokenAndTheStorage) {
    const QVariantMap on{{QStringLiteral("SCREEN_RECORD"), QStringLiteral("YES")}};
    QVariantMap checked = on;
    checked.insert(QStringLiteral("OSTROM_REACHABLE_CHECK_BEFORE_RECORD"), QStringLiteral("YES"));
    QVariantMap handheldsToo = on;
    handheldsToo.insert(QStringLiteral("SCREENRECORDING_IOS_ENABLED"), true);
    const QVariantMap token{{QStringLiteral("metaDataToken"), QStringLiteral("token")}};
    const QVariantMap emptyToken{{QStringLiteral("metaDataToken"), QString()}};
    const struct {
        const char* what;
        QVariantMap values;
        bool handheld;
        QVariantMap request;
        bool reachable;
        Decision decision;
    } rows[] = {
        {"switched on, with a token", on, false, token, true, Decision::Records},
        {"nothing delivered", {}, false, token, true, Decision::NotSwitchedOn},
        {"SCREEN_RECORD off", {{QStringLiteral("SCREEN_RECORD"), QStringLiteral("NO")}}, false, token, true, Decision::NotSwitchedOn},
        {"no token", on, false, {}, true, Decision::NotAuthorized},
        {"an empty token", on, false, emptyToken, true, Decision::NotAuthorized},
        {"storage unreachable, not checked", on, false, token, false, Decision::Records},
        {"storage unreachable, checked", checked, false, token, false, Decision::StorageUnreachable},
        {"storage reachable, checked", checked, false, token, true, Decision::Records},
        {"a handheld without its switch", on, true, token, true, Decision::HandheldNotEnabled},
        {"a handheld with its switch", handheldsToo, true, token, true, Decision::Records},
        // The handheld's switch is asked first: nothing else matters then.
        {"a handheld without its switch or token", {}, true, {}, false, Decision::HandheldNotEnabled},
        {"no token and no switch", {}, false, {}, true, Decision::NotAuthorized},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(AdvisorRecording::decide(row.values, row.handheld, row.request, row.reachable), row.decision);
    }
}

} // namespace
