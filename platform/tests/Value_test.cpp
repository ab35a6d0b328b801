/*
 * Pins down how values held in a QVariant are converted, classified, printed and copied. The
 * larger tests are tables: each row pairs an input with the result expected of it, and a loop runs
 * the functions under test over the rows, so a new case is usually one new row. Two distinctions
 * run through them all: an absent value (an invalid QVariant) is not the same as null(), and a
 * boolean is not a number. The later tests fix the printed text character by character, then check
 * that a deep copy shares no buffers and which entries a built dictionary keeps.
 */
#include "platform/Error.h"
#include "platform/Value.h"

#include <QPoint>
#include <QStringList>
#include <QVariantHash>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

// Fixes the stored type at qint64 whatever the literal's own type, so that a small number such as
// 42 does not arrive as an int.
QVariant integer(qint64 v) { return QVariant::fromValue<qint64>(v); }

// One input with what each of the five conversions must make of it. The integer columns differ
// once a value leaves the range of int, and the boolean does not always follow from the numbers:
// "YES" is 0 as a number, yet true.
struct Conversion {
    const char* what;
    QVariant input;
    int intValue;
    qint64 integerValue;
    double doubleValue;
    bool boolValue;
    QString stringValue;
};

// Byte i holds the value i, so a hex dump shows which positions were printed: a dump that ends in
// 18 ends with byte 24.
QByteArray bytes(int count) {
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data.append(char(i));
    return data;
}

} // namespace

