// The check-digit validators, with their sample numbers and quirks, and the
// recognition handler that runs them on every match of a pattern.

#include "pii/PIIRecognitionHdlr.h"
#include "pii/PIIValidator.h"
#include "pii/PatternFigures.h"
#include "support/FrameworkBundle.h"
#include "KelvaneTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kelvane;

namespace {

struct ValidatorCase {
    std::function<bool(const QString&)> validator;
    const char* validatorName;
    QString text;
    bool valid;
};

#define CASE(fn, text, valid) ValidatorCase{&PIIValidator::fn, #fn, QStringLiteral(text), valid}

class Validators : public ::testing::Test {
protected:
    void SetUp() override { KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(log); }
    void TearDown() override {
        KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr);
        support::FrameworkBundle::setResourceDirectoryForTesting(std::nullopt);
    }
    std::shared_ptr<test::RecordingDelegate> log = std::make_shared<test::RecordingDelegate>();
};

} // namespace

TEST_F(Validators, CheckDigitSchemesWithTheirSamplesAndQuirks) {
    const std::vector<ValidatorCase> cases{
        CASE(isLuhnAlgorithmSuccessful, "", true),
        CASE(isLuhnAlgorithmSuccessful, "79927398713", true),
        CASE(isLuhnAlgorithmSuccessful, "79927398710", false),
        CASE(isLuhnAlgorithmSuccessful, "4111 1111", false),
        CASE(isLuhnAlgorithmSuccessful, "7992739871a", false),

        CASE(isCreditCardValid, "4111111111111111", true),
        CASE(isCreditCardValid, "4111 1111\t1111\n1111", true),
        CASE(isCreditCardValid, "4111-1111-1111-1111", true),
        CASE(isCreditCardValid, "3782-822463-10005", true),
        CASE(isCreditCardValid, "4111–1111 1111—1111", true),
        CASE(isCreditCardValid, "-4111111111111111", true),     // a dash is never the first digit
        CASE(isCreditCardValid, "4111-1111-1111-1112", false),
        CASE(isCreditCardValid, "4111.1111.1111.1111", false),  // other separators are not removed
        CASE(isCreditCardValid, "4111111111111112", false),
        CASE(isCreditCardValid, "2223000048400011", false),  // Luhn holds, but 2 is no accepted first digit
        CASE(isCreditCardValid, "0000000000000000", false),
        CASE(isCreditCardValid, "34", true),                 // no length rule
        CASE(isCreditCardValid, "", false),

        CASE(isSocialInsuranceNumberValid, "046-454-286", false),  // sample, compared as a whole
        CASE(isSocialInsuranceNumberValid, "046 454 286", true),
        CASE(isSocialInsuranceNumberValid, "130-692-544", false),
        CASE(isSocialInsuranceNumberValid, "---", true),           // no digits at all pass

        CASE(isPersonalPublicServiceNumberValid, "1234567FA", false),
        CASE(isPersonalPublicServiceNumberValid, "1234567TW", false),
        CASE(isPersonalPublicServiceNumberValid, "1234567T", true),
        CASE(isPersonalPublicServiceNumberValid, "PPSN:1234567T", true),
        CASE(isPersonalPublicServiceNumberValid, "1234567A", false),
        CASE(isPersonalPublicServiceNumberValid, "1234567", false),

        CASE(isCPFNumberValid, "123.456.789-09", false),  // sample
        CASE(isCPFNumberValid, "12345678909", true),
        CASE(isCPFNumberValid, "111.444.777-35", true),
        CASE(isCPFNumberValid, "١٢٣٤٥٦٧٨٩٠٩", true),       // any script's digits count
        CASE(isCPFNumberValid, "1234567890", false),
        CASE(isCPFNumberValid, "123456789091", false),

        CASE(isNationalHealthIndexNumberValid, "CGC2720", false),  // sample
        CASE(isNationalHealthIndexNumberValid, "JKL0009", true),
        CASE(isNationalHealthIndexNumberValid, "NHI: JKL0009", true),
        CASE(isNationalHealthIndexNumberValid, "JKL0130", false),  // remainder 0
        CASE(isNationalHealthIndexNumberValid, "ALU18AT", true),   // newer layout
        CASE(isNationalHealthIndexNumberValid, "ALU18AS", false),
        CASE(isNationalHealthIndexNumberValid, "JKL009", false),

        CASE(isResidentIDCardValid, "11010519491231002X", true),
        CASE(isResidentIDCardValid, "110105194912310020", false),
        CASE(isResidentIDCardValid, "1111111111111111111", false),  // 19 characters
        CASE(isResidentIDCardValid, "1", true),
        CASE(isResidentIDCardValid, "", false),

        CASE(isTaiwanIDCardValid, "A123456789", false),  // sample
        CASE(isTaiwanIDCardValid, "Z123456789", false),  // the sample, whatever the letter
        CASE(isTaiwanIDCardValid, "B120000008", true),
        CASE(isTaiwanIDCardValid, "B120000009", false),

        CASE(isSingaporeIDCardValid, "S1234567D", true),
        CASE(isSingaporeIDCardValid, "s1234567D", false),
        CASE(isSingaporeIDCardValid, "T1234567J", true),  // T adds 4
        CASE(isSingaporeIDCardValid, "T1234567D", false),
        CASE(isSingaporeIDCardValid, "M1234567D", false),

        CASE(isHongKongIDCardValid, "A123456(3)", false),  // sample
        CASE(isHongKongIDCardValid, "A1234563", true),
        CASE(isHongKongIDCardValid, "A1000090", true),     // remainder 0 wants 0
        CASE(isHongKongIDCardValid, "A100004A", true),     // remainder 1 wants A
        CASE(isHongKongIDCardValid, "A1000041", false),

        CASE(isAustralianTaxFileNumberValid, "123 456 782", false),  // sample
        CASE(isAustralianTaxFileNumberValid, "123456782", true),
        CASE(isAustralianTaxFileNumberValid, "12345678", false),
        CASE(isAustralianTaxFileNumberValid, "1234567820", false),

        CASE(isJapanMyNumberValid, "123456789018", true),  // weights 6 5 4 3 2 7 6 5 4 3 2
        CASE(isJapanMyNumberValid, "1234 5678 9018", true),
        CASE(isJapanMyNumberValid, "123456789011", false),
        CASE(isJapanMyNumberValid, "0", true),
        CASE(isJapanMyNumberValid, "5", false),
        CASE(isJapanMyNumberValid, "", false),
    };
    for (const ValidatorCase& c : cases)
        EXPECT_EQ(c.validator(c.text), c.valid) << c.validatorName << "(" << c.text.toStdString() << ")";
}

