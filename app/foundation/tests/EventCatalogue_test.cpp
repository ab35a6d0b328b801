#include "app/foundation/TSEventIdentifiers.h"
#include "app/foundation/TSEventManager.h"
#include "FoundationFakes.h"

#include "platform/Value.h"

#include <QSet>

#include <gtest/gtest.h>

#include <unordered_set>

using namespace tessera;
using foundation_testing::FoundationTest;

namespace {

template <typename E>
std::vector<qint64> rawValues() {
    std::vector<qint64> values;
    for (E event : EventCatalogue<E>::cases)
        values.push_back(rawValue(event));
    return values;
}

} // namespace

// The numbers are the web service's: each enumeration's cases, in order.
TEST(EventCatalogueTest, RawValuesOfEveryEnumeration) {
    struct Row {
        const char* name;
        std::vector<qint64> values;
        std::vector<qint64> expected;
    } rows[] = {
        {"TSScreenSharing", rawValues<TSScreenSharing>(), {2001, 2002}},
        {"TSAssistPointer", rawValues<TSAssistPointer>(), {2003, 2004}},
        {"TSRemoteScreenShot", rawValues<TSRemoteScreenShot>(), {2005, 2044}},
        {"TSFileTransfer", rawValues<TSFileTransfer>(), {2006, 2007}},
        {"TSRemoteClipboard", rawValues<TSRemoteClipboard>(), {2008}},
        {"TSLocalClipboard", rawValues<TSLocalClipboard>(), {2009}},
        {"TSSession", rawValues<TSSession>(), {2016, 2017, 3037, 3038, 3039, 3040}},
        {"TSSystemInfo", rawValues<TSSystemInfo>(), {2018, 2019, 2020}},
        {"TSDefaultPreferences", rawValues<TSDefaultPreferences>(), {2021, 2022, 2023}},
        {"TSScreenQuality", rawValues<TSScreenQuality>(), {2024, 2025, 2026, 2027}},
        {"TSScaleDisplay", rawValues<TSScaleDisplay>(), {2028, 2029}},
        {"TSReloadIXSCacheSession", rawValues<TSReloadIXSCacheSession>(), {2031}},
        {"TSCustomer", rawValues<TSCustomer>(), {2032}},
        {"TSAssistFlashLight", rawValues<TSAssistFlashLight>(), {2036, 2037}},
        {"TSScreenRecording", rawValues<TSScreenRecording>(), {2039, 2040, 2068}},
        {"TSView", rawValues<TSView>(), {2058, 2059, 2060, 2061}},
        {"TSDisplay", rawValues<TSDisplay>(), {2062, 2063}},
        {"TSCustomerInfo", rawValues<TSCustomerInfo>(), {2055}},
        {"TSSerialEmpty", rawValues<TSSerialEmpty>(), {2051, 2052}},
        {"TSSerialMismath", rawValues<TSSerialMismath>(), {2053, 2054}},
        {"TSOutpostRepresentativeConsole", rawValues<TSOutpostRepresentativeConsole>(), {3021, 3050}},
        {"TSTessera", rawValues<TSTessera>(), {2089, 3119}},
        {"TSIXSAutoRegistration", rawValues<TSIXSAutoRegistration>(), {3070, 3071, 3072, 3073, 3074, 3118}},
        {"TSLaunchAgent", rawValues<TSLaunchAgent>(), {3063, 3064, 3065, 3066, 3067}},
        {"TSTesseraSessionState", rawValues<TSTesseraSessionState>(), {2068, 2069}},
        {"TSFarsupport", rawValues<TSFarsupport>(), {3085}},
        {"TSRASessionState", rawValues<TSRASessionState>(), {5012, 5013}},
        {"TSShareSessionKey", rawValues<TSShareSessionKey>(), {3078, 3083, 3084, 3079, 3080, 3081, 3082}},
        {"TSLaunch", rawValues<TSLaunch>(), {3088}},
        {"TSLaunchWindlass", rawValues<TSLaunchWindlass>(), {3120, 3121}},
        {"TSSAML", rawValues<TSSAML>(), {3089, 3090, 3091, 3092, 3093, 3094}},
        {"TSSend", rawValues<TSSend>(), {2076, 2077, 2078}},
        {"TSURL", rawValues<TSURL>(), {2079, 2080, 2081, 2082}},
        {"TSMessage", rawValues<TSMessage>(), {2083, 2084, 2085, 2088}},
        {"TSRequestToResumeScreenSharing", rawValues<TSRequestToResumeScreenSharing>(), {2071, 2072, 2073, 2074, 2075}},
        {"TSArrowPointer", rawValues<TSArrowPointer>(), {2091, 2092}},
        {"TSInitiateSession", rawValues<TSInitiateSession>(), {2090}},
        {"TSInviteAccepted", rawValues<TSInviteAccepted>(), {2093, 2094}},
        {"TSHumanAnatomy", rawValues<TSHumanAnatomy>(), {6006, 6008, 6018, 6019}},
        {"TSStandalone", rawValues<TSStandalone>(), {3101, 3102, 3103}},
        {"TSLogscollection", rawValues<TSLogscollection>(), {3099, 3100}},
        {"TSProfileInstallation", rawValues<TSProfileInstallation>(), {3097, 3098}},
        {"TSCallChatTimerAlert", rawValues<TSCallChatTimerAlert>(), {2099, 2100, 2101}},
        {"TSLMSupervisor", rawValues<TSLMSupervisor>(), {3106, 3107, 3108}},
        {"TSLMAdvisor", rawValues<TSLMAdvisor>(), {3109, 3110, 3111}},
        {"TSSessionIXS", rawValues<TSSessionIXS>(), {2108}},
        {"TSInfoSecConsult", rawValues<TSInfoSecConsult>(), {3112}},
        {"TSUpdatePergola", rawValues<TSUpdatePergola>(), {2120}},
        {"TSPii", rawValues<TSPii>(), {6000, 6001, 6002, 6003}},
        {"TSKelvane", rawValues<TSKelvane>(), {6004, 6005}},
        {"TSKelvaneManualMask", rawValues<TSKelvaneManualMask>(), {6009, 6010}},
        {"TSKelvaneMasking", rawValues<TSKelvaneMasking>(), {6011}},
        {"TSAdvisorFeedback", rawValues<TSAdvisorFeedback>(), {6012, 6013, 6014, 6015, 6016, 6017}},
        {"TSDrawingAnnotation", rawValues<TSDrawingAnnotation>(), {2121, 2122}},
    };
    EXPECT_EQ(std::size(rows), 54u);
    for (const Row& row : rows)
        EXPECT_EQ(row.values, row.expected) << row.name;
}