// Each conversion reads the input for itself and none builds on another's result. From "1.9e2xyz"
// the integers stop at the point and give 1, while the real reads the exponent too and gives 190.
// Text and reals also differ on truth: the real 0.5 is true, the text " .5" is false.
TEST(Value, ConversionsFollowThePlatformsNumberAndStringRules) {
    // Text and reals beyond a limit stop at it, so 1e20 gives intMax and int64Max. Stored integers
    // wrap instead, keeping their low bits: 5000000000 - 4294967296 = 705032704, and the uint
    // 4000000000 becomes 4000000000 - 4294967296 = -294967296. The two rules must stay apart when
    // rows are added.
    constexpr int intMax = std::numeric_limits<int>::max();
    constexpr int intMin = std::numeric_limits<int>::min();
    constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
    constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
    // Text too large for a double gives infinity, yet the integers read from the same "1e999" are
    // 1, since they stop at the letter.
    const double huge = HUGE_VAL;
    const Conversion table[] = {
        // text: leading blanks, sign, leading digits; the rest is ignored
        {"digits then letters", " 12ab", 12, 12, 12, true, " 12ab"},
        {"negative", "-7x", -7, -7, -7, true, "-7x"},
        {"plus and zeros", "  +0009", 9, 9, 9, true, "  +0009"},
        {"tab and newline", "\t\n42", 42, 42, 42, true, "\t\n42"},
        {"YES", "YES", 0, 0, 0, true, "YES"},
        {"true", "true", 0, 0, 0, true, "true"},
        {"no", "no", 0, 0, 0, false, "no"},
        {"false", "false", 0, 0, 0, false, "false"},
        {"zero", "0", 0, 0, 0, false, "0"},
        {"zeros then letter", "-00x", 0, 0, -0.0, false, "-00x"},
        {"empty", "", 0, 0, 0, false, ""},
        {"sign alone", "+", 0, 0, 0, false, "+"},
        {"fraction and exponent", "1.9e2xyz", 1, 1, 190, true, "1.9e2xyz"},
        {"leading point", " .5", 0, 0, 0.5, false, " .5"},
        {"exponent without digits", "3e", 3, 3, 3, true, "3e"},
        {"no hex, inf or nan", "0x1F", 0, 0, 0, false, "0x1F"},
        {"inf is not a number", "inf", 0, 0, 0, false, "inf"},
        {"beyond int", "99999999999", intMax, 99999999999, 99999999999.0, true, "99999999999"},
        {"beyond int64", "-99999999999999999999", intMin, int64Min, -1e20, true, "-99999999999999999999"},
        {"int64 max", "9223372036854775807", intMax, int64Max, 9223372036854775807.0, true, "9223372036854775807"},
        {"real overflow", "1e999", 1, 1, huge, true, "1e999"},
        // reals truncate toward zero and saturate
        {"1.9", 1.9, 1, 1, 1.9, true, "1.9"},
        {"-1.9", -1.9, -1, -1, -1.9, true, "-1.9"},
        {"1.5", 1.5, 1, 1, 1.5, true, "1.5"},
        {"2.0", 2.0, 2, 2, 2, true, "2"},
        {"0.5", 0.5, 0, 0, 0.5, true, "0.5"},
        {"0.1 + 0.2", 0.1 + 0.2, 0, 0, 0.1 + 0.2, true, "0.30000000000000004"},
        {"1e16", 1e16, intMax, 10000000000000000, 1e16, true, "10000000000000000"},
        {"1e20", 1e20, intMax, int64Max, 1e20, true, "1e+20"},
        {"-1e20", -1e20, intMin, int64Min, -1e20, true, "-1e+20"},
        {"0.0001", 0.0001, 0, 0, 0.0001, true, "0.0001"},
        {"0.00001", 0.00001, 0, 0, 0.00001, true, "1e-05"},
        {"float", QVariant::fromValue(0.25f), 0, 0, 0.25, true, "0.25"},
        // integers of every width
        {"int", -3, -3, -3, -3, true, "-3"},
        {"qint64 beyond int keeps the low bits in intValue", integer(5000000000), 705032704, 5000000000, 5e9, true,
         "5000000000"},
        {"quint64 max", QVariant::fromValue(std::numeric_limits<quint64>::max()), -1, -1, 18446744073709551615.0, true,
         "18446744073709551615"},
        {"uint", QVariant::fromValue(4000000000u), -294967296, 4000000000, 4e9, true, "4000000000"},
        {"short", QVariant::fromValue<short>(-5), -5, -5, -5, true, "-5"},
        {"char", QVariant::fromValue<char>('A'), 65, 65, 65, true, "65"},
        {"zero integer", integer(0), 0, 0, 0, false, "0"},
        // booleans are 1 and 0, never "true"
        {"true", true, 1, 1, 1, true, "1"},
        {"false", false, 0, 0, 0, false, "0"},
        // nothing else converts
        {"absent", QVariant(), 0, 0, 0, false, ""},
        {"null", null(), 0, 0, 0, false, ""},
        {"data is not text", QByteArray("12"), 0, 0, 0, false, ""},
        {"dictionary", QVariantMap{{"a", 1}}, 0, 0, 0, false, ""},
        {"array", QVariantList{1}, 0, 0, 0, false, ""},
    };
    for (const Conversion& row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(intValue(row.input), row.intValue);
        EXPECT_EQ(integerValue(row.input), row.integerValue);
        // Allows a few units of rounding in the last place, and holds infinities of the same sign
        // equal, which the "1e999" row needs.
        EXPECT_DOUBLE_EQ(doubleValue(row.input), row.doubleValue);
        EXPECT_EQ(boolValue(row.input), row.boolValue);
        EXPECT_EQ(stringValue(row.input), row.stringValue);
    }
}

// Stands outside the table because a NaN is unequal even to itself: no expected column could match
// it, so the real is checked with isnan. The integer conversions must single it out, since it can
// be neither truncated nor brought to a limit.
TEST(Value, NotANumberConvertsToZeroAndPrintsAsNan) {
    const QVariant nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(intValue(nan), 0);
    EXPECT_EQ(integerValue(nan), 0);
    EXPECT_TRUE(std::isnan(doubleValue(nan)));
    EXPECT_EQ(stringValue(nan), "nan");
    EXPECT_EQ(stringValue(-std::numeric_limits<double>::infinity()), "-inf");
}

