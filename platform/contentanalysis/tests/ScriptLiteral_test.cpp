/*
 * Checks the reader of JavaScript literals, which takes the shortened notation of minified scripts
 * and returns JSON values. Accepted texts are compared through compact(), which turns any value
 * into one line of JSON; refused ones must produce an error that says where reading stopped. The
 * last test goes one level up, to scriptModuleExport, which first has to find the exported literal
 * inside a whole module.
 */
#include "platform/contentanalysis/ScriptLiteral.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// QJsonDocument holds an object or an array at its top, so any other value is wrapped in an array:
// the text a comes out as ["a"].
QString compact(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

TEST(ScriptLiteral, ReadsTheMinifiedFormsAsTheirValues) {
    // QJsonObject keeps its keys sorted, so the expected JSON lists them in that order and not as
    // written. The cases also cover !0 and !1 as true and false, a number as a key, numbers
    // without digits on one side of the point, and a comma after the last member.
    const struct {
        const char* literal;
        const char* json;
    } cases[] = {
        {R"({name:"conv",shape:[3,3,1,32],trainable:!0,sparse:!1,seed:null})",
         R"({"name":"conv","seed":null,"shape":[3,3,1,32],"sparse":false,"trainable":true})"},
        {R"({"quoted":1,'single':2,$d_1:3,7:4})", R"({"$d_1":3,"7":4,"quoted":1,"single":2})"},
        {"[.5,-.25,1e-7,8.999999749903509e-7,-3,0,2.]", "[0.5,-0.25,1e-07,8.999999749903509e-07,-3,0,2]"},
        {R"(["a\"b","\u00e9\x41\n","tab\t",'it\'s'])", R"(["a\"b","éA\n","tab\t","it's"])"},
        {" {\n a : [ true , false , null ] ,\n} ", R"({"a":[true,false,null]})"},
        {"[[],{},[[{}]]]", "[[],{},[[{}]]]"},
    };
    for (const auto& c : cases) {
        const auto value = platform::scriptLiteral(QByteArray(c.literal));
        ASSERT_TRUE(value) << c.literal << ": " << value.error().localizedDescription().toStdString();
        EXPECT_EQ(compact(*value), QString::fromUtf8(c.json)) << c.literal;
    }
}

TEST(ScriptLiteral, RefusesWhatIsNoLiteralWithWhereItStopped) {
    // Several of these are close to accepted forms: 1e999 is well written but beyond the range of
    // a double, !2 is neither !0 nor !1, and {a:b} has a name where a value belongs. The last two
    // leave out the comma after a nested value.
    const char* cases[] = {
        "",  "{", "{a:}", "{a 1}", "[1,,2]", "[1 2]", "\"open", "\"line\nbreak\"", "!2", "-", ".", "1e", "1x",
        "1e999", "undefined", "{a:b}", "\"\\u12\"", "\"\\x4\"", "function(){}", "{a:{b:1} c:2}", "[[1] 2]",
    };
    for (const char* text : cases) {
        const auto value = platform::scriptLiteral(QByteArray(text));
        ASSERT_FALSE(value) << text;
        EXPECT_TRUE(value.error().localizedDescription().contains(QStringLiteral("at offset"))) << text;
    }
}

TEST(ScriptLiteral, BoundsItsNesting) {
    // 64 levels have to be read, while the exact limit is left open. A reader that calls itself
    // for each level would exhaust the stack at 100000 without a limit.
    const QByteArray deep = QByteArray(64, '[') + QByteArray(64, ']');
    EXPECT_TRUE(platform::scriptLiteral(deep));
    const QByteArray deeper = QByteArray(100000, '[') + QByteArray(100000, ']');
    const auto refused = platform::scriptLiteral(deeper);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().localizedDescription().contains(QStringLiteral("nested too deeply")));
}

TEST(ScriptLiteral, TakesTheExportOfABundledModuleAndNotItsLoader) {
    // The loader's own "module.exports=e()" comes first and is not a literal.
    const QByteArray module = R"(!function(e){"object"==typeof exports&&"undefined"!=typeof module?module.exports=e():)"
                              R"((this.model=e())}(function(){return{1:[function(e,a,n){a.exports={format:"layers",)"
                              R"(sizes:[1,2]}},{}]}});)";
    // The search has to pass over exports&& and module.exports=e(), take the object after
    // a.exports= and stop at its closing brace, although more script follows.
    const auto value = platform::scriptModuleExport(module);
    ASSERT_TRUE(value) << value.error().localizedDescription().toStdString();
    EXPECT_EQ(compact(*value), QStringLiteral(R"({"format":"layers","sizes":[1,2]})"));

    const auto text = platform::scriptModuleExport(QByteArray(R"(x;h.exports="QUJD"},{}])"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toString(), QStringLiteral("QUJD"));

    // With the loader's assignment alone, or with nothing after the equals sign, there is no
    // literal to return, and the result is an error rather than a null value.
    EXPECT_FALSE(platform::scriptModuleExport(QByteArray("module.exports=e();")));
    EXPECT_FALSE(platform::scriptModuleExport(QByteArray("exports=")));
}

} // namespace