TEST(EventCatalogueTest, ConstructionFromNumbers) {
    EXPECT_EQ(eventFromRawValue<TSMessage>(2086), std::nullopt);
    EXPECT_EQ(eventFromRawValue<TSMessage>(2087), std::nullopt);
    EXPECT_EQ(eventFromRawValue<TSMessage>(2088), TSMessage::noAction);
    EXPECT_EQ(eventFromRawValue<TSHumanAnatomy>(6007), std::nullopt);
    EXPECT_EQ(eventFromRawValue<TSHumanAnatomy>(6018), TSHumanAnatomy::possiblyDetected);
    EXPECT_EQ(eventFromRawValue<TSScreenRecording>(2068), TSScreenRecording::failed);
    EXPECT_EQ(eventFromRawValue<TSTesseraSessionState>(2068), TSTesseraSessionState::successSentToHost);
    EXPECT_EQ(eventFromRawValue<TSSession>(3036), std::nullopt);
    EXPECT_EQ(eventFromRawValue<TSSession>(3041), std::nullopt);
    EXPECT_EQ(eventFromRawValue<TSSession>(2016), TSSession::ended);
    EXPECT_EQ(eventFromRawValue<TSSession>(3040), TSSession::accountCheckFailed);
    EXPECT_EQ(eventFromRawValue<TSPii>(-6000), std::nullopt);

    EXPECT_EQ(eventFromRawValue<PublishAPI>(1029), PublishAPI::ocrEvent);
    EXPECT_EQ(eventFromRawValue<PublishAPI>(2005), PublishAPI::lsidEvent);
    EXPECT_EQ(eventFromRawValue<PublishAPI>(1006), std::nullopt);

    // Equality and hashing go by the raw value.
    std::unordered_set<TSPii> seen{TSPii::masked, *eventFromRawValue<TSPii>(6001)};
    EXPECT_EQ(seen.size(), 1u);
}