// What a peer sends as a code, a count or an identifier: a whole number, or
// nothing, where the platform's conversions give 0 ("zero" is no success).
TEST(Value, ExactIntegersTakeOnlyWholeNumbersAndTheirText) {
    // An empty optional means "not a whole number", which keeps the text "0" (read as 0) apart
    // from the word "zero" (read as nothing). The real 3.0 passes because it has no fraction; 1e19
    // fails because the largest qint64 is about 9.22e18. Blanks around the digits are accepted,
    // but anything else left over, as in "1x", refuses the whole text.
    const struct {
        const char* what;
        QVariant input;
        std::optional<qint64> read;
    } cases[] = {
        {"integer", integer(42), 42},
        {"negative", integer(-7), -7},
        {"whole real", QVariant(3.0), 3},
        {"real with a fraction", QVariant(1.5), std::nullopt},
        {"real beyond range", QVariant(1e19), std::nullopt},
        {"not a number", QVariant(std::nan("")), std::nullopt},
        {"unsigned beyond range", QVariant::fromValue<quint64>(std::numeric_limits<quint64>::max()), std::nullopt},
        {"decimal text", QVariant(QStringLiteral("0")), 0},
        {"text with blanks and a sign", QVariant(QStringLiteral(" -12 ")), -12},
        {"a word", QVariant(QStringLiteral("zero")), std::nullopt},
        {"empty text", QVariant(QString()), std::nullopt},
        {"digits then more", QVariant(QStringLiteral("1x")), std::nullopt},
        {"fraction text", QVariant(QStringLiteral("1.5")), std::nullopt},
        {"hexadecimal text", QVariant(QStringLiteral("0x10")), std::nullopt},
        {"boolean", QVariant(false), std::nullopt},
        {"null", platform::null(), std::nullopt},
        {"absent", QVariant(), std::nullopt},
        {"dictionary", QVariant(QVariantMap{{"a", 1}}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exactInteger(c.input), c.read) << c.what;
}

TEST(Value, KindsKeepBooleansApartFromNumbersAndNumbersFromText) {
    // Integers of each width must end in the one kind Integer, character types included, while
    // bool has a kind of its own. QStringList and QVariantHash count as Array and Dictionary just
    // as the QVariant containers do, and a type outside the list, here QPoint, is Other rather
    // than Absent.
    const std::pair<QVariant, ValueKind> table[] = {
        {QVariant(), ValueKind::Absent},
        {null(), ValueKind::Null},
        {true, ValueKind::Boolean},
        {1, ValueKind::Integer},
        {QVariant::fromValue<qint64>(1), ValueKind::Integer},
        {QVariant::fromValue<quint64>(1), ValueKind::Integer},
        {QVariant::fromValue<long>(1), ValueKind::Integer},
        {QVariant::fromValue<ushort>(1), ValueKind::Integer},
        {QVariant::fromValue<signed char>(1), ValueKind::Integer},
        {QVariant::fromValue<uchar>(1), ValueKind::Integer},
        {QVariant::fromValue(char16_t(1)), ValueKind::Integer},
        {1.0, ValueKind::Real},
        {QVariant::fromValue(1.0f), ValueKind::Real},
        {"1", ValueKind::String},
        {QByteArray("1"), ValueKind::Data},
        {QDateTime::currentDateTimeUtc(), ValueKind::Date},
        {QVariantList{}, ValueKind::Array},
        {QStringList{}, ValueKind::Array},
        {QVariantMap{}, ValueKind::Dictionary},
        {QVariantHash{}, ValueKind::Dictionary},
        {QVariant::fromValue(QPoint(1, 2)), ValueKind::Other},
    };
    for (const auto& [value, kind] : table) {
        // An invalid QVariant has no type name to print, hence the word in its place.
        SCOPED_TRACE(value.typeName() ? value.typeName() : "absent");
        EXPECT_EQ(kindOf(value), kind);
    }
    // The literal true becomes a QVariant holding a bool, so these lines check that the predicates
    // go by the stored type and not by whether the value could be converted.
    EXPECT_FALSE(isNumber(true));
    EXPECT_FALSE(isInteger(true));
    EXPECT_TRUE(isBool(true));
    EXPECT_FALSE(isNumber("1"));
    EXPECT_TRUE(isNumber(1.5));
    EXPECT_FALSE(isInteger(1.5));
    EXPECT_TRUE(isNull(null()));
    // Null is a value that is present; an invalid QVariant is the lack of one, and must not pass
    // for null.
    EXPECT_FALSE(isNull(QVariant()));
    // number() keeps the kind of its argument: 3.0 stays Real although it is whole.
    EXPECT_TRUE(isInteger(number(qint64(3))));
    EXPECT_EQ(kindOf(number(3.0)), ValueKind::Real);
}

// The result is an optional list. An empty array succeeds with an empty list, which differs from
// failure; a single element that is not a string refuses the whole array, and a lone string is not
// wrapped into a list of one.
TEST(Value, StringListsTakeOnlyArraysOfStrings) {
    EXPECT_EQ(platform::stringList(QVariantList{"a", "b"}), (QStringList{"a", "b"}));
    EXPECT_EQ(platform::stringList(QStringList{"c"}), QStringList{"c"});
    EXPECT_EQ(platform::stringList(QVariantList{}), QStringList{});
    EXPECT_FALSE(platform::stringList(QVariantList{"a", 1}));
    EXPECT_FALSE(platform::stringList(QStringLiteral("a")));
    EXPECT_FALSE(platform::stringList(QVariant()));
}

// Covers quoting, escapes and indentation together. Inside a container a text stays bare only if
// it is simple: plain and v do, while a blank, a point, a minus sign, an underscore or no
// characters at all bring quotes. Numbers follow the same rule through their text, so 1 is bare
// but "-1" and "1.5" are quoted.
TEST(Value, DescriptionOfANestedDictionaryMatchesThePlatformsText) {
    const QVariantMap value{
        {"name", "plain"},
        {"key two", "a b"},
        {"list", QVariantList{1, "x y", QVariantMap{{"k", "v"}}, QVariantList{}}},
        {"data", QByteArray("\x01\x02\x03", 3)},
        {"date", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {"none", null()},
        {"quote", "say \"hi\"\\\n\t\x1b"},
        {QString::fromUtf8("café"), QString::fromUtf8("naïve 😀")},
        {"real", 1.5},
        {"negative", -1},
        {"flag", true},
        {"empty", ""},
        {"under_score", "a.b"},
        {"nested", QVariantMap{}},
    };
    // A raw literal, so each backslash below is a character of the output. Signs beyond ASCII are
    // written by UTF-16 unit, which makes the emoji two escapes, and the escape character 0x1b
    // appears in octal as \033. A nested container writes its own indentation before its opening
    // bracket, after the indentation of its entry: in the list that is 8 + 8 = 16 blanks. Entries
    // are ordered by key.
    const QString expected = QString::fromUtf8(R"({
    "caf\U00e9" = "na\U00efve \Ud83d\Ude00";
    data = {length = 3, bytes = 0x010203};
    date = "2024-01-02 03:04:05 +0000";
    empty = "";
    flag = 1;
    "key two" = "a b";
    list =     (
        1,
        "x y",
                {
            k = v;
        },
                (
        )
    );
    name = plain;
    negative = "-1";
    nested =     {
    };
    none = "<null>";
    quote = "say \"hi\"\\\n\t\033";
    real = "1.5";
    "under_score" = "a.b";
})");
    EXPECT_EQ(description(value), expected);
}

// At the top level a text is printed as it is, with neither quotes nor escapes; those begin inside
// a container.
TEST(Value, DescriptionOfTopLevelValues) {
    // Up to 24 bytes of data are printed whole. From 25 on, the first 16 and the last 8 appear in
    // groups of four: for 25 bytes the tail is 0x11 to 0x18. Dates are shown in UTC, so 05:04:05
    // at two hours ahead prints as 03:04:05. A hash has no order of its own, so its keys are
    // sorted, capitals first. The inner list of the last row is wrapped in a QVariant so that the
    // braces make a list of a list, not a copy.
    const std::pair<QVariant, QString> table[] = {
        {"a b", "a b"},
        {QString::fromUtf8("é \"q\""), QString::fromUtf8("é \"q\"")},
        {1.5, "1.5"},
        {-3, "-3"},
        {true, "1"},
        {null(), "<null>"},
        {QVariant(), "(null)"},
        {QDateTime(QDate(2024, 1, 2), QTime(5, 4, 5), Qt::OffsetFromUTC, 2 * 3600), "2024-01-02 03:04:05 +0000"},
        {QByteArray(), "{length = 0, bytes = 0x}"},
        {bytes(24), "{length = 24, bytes = 0x000102030405060708090a0b0c0d0e0f1011121314151617}"},
        {bytes(25), "{length = 25, bytes = 0x00010203 04050607 08090a0b 0c0d0e0f ... 11121314 15161718 }"},
        {bytes(32), "{length = 32, bytes = 0x00010203 04050607 08090a0b 0c0d0e0f ... 18191a1b 1c1d1e1f }"},
        {QVariantList{1, 2}, "(\n    1,\n    2\n)"},
        {QVariantList{}, "(\n)"},
        {QVariantMap{}, "{\n}"},
        {QStringList{"a", "b c"}, "(\n    a,\n    \"b c\"\n)"},
        {QVariantHash{{"b", 2}, {"a", 1}, {"C", 3}}, "{\n    C = 3;\n    a = 1;\n    b = 2;\n}"},
        {QVariantList{QVariant(QVariantList{1})}, "(\n        (\n        1\n    )\n)"},
    };
    for (const auto& [value, expected] : table) {
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(description(value), expected);
    }
}

// The quoted text is the localized description, else the debug description, else (null). With no
// user info the UserInfo part is left out altogether.
TEST(Value, DescriptionOfAnErrorNamesDomainCodeTextAndUserInfo) {
    EXPECT_EQ(description(Error("com.corvana.Halyard", 3)), "Error Domain=com.corvana.Halyard Code=3 \"(null)\"");
    QVariantMap info{{Error::LocalizedDescriptionKey, "The request timed out."}, {"NSErrorFailingURLStringKey", "https://h/x"}};
    // An error inside the user info is printed by the same rules, nested in the outer text.
    info.insert(Error::UnderlyingErrorKey, QVariant::fromValue(Error("inner", -2)));
    EXPECT_EQ(description(Error("NSURLErrorDomain", -1001, info)),
              "Error Domain=NSURLErrorDomain Code=-1001 \"The request timed out.\" UserInfo={"
              "NSErrorFailingURLStringKey=https://h/x, NSLocalizedDescription=The request timed out., "
              "NSUnderlyingError=Error Domain=inner Code=-2 \"(null)\"}");
    EXPECT_EQ(description(Error("NSCocoaErrorDomain", 3840, QVariantMap{{"NSDebugDescription", "Garbage at end."}})),
              "Error Domain=NSCocoaErrorDomain Code=3840 \"Garbage at end.\" UserInfo={NSDebugDescription=Garbage at end.}");
}

// Qt's containers and strings share their buffer when copied, so equal contents prove nothing
// here; the test compares buffer addresses at each level, the list and then its text and data.
TEST(Value, DeepCopySharesNoStorageWithTheOriginal) {
    const QVariantMap original{{"list", QVariantList{"text", QByteArray("data")}}, {"n", 1}};
    const QVariant copy = deepCopy(original);
    EXPECT_EQ(copy, QVariant(original));

    // Constant locals: reading an element through operator[] on a list that is not const could
    // detach it, and the addresses would then differ for the wrong reason.
    const QVariantList originalList = original.value("list").toList();
    const QVariantList copiedList = copy.toMap().value("list").toList();
    EXPECT_NE(originalList.constData(), copiedList.constData());
    EXPECT_NE(originalList[0].toString().constData(), copiedList[0].toString().constData());
    // EXPECT_NE compares character pointers by address, not by the text behind them.
    EXPECT_NE(originalList[1].toByteArray().constData(), copiedList[1].toByteArray().constData());
    EXPECT_EQ(kindOf(copy.toMap().value("n")), ValueKind::Integer);
}

// Only an invalid QVariant is dropped. false and null() are values and stay, each with its kind.
TEST(Value, DictionaryBuilderLeavesOutAbsentValuesButKeepsNull) {
    const QVariantMap map = DictionaryBuilder({{"kept", 1}})
                                .set("absent", QVariant())
                                .set("null", null())
                                .set("flag", false)
                                .map();
    // QVariantMap gives its keys sorted, so the expected list is alphabetical and not in the order
    // of the set calls.
    EXPECT_EQ(map.keys(), (QStringList{"flag", "kept", "null"}));
    EXPECT_TRUE(isBool(map.value("flag")));
    EXPECT_TRUE(isNull(map.value("null")));
}
