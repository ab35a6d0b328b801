// JSON and redaction helpers of the framework.

#include "LintelLog.h"
#include "NSDictionaryExtention.h"
#include "NSDictionaryJSONCategories.h"

#include "testing/http/HttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <mutex>

namespace {

const QString Redacted = QStringLiteral("<<Redacted>>");

TEST(HideValue, RedactsTheKeyAtEveryDepth) {
    const QVariantMap original{
        {"token", "top"},
        {"user", "jane"},
        {"nested", QVariantMap{{"token", "inner"}, {"keep", 1}}},
        {"list", QVariantList{QVariantList{QVariantMap{{"token", "deep"}, {"n", 2}}}, "text"}},
    };
    const QVariantMap redacted = NSDictionaryExtention::hideValue(original, "token");
    EXPECT_EQ(redacted.value("token"), Redacted);
    EXPECT_EQ(redacted.value("user"), "jane");
    EXPECT_EQ(redacted.value("nested").toMap().value("token"), Redacted);
    EXPECT_EQ(redacted.value("nested").toMap().value("keep"), 1);
    const QVariantMap deep = redacted.value("list").toList().at(0).toList().at(0).toMap();
    EXPECT_EQ(deep.value("token"), Redacted);
    EXPECT_EQ(deep.value("n"), 2);
    EXPECT_EQ(redacted.value("list").toList().at(1), "text");
    // The receiver keeps its own values.
    EXPECT_EQ(original.value("token"), "top");
    EXPECT_EQ(original.value("nested").toMap().value("token"), "inner");
}

TEST(HideValue, AbsentKeyGivesAnEqualCopy) {
    const QVariantMap original{{"a", 1}, {"b", QVariantMap{{"c", QVariantList{1, 2}}}}};
    EXPECT_EQ(NSDictionaryExtention::hideValue(original, "token"), original);
}

TEST(HideValue, ContainerUnderTheKeyIsReplacedWhole) {
    const QVariantMap original{{"token", QVariantMap{{"value", "x"}}},
                               {"other", QVariantList{QStringLiteral("token")}}};
    const QVariantMap redacted = NSDictionaryExtention::hideValue(original, "token");
    EXPECT_EQ(redacted.value("token"), Redacted);
    EXPECT_EQ(redacted.value("other").toList(), QVariantList{QStringLiteral("token")});  // a string is no key
}

class JsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        lintel::setLogWriter([this](const QString& line) {
            std::lock_guard lock(mutex_);
            lines_.append(line);
        });
    }
    void TearDown() override { lintel::setLogWriter(nullptr); }
    QStringList lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    QStringList lines_;
};

TEST_F(JsonTest, ToJSON) {
    EXPECT_EQ(NSDictionaryJSONCategories::toJSON({}), QByteArray("{}"));
    EXPECT_EQ(NSDictionaryJSONCategories::toJSON({{"api", 1001}, {"inputParams", QVariantMap{{"a", "b"}}}}),
              QByteArray(R"({"api":1001,"inputParams":{"a":"b"}})"));
    EXPECT_FALSE(NSDictionaryJSONCategories::toJSON({{"bytes", QByteArray("x")}}));
}

TEST_F(JsonTest, JsonDataToDictionary) {
    platform::OptionalError error;
    EXPECT_EQ(NSDictionaryJSONCategories::jsonDataToDictionary("[1,\"a\"]", &error), (QVariantList{1, "a"}));
    EXPECT_FALSE(error);
    const QVariant object = NSDictionaryJSONCategories::jsonDataToDictionary(R"({"responseCode":0})", &error);
    EXPECT_EQ(object.toMap().value("responseCode"), 0);
    ASSERT_EQ(lines().size(), 2);
    EXPECT_TRUE(lines()[0].startsWith("LogType=Lintel Type=Info "));
    EXPECT_TRUE(lines()[0].endsWith(" JSON Response Data Received"));

    EXPECT_FALSE(NSDictionaryJSONCategories::jsonDataToDictionary("not json", &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3840);

    error.reset();
    EXPECT_FALSE(NSDictionaryJSONCategories::jsonDataToDictionary(QByteArray(), &error).isValid());
    EXPECT_FALSE(error);
}

TEST_F(JsonTest, ContentsOfJSONURL) {
    testing_support::HttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("GET", "/doc.json", testing_support::HttpServer::Reply::text(200, R"({"k":[1,2]})"));
    server.route("GET", "/broken.json", testing_support::HttpServer::Reply::text(200, "{"));
    EXPECT_EQ(NSDictionaryJSONCategories::dictionaryWithContentsOfJSONURLString(server.url("/doc.json")).toMap(),
              (QVariantMap{{"k", QVariantList{1, 2}}}));
    EXPECT_FALSE(NSDictionaryJSONCategories::dictionaryWithContentsOfJSONURLString(server.url("/broken.json")).isValid());
    EXPECT_FALSE(NSDictionaryJSONCategories::dictionaryWithContentsOfJSONURLString(server.url("/missing")).isValid());
    EXPECT_FALSE(NSDictionaryJSONCategories::dictionaryWithContentsOfJSONURLString("").isValid());

    QTemporaryDir dir;
    QFile file(dir.filePath("doc.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[true]");
    file.close();
    EXPECT_EQ(NSDictionaryJSONCategories::dictionaryWithContentsOfJSONURLString(
                  QUrl::fromLocalFile(file.fileName()).toString()),
              QVariantList{true});
}

} // namespace