TEST_F(Validators, EachValidatorButMyNumberLogsItsName) {
    PIIValidator::isCreditCardValid(QStringLiteral("4111111111111111"));
    PIIValidator::isJapanMyNumberValid(QStringLiteral("123456789018"));
    EXPECT_EQ(log->messages(), (QStringList{QStringLiteral("isCreditCardValid(_:)"), QStringLiteral("isLuhnAlgorithmSuccessful(for:)")}));
}

TEST_F(Validators, RoutingNumbersMustPassTheSumAndBeListed) {
    PIIValidator validator;
    EXPECT_TRUE(validator.isRoutingNumberValid(QStringLiteral("021000021")));
    EXPECT_TRUE(log->contains(QStringLiteral("Routing number matched")));
    EXPECT_FALSE(validator.isRoutingNumberValid(QStringLiteral("011000002")));  // the sum holds, not listed
    EXPECT_FALSE(validator.isRoutingNumberValid(QStringLiteral("02100002")));

    log->clear();
    EXPECT_FALSE(validator.isRoutingNumberValid(QStringLiteral("123456789")));  // the lookup runs all the same
    EXPECT_TRUE(log->contains(QStringLiteral("checkIfRoutingNumbersExistsInList(number:)")));
}

TEST_F(Validators, WithoutTheRoutingListEveryLookupFailsAndTriesAgain) {
    QTemporaryDir empty;
    support::FrameworkBundle::setResourceDirectoryForTesting(empty.path());
    PIIValidator validator;
    EXPECT_FALSE(validator.isRoutingNumberValid(QStringLiteral("021000021")));
    EXPECT_FALSE(validator.isRoutingNumberValid(QStringLiteral("021000021")));
    EXPECT_EQ(log->count(QStringLiteral("Routing number list not found")), 2);
    EXPECT_EQ(log->count(QStringLiteral("getRoutingNumberList()")), 2);
}

TEST_F(Validators, ARoutingListOfTheWrongShapeCountsAsMissing) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Routing_Numbers_List.plist")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Numbers</key><array>"
               "<dict><key>Routing Number</key><integer>21000021</integer></dict></array></dict></plist>");
    file.close();
    support::FrameworkBundle::setResourceDirectoryForTesting(folder.path());
    PIIValidator validator;
    EXPECT_FALSE(validator.isRoutingNumberValid(QStringLiteral("021000021")));
    EXPECT_FALSE(validator.routingNumbersList());
}

