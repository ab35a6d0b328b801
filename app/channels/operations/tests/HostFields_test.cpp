// The rules of a host's identifiers and the older field names.

#include "app/channels/operations/HostFieldRules.h"
#include "app/foundation/LocalizedText.h"
#include "platform/Bundle.h"
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>

namespace {

using tessera::HostFieldRules;

// Runs tables of sample messages through two HostFieldRules functions and compares the verdicts
// and error texts with the expected ones. Both tests hand their rows and one rule to check(),
// which does all the comparing. SetUp points the main bundle at the application's resources before
// the expected texts are looked up, and TearDown sets an empty path again so that the choice does
// not outlast the test.
class HostFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
    }
    void TearDown() override { platform::Bundle::setMainForTesting(QString()); }

    struct Row {
        QVariantMap message;
        const char* refusal;  // nullptr: passes
    };
    static void check(const std::vector<Row>& rows, bool (*rule)(const QVariantMap&, platform::OptionalError*)) {
        for (const Row& row : rows) {
            SCOPED_TRACE(QStringList(row.message.keys()).join(QLatin1Char(',')).toStdString() + " " +
                         (row.refusal ? row.refusal : "passes"));
            platform::OptionalError error;
            EXPECT_EQ(rule(row.message, &error), row.refusal == nullptr);
            EXPECT_EQ(rule(row.message, nullptr), row.refusal == nullptr) << "no error asked for";
            if (!row.refusal)
                continue;
            // A missing error ends the whole table here, because the lines below dereference it.
            ASSERT_TRUE(error);
            // Two empty texts would satisfy the comparison below, so the text is first required to
            // be there.
            EXPECT_FALSE(error->domain().isEmpty());
            // The error's domain carries the localized sentence itself and its code stays 0, so
            // refusals differ only by text.
            EXPECT_EQ(error->domain(), tessera::localizedText(QLatin1String(row.refusal)));
            EXPECT_EQ(error->code(), 0);
        }
    }
};

// The limits are tried on both sides: 20 digits pass and 21 do not, 100 characters pass and 101 do
// not. An absent field is not the same as an empty one: an empty CASEID passes, an absent one is
// refused for its characters. With a 21-digit CASEID and an empty INTERACTION_ID, the case length
// is the error reported.
TEST_F(HostFieldsTest, CaseAndInteractionIdentifiersInRuleOrder) {
    const QString ixn = QStringLiteral("ixn");
    check({
              {{{"CASEID", QString(20, QLatin1Char('1'))}, {"INTERACTION_ID", ixn}}, nullptr},
              {{{"CASEID", QString(21, QLatin1Char('1'))}, {"INTERACTION_ID", ixn}}, "LOC_TSSCaseIdLen"},
              {{{"CASEID", QString(21, QLatin1Char('1'))}, {"INTERACTION_ID", QString("")}}, "LOC_TSSCaseIdLen"},
              {{{"CASEID", "12a"}, {"INTERACTION_ID", ixn}}, "LOC_InValidCharacterSet"},
              {{{"CASEID", QString("")}, {"INTERACTION_ID", ixn}}, nullptr},
              {{{"INTERACTION_ID", ixn}}, "LOC_InValidCharacterSet"},
              {{{"CASEID", "1"}, {"INTERACTION_ID", QString("")}}, "LOC_TSSInteractionIdEmpty"},
              {{{"CASEID", "1"}, {"INTERACTION_ID", QString(100, QLatin1Char('a'))}}, nullptr},
              {{{"CASEID", "1"}, {"INTERACTION_ID", QString(101, QLatin1Char('a'))}}, "LOC_TSSInteractionIdLen"},
              {{{"CASEID", "1"}, {"INTERACTION_ID", "two words and-dash_9"}}, nullptr},
              {{{"CASEID", "1"}, {"INTERACTION_ID", "dot.ted"}}, "LOC_InValidCharacterSet"},
              {{{"CASEID", "1"}}, "LOC_InValidCharacterSet"},
          },
          &HostFieldRules::validateForQuilletMandatoryFields);
}

// Here an absent field is accepted, so even the empty message passes; only fields that are present
// are judged. When interactionId and StationId are both empty, the interaction's error is the one
// reported.
TEST_F(HostFieldsTest, TheOlderFieldNames) {
    check({
              {{}, nullptr},
              {{{"interactionId", QString("")}}, "LOC_TSSInteractionIdEmpty"},
              {{{"interactionId", QString(101, QLatin1Char('a'))}}, "LOC_TSSInteractionIdLen"},
              {{{"StationId", QString("")}}, "LOC_TSSStationIdEmpty"},
              {{{"StationId", QString(50, QLatin1Char('s'))}}, nullptr},
              {{{"StationId", QString(51, QLatin1Char('s'))}}, "LOC_TSSStationIdLen"},
              {{{"CaseId", QString(21, QLatin1Char('1'))}}, "LOC_TSSCaseIdLen"},
              {{{"interactionId", QString("")}, {"StationId", QString("")}}, "LOC_TSSInteractionIdEmpty"},
          },
          &HostFieldRules::validateForMandatoryFields);
}

} // namespace
