// The updater: the feed's rules, the version order, and a check against a
// stand-in feed that ends in one answer to the delegate on the main queue.
#include "platform/http/Updater.h"
#include "testing/Waiting.h"
#include "testing/http/HttpServer.h"

#include <gtest/gtest.h>

namespace {

using platform::VersionOrder;
using testing_support::HttpServer;

TEST(UpdateFeed, KeepsItsLimitsAndNeedsAVersionInEveryItem) {
    const auto two = platform::parseUpdateFeed(R"({"items":[{"version":"1.2","title":"T","url":"https://u"},{"version":"2"}]})");
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, (QList<platform::UpdateItem>{{"1.2", "T", "https://u"}, {"2", "", ""}}));
    const char* const refused[] = {R"([])", R"({"items":{}})", R"({"items":[{"title":"x"}]})",
                                   R"({"items":[{"version":""}]})", R"({"items":[{"version":12}]})", "not json"};
    for (const char* feed : refused)
        EXPECT_FALSE(platform::parseUpdateFeed(feed)) << feed;
    QByteArray many = "{\"items\":[";
    for (int i = 0; i <= platform::MaximumUpdateFeedItems; ++i)
        many += QByteArray(i ? "," : "") + "{\"version\":\"1\"}";
    EXPECT_FALSE(platform::parseUpdateFeed(many + "]}")) << "more than 100 items";
    EXPECT_FALSE(platform::parseUpdateFeed(QByteArray(platform::MaximumUpdateFeedSize + 1, ' '))) << "larger than 1 MiB";
}

TEST(UpdateFeed, VersionsCompareByTheirNumbers) {
    const std::tuple<const char*, const char*, VersionOrder> rows[] = {
        {"1.9", "1.10", VersionOrder::Ascending}, {"2.0", "2", VersionOrder::Same}, {"1.0.1", "1.0", VersionOrder::Descending},
        {"1.a", "1.b", VersionOrder::Ascending},  {"10", "9", VersionOrder::Descending},
    };
    for (const auto& [left, right, order] : rows)
        EXPECT_EQ(platform::compareVersions(left, right), order) << left << " " << right;
}

class RecordingUpdaterDelegate : public platform::UpdaterDelegate {
public:
    void updaterDidAbortWithError(const platform::Error&) override { answers.append(QStringLiteral("abort")); }
    void updaterDidNotFindUpdate() override { answers.append(QStringLiteral("none")); }
    void updaterDidFindValidUpdate(const platform::UpdateItem& item) override { answers.append(QStringLiteral("found ") + item.versionString); }
    QStringList answers;
};

TEST(Updater, OffersOnlyAHigherVersionOfTheFeed) {
    HttpServer server;
    ASSERT_TRUE(server.listen());
    const auto delegate = std::make_shared<RecordingUpdaterDelegate>();
    const auto updater = std::make_shared<platform::Updater>();
    updater->setDelegate(delegate);
    updater->setCurrentVersion(QStringLiteral("1.4"));
    updater->setFeedURL(server.url(QStringLiteral("/feed.json")));
    const auto check = [&](HttpServer::Reply reply) {
        server.route("GET", "/feed.json", std::move(reply));
        const qsizetype before = delegate->answers.size();
        updater->checkForUpdates();
        EXPECT_TRUE(testing_support::waitUntil([&] { return delegate->answers.size() == before + 1; }));
        return delegate->answers.value(before);
    };
    EXPECT_EQ(check(HttpServer::Reply::text(200, R"({"items":[{"version":"1.3"},{"version":"1.10"}]})")), "found 1.10");
    EXPECT_EQ(check(HttpServer::Reply::text(200, R"({"items":[{"version":"1.4"},{"version":"1.2"}]})")), "none");
    EXPECT_EQ(check(HttpServer::Reply::text(200, R"({"items":[]})")), "none");
    EXPECT_EQ(check(HttpServer::Reply::text(404)), "abort");
    EXPECT_EQ(check(HttpServer::Reply::text(200, R"({"items":[{}]})")), "abort");
    updater->setFeedURL(QString());
    updater->checkForUpdates();
    EXPECT_TRUE(testing_support::waitUntil([&] { return delegate->answers.size() == 6; }));
    EXPECT_EQ(delegate->answers.back(), "abort") << "no feed";
}

} // namespace