TEST_F(Validators, HandlerReturnsTheLastAcceptedMatchAsItOccurs) {
    PIIRecognitionHdlr handler;
    struct Case {
        PiiTypes type;
        QString pattern;
        QString text;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {PiiTypes::CreditCard, test::cardPattern, QStringLiteral("4111 1111 1111 1111 and 5555 5555 5555 4444"), QStringLiteral("5555 5555 5555 4444")},
        {PiiTypes::CreditCard, test::cardPattern, QStringLiteral("card 4111 1111 1111 1112"), std::nullopt},
        {PiiTypes::CreditCard, test::cardPattern, QStringLiteral("card 4111-1111-1111-1111"), QStringLiteral("4111-1111-1111-1111")},
        {PiiTypes::SSN, test::ssnPattern, QStringLiteral("123-45-6789, 234-56-7890 or 345-67-8901"), QStringLiteral("345-67-8901")},
        {PiiTypes::SocialInsuranceNumber, QStringLiteral("\\d{3}[- ]\\d{3}[- ]\\d{3}"), QStringLiteral("SIN 046-454-286"), std::nullopt},
        {PiiTypes::SocialInsuranceNumber, QStringLiteral("\\d{3}[- ]\\d{3}[- ]\\d{3}"), QStringLiteral("SIN 046 454 286"), QStringLiteral("046 454 286")},
        {PiiTypes::CreditCard, QStringLiteral("("), QStringLiteral("4111 1111 1111 1111"), std::nullopt},
        {PiiTypes::SSN, QStringLiteral("("), QStringLiteral("123-45-6789"), std::nullopt},
        {PiiTypes::SSN, test::ssnPattern, QStringLiteral("no number here"), std::nullopt},
        {PiiTypes::None, QStringLiteral("(?i)TOTAL"), QStringLiteral("total"), QStringLiteral("total")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handler.recognizePII(c.type, c.pattern, c.text), c.expected) << c.text.toStdString();

    log->clear();
    EXPECT_FALSE(handler.recognizePII(PiiTypes::SSN, QStringLiteral("[0-9"), QStringLiteral("123")));
    ASSERT_EQ(log->messages().size(), 1);
    EXPECT_TRUE(log->messages().front().startsWith(QStringLiteral("Invalid RegEx:")));
}

TEST_F(Validators, MatchingIsCaseSensitiveAndAnchorsBindTheWholeText) {
    EXPECT_FALSE(PIIRecognitionHdlr::matches(QStringLiteral("CVV"), {QStringLiteral("cvv")}));
    EXPECT_FALSE(PIIRecognitionHdlr::matches(QStringLiteral("^\\d+$"), {QStringLiteral("12\n34")}));
    EXPECT_EQ(PIIRecognitionHdlr::matches(QStringLiteral("\\d+"), {QStringLiteral("none"), QStringLiteral("1 22")}),
              (QStringList{QStringLiteral("1"), QStringLiteral("22")}));
    EXPECT_FALSE(PIIRecognitionHdlr::matches(QStringLiteral("\\d"), {}));
}

TEST_F(Validators, RoutingMatchesFailWithoutTheList) {
    QTemporaryDir empty;
    support::FrameworkBundle::setResourceDirectoryForTesting(empty.path());
    PIIRecognitionHdlr handler;
    EXPECT_FALSE(handler.recognizePII(PiiTypes::RoutingNumber, test::routingPattern, QStringLiteral("021000021")));
}

// The fewest figures a pattern's matches hold in a row that no lower-case
// letter interrupts, by which lines too short for any of them are not read;
// what the reading cannot follow gives nothing.
TEST(PatternFigures, CountWhatEveryMatchMustHoldInARow) {
    const std::pair<QString, std::optional<int>> cases[] = {
        {test::serverCardPattern, 13},
        {test::cardPattern, 16},
        {test::ssnPattern, 9},
        {test::routingPattern, 9},
        {test::cpfPattern, 11},
        {QStringLiteral("\\b[STFG]\\d{7}[A-Z]\\b"), 9},
        {QStringLiteral("\\d{3}[ -]\\d{3}[ -]\\d{3}"), 9},
        {QStringLiteral("(\\d{2}|\\d{4})-?x"), 2},
        {QStringLiteral("(?=\\d{5})\\d+"), 1},
        {QStringLiteral("\\d*"), 0},
        {QStringLiteral("[0-9a-f]{4}"), 0},
        {QStringLiteral("[A-Z0-9]{4}"), 4},
        {QStringLiteral("[^0-9]{4}"), 0},
        {QStringLiteral("Card: \\d{4}"), 4},
        {QStringLiteral("CARD: \\d{4}"), 8},
        {QStringLiteral("[A-Za-z]{2}\\d{6}"), 6},
        {QStringLiteral("\\d{4}.\\d{4}\\w\\d{2}"), 4},
        {QStringLiteral("\\d{2}(x\\d{3})?"), 2},
        {QStringLiteral("(\\d{3}x){2}\\d{5}"), 5},
        {QStringLiteral("(x\\d{3}x){2}"), 3},
        {QStringLiteral("\\b[A-HJ-NP-Z]{3}\\d{4}\\b"), 7},
        {QStringLiteral("(?i)card \\d{4}"), std::nullopt},
        {QStringLiteral("(\\d)\\1{3}"), std::nullopt},
        {QStringLiteral("(\\d{4}"), std::nullopt},
        {QStringLiteral("\\d{4}]?"), 4},
        {QStringLiteral("[\\d]{2,}"), 2},
    };
    for (const auto& [pattern, figures] : cases)
        EXPECT_EQ(minimumFigures(pattern), figures) << pattern.toStdString();
}

