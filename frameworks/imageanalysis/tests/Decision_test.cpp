// The frame pipeline and its text recognition decision, driven through the
// image processor with a scripted recognizer and classifier.

#include "KelvaneError.h"
#include "KelvaneImageProcessor.h"
#include "explicitcontent/ExplicitContentClassifier.h"
#include "pipeline/ImageProcessingManager.h"
#include "support/FrameworkBundle.h"
#include "testing/TemporaryHome.h"
#include "KelvaneTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using namespace kelvane;
using test::record;

namespace {

struct Report {
    bool errorPresent = false;
    ImageProcessorResult result = ImageProcessorResult::None;
    std::optional<PiiTypes> type;
    std::optional<PIIQuadrant> quadrant;
    std::optional<QRectF> rect;
};

class Pipeline : public ::testing::Test {
protected:
    void TearDown() override { KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr); }

    void create(const QJsonArray& records, qint64 confidanceFrameCount = 1,
                std::function<void(QJsonObject&)> change = {}, std::shared_ptr<KelvaneWindow> window = {}) {
        QJsonObject json = test::configurationJson(records, confidanceFrameCount);
        if (change)
            change(json);
        auto created = KelvaneImageProcessor::create(test::configuration(json), std::move(window), false, log,
                                                     scripted.services());
        ASSERT_TRUE(created) << created.error().localizedDescription().toStdString();
        processor = std::move(created.value());
    }

    // Runs one frame and returns its reports (exactly one is expected). Each
    // frame differs from the last, as frames that read differently do.
    std::vector<Report> frame(int screenQualityMode = 2) {
        image.setPixel(0, 0, qRgb(0, 0, int(sent.size() % 256)));
        sent.push_back(image);
        std::vector<Report> reports;
        processor->process(image, screenQualityMode,
                           [&](const std::optional<platform::Error>& error, ImageProcessorResult result,
                               std::optional<PiiTypes> type, std::optional<PIIQuadrant> quadrant, std::optional<QRectF> rect) {
                               reports.push_back(Report{error.has_value(), result, type, quadrant, rect});
                           });
        return reports;
    }

    Report onlyReport(int screenQualityMode = 2) {
        const auto reports = frame(screenQualityMode);
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? Report{} : reports.front();
    }

    Report lines(const QStringList& text) {
        scripted.text->pushLines(text);
        return onlyReport();
    }

    testing_support::TemporaryHome home;
    test::ScriptedServices scripted;
    std::shared_ptr<test::RecordingDelegate> log = std::make_shared<test::RecordingDelegate>();
    std::unique_ptr<KelvaneImageProcessor> processor;
    QImage image = [] {
        QImage frame(64, 36, QImage::Format_RGB32);
        frame.fill(QColor(20, 120, 220));
        return frame;
    }();
    std::vector<QImage> sent;
};

const QJsonObject creditCard = record(QStringLiteral("CreditCard"), test::cardPattern);
const QJsonObject ssn = record(QStringLiteral("SSN"), test::ssnPattern);

} // namespace

TEST_F(Pipeline, ACardNumberIsReportedAtOnce) {
    create(QJsonArray{creditCard}, 3);
    const Report report = lines({QStringLiteral("Card 4111 1111 1111 1111")});
    EXPECT_FALSE(report.errorPresent);
    EXPECT_EQ(report.result, ImageProcessorResult::Pii);
    EXPECT_EQ(report.type, PiiTypes::CreditCard);
    EXPECT_EQ(report.quadrant, PIIQuadrant::TopLeft);
    ASSERT_TRUE(report.rect);
    EXPECT_TRUE(isNullRect(*report.rect));  // no window to convert into
}

TEST_F(Pipeline, AnIdentityNumberIsReportedOnceConfirmed) {
    create(QJsonArray{ssn, record(QStringLiteral("CPF"), test::cpfPattern)}, 2);
    Report report = lines({QStringLiteral("SSN 123-45-6789")});
    EXPECT_EQ(report.result, ImageProcessorResult::None);
    EXPECT_FALSE(report.type);  // a fresh pipeline has no kind yet
    EXPECT_EQ(report.quadrant, PIIQuadrant::TopLeft);

    report = lines({QStringLiteral("SSN 123-45-6789")});
    EXPECT_EQ(report.result, ImageProcessorResult::Pii);
    EXPECT_EQ(report.type, PiiTypes::SSN);

    // The best count outlives the string: another kind is now reported at once.
    report = lines({QStringLiteral("CPF 111.444.777-35")});
    EXPECT_EQ(report.type, PiiTypes::CPF);
}

TEST_F(Pipeline, TheReportStaysUntilEnoughFramesWithoutPersonalData) {
    create(QJsonArray{creditCard}, 3);
    ASSERT_EQ(lines({QStringLiteral("4111 1111 1111 1111")}).result, ImageProcessorResult::Pii);
    for (int i = 0; i < 2; ++i) {
        const Report report = lines({QStringLiteral("nothing here")});
        EXPECT_EQ(report.result, ImageProcessorResult::Pii);
        EXPECT_EQ(report.type, PiiTypes::CreditCard);
        EXPECT_TRUE(report.quadrant);
    }
    const Report cleared = lines({QStringLiteral("nothing here")});
    EXPECT_EQ(cleared.result, ImageProcessorResult::None);
    EXPECT_EQ(cleared.type, PiiTypes::None);
    EXPECT_FALSE(cleared.quadrant);
    EXPECT_FALSE(cleared.rect);
    EXPECT_TRUE(log->contains(QStringLiteral("PII False Count:3")));
}

TEST_F(Pipeline, RecordsAreTriedInOrderAndTheFirstFindingEndsTheFrame) {
    create(QJsonArray{record(QStringLiteral("RoutingNumber"), test::routingPattern), ssn});
    const Report report = lines({QStringLiteral("SSN 123-45-6789"), QStringLiteral("Routing 021000021")});
    EXPECT_EQ(report.type, PiiTypes::SSN);
    EXPECT_EQ(log->count(QStringLiteral("isRoutingNumberValid(_:)")), 0);  // the routing line was never read
}

// With a confirmation count of one the number found first is confirmed at
// once, and a card after it is the frame's finding all the same: the mask
// then says where the card is, and a kind that the application only reports
// (an insurance number) leaves no card bare.
TEST_F(Pipeline, WithACountOfOneACardAfterAnotherNumberIsStillTheFramesFinding) {
    const QJsonObject insurance =
        record(QStringLiteral("NationalInsuranceNumber"), QStringLiteral("\\b[A-Z]{2} \\d{2} \\d{2} \\d{2} [A-D]\\b"));
    const QJsonObject sampleCard = record(QStringLiteral("CreditCard"), test::cardPattern, {QStringLiteral("Sample")});
    const QJsonObject labelledSsn = record(QStringLiteral("SSN"), test::ssnPattern, {QStringLiteral("Social Security")});
    struct Case {
        const char* name;
        QJsonArray records;
        QStringList lines;
        PiiTypes type;
    };
    const Case cases[] = {
        {"an SSN, the card lines later", {ssn, creditCard},
         {QStringLiteral("SSN 123-45-6789"), QStringLiteral("Phone"), QStringLiteral("4111 1111 1111 1111")}, PiiTypes::CreditCard},
        {"an insurance number, then the card", {insurance, creditCard},
         {QStringLiteral("QQ 12 34 56 C"), QStringLiteral("Address"), QStringLiteral("4111 1111 1111 1111")}, PiiTypes::CreditCard},
        {"an SSN under its label, the card below", {labelledSsn, creditCard},
         {QStringLiteral("Social Security Number"), QStringLiteral("123-45-6789"), QStringLiteral("4111 1111 1111 1111")},
         PiiTypes::CreditCard},
        {"an SSN alone", {ssn, creditCard}, {QStringLiteral("SSN 123-45-6789"), QStringLiteral("Phone")}, PiiTypes::SSN},
        {"an SSN and a sample card", {ssn, sampleCard}, {QStringLiteral("SSN 123-45-6789"), QStringLiteral("Sample 4111 1111 1111 1111")},
         PiiTypes::SSN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create(c.records, 1);
        const Report report = lines(c.lines);
        EXPECT_EQ(report.result, ImageProcessorResult::Pii);
        EXPECT_EQ(report.type, c.type);
    }
}

// A dense sheet: a number that waits for a later frame's confirmation comes
// first, a card after it. The card's frame is masked on its first frame,
// whether the card shares the number's line or comes lines later; a sample
// card does not count, and without a card the number stands as it would.
// On a form whose labels are keywords of their kinds, a label ends the first
// pass before the value under it and the second pass looks for the label's
// kind alone: a card under its own label, or after a number that waits, is
// masked on its first frame all the same; a card beside its label stays a
// sample.
TEST_F(Pipeline, ANumberThatWaitsForConfirmationDoesNotHideACardAfterIt) {
    const QJsonArray sheetRecords{ssn, record(QStringLiteral("CreditCard"), test::cardPattern, {QStringLiteral("Sample")})};
    const QJsonArray formRecords{record(QStringLiteral("SSN"), test::ssnPattern, {QStringLiteral("Social Security")}),
                                 record(QStringLiteral("CreditCard"), test::cardPattern, {QStringLiteral("Card number")})};
    struct Case {
        const char* name;
        const QJsonArray& records;
        QStringList lines;
        ImageProcessorResult result;
        std::optional<PiiTypes> type;
    };
    const Case cases[] = {
        {"the card on the number's line", sheetRecords,
         {QStringLiteral("Name    SSN 123-45-6789    Card 4111 1111 1111 1111    Exp 04/29"), QStringLiteral("Totals")},
         ImageProcessorResult::Pii, PiiTypes::CreditCard},
        {"the card lines later", sheetRecords,
         {QStringLiteral("SSN 123-45-6789"), QStringLiteral("Account"), QStringLiteral("Total"), QStringLiteral("Amount"),
          QStringLiteral("Balance"), QStringLiteral("4111 1111 1111 1111")},
         ImageProcessorResult::Pii, PiiTypes::CreditCard},
        {"only a sample card", sheetRecords, {QStringLiteral("SSN 123-45-6789"), QStringLiteral("Sample 4111 1111 1111 1111")},
         ImageProcessorResult::None, std::nullopt},
        {"no card", sheetRecords, {QStringLiteral("SSN 123-45-6789"), QStringLiteral("nothing else")}, ImageProcessorResult::None,
         std::nullopt},
        {"an SSN under its label, a card under its own", formRecords,
         {QStringLiteral("Social Security Number"), QStringLiteral("123-45-6789"), QStringLiteral("Card number"),
          QStringLiteral("4111 1111 1111 1111")},
         ImageProcessorResult::Pii, PiiTypes::CreditCard},
        {"a card under its label", formRecords, {QStringLiteral("Card number"), QStringLiteral("4111 1111 1111 1111")},
         ImageProcessorResult::Pii, PiiTypes::CreditCard},
        {"a card beside its label", formRecords,
         {QStringLiteral("Social Security Number"), QStringLiteral("123-45-6789"), QStringLiteral("Card number 4111 1111 1111 1111")},
         ImageProcessorResult::None, std::nullopt},
        {"an SSN under its label alone", formRecords, {QStringLiteral("Social Security Number"), QStringLiteral("123-45-6789")},
         ImageProcessorResult::None, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create(c.records, 2);
        const Report report = lines(c.lines);
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(report.type, c.type);
    }
}

TEST_F(Pipeline, PaymentFormRecordsFollowTheirStatusAndOrder) {
    create(QJsonArray{record(QStringLiteral("PaymentWindow"), std::nullopt, {}, QStringLiteral("disabled")), creditCard});
    lines({QStringLiteral("Enter your card information")});
    EXPECT_EQ(log->count(QStringLiteral("isPaymentWindowDetected(from:)")), 0);
    EXPECT_EQ(log->count(QStringLiteral("PII is disabled=PaymentWindow")), 1);

    log->clear();
    create(QJsonArray{creditCard, record(QStringLiteral("PaymentWindow"), std::nullopt)});
    lines({QStringLiteral("4111 1111 1111 1111 CVV")});
    EXPECT_EQ(log->count(QStringLiteral("isPaymentWindowDetected(from:)")), 0);
}

TEST_F(Pipeline, APaymentFormNeedsEveryKeywordGroupInOneFrame) {
    create(QJsonArray{record(QStringLiteral("PaymentWindow"), std::nullopt)});
    const QStringList form{QStringLiteral("Enter your card information"), QStringLiteral("Credit/Debit Card Number"),
                           QStringLiteral("Expiration MM/YY"), QStringLiteral("Visa"), QStringLiteral("CVV")};
    const Report report = lines(form);
    EXPECT_EQ(report.result, ImageProcessorResult::Pii);
    EXPECT_EQ(report.type, PiiTypes::PaymentWindow);
    EXPECT_TRUE(log->contains(QStringLiteral("isPaymentWindowDetected(from:)4-C_Eyci_CDCN_EMY_V_M_A_D")));

    create(QJsonArray{record(QStringLiteral("PaymentWindow"), std::nullopt)}, 1);
    EXPECT_EQ(lines(form.mid(0, 3)).result, ImageProcessorResult::None);
    EXPECT_EQ(lines(form.mid(3)).result, ImageProcessorResult::None);

    // A line with two keywords counts only for the first of them.
    create(QJsonArray{record(QStringLiteral("PaymentWindow"), std::nullopt)}, 1);
    EXPECT_EQ(lines({form[0], form[1], form[2], QStringLiteral("CVV Visa")}).result, ImageProcessorResult::None);
    EXPECT_EQ(processor->imageProcessorManager().userCredentialsList().size(), 0);
}

TEST_F(Pipeline, ACardNumberBesideItsKeywordIsNoFindingButKeepsItsQuadrant) {
    create(QJsonArray{record(QStringLiteral("CreditCard"), test::cardPattern, {QStringLiteral("Sample")})}, 3);
    const Report report = lines({QStringLiteral("Sample 4111 1111 1111 1111")});
    EXPECT_TRUE(log->contains(QStringLiteral("Kelvane Framework: PII Detection status=false")));
    EXPECT_EQ(report.result, ImageProcessorResult::None);
    EXPECT_EQ(report.quadrant, PIIQuadrant::TopLeft);
}

TEST_F(Pipeline, AKeywordStartsASecondPassOverEveryLine) {
    create(QJsonArray{creditCard, record(QStringLiteral("RoutingNumber"), test::routingPattern, {QStringLiteral("Routing")})});
    // The keyword ends the first pass on the first line; the second finds the number.
    const Report report = lines({QStringLiteral("Routing number"), QStringLiteral("021000021")});
    EXPECT_TRUE(log->contains(QStringLiteral("PII likely present")));
    EXPECT_EQ(report.result, ImageProcessorResult::Pii);
    EXPECT_EQ(report.type, PiiTypes::RoutingNumber);
}

TEST_F(Pipeline, UnknownRecordNamesAreSilentFirstAndLoggedInTheSecondPass) {
    create(QJsonArray{record(QStringLiteral("Passport"), QStringLiteral("P\\d+")),
                      record(QStringLiteral("SSN"), QStringLiteral("\\d{3}-\\d{2}-\\d{4}\\b"), {QStringLiteral("Social")})});
    lines({QStringLiteral("first line"), QStringLiteral("Social Security"), QStringLiteral("third line")});
    EXPECT_EQ(log->count(QStringLiteral("PIIType is empty.")), 3);
}

TEST_F(Pipeline, RecognizedTextNeverReachesTheLog) {
    create(QJsonArray{creditCard});
    lines({QStringLiteral("Card 4111 1111 1111 1111")});
    // A number that starts with the card's first digits: the timings logged are
    // numbers too, and the same four digits may turn up inside them.
    const QRegularExpression cardStart(QStringLiteral("(?<![\\d.])4111"));
    for (const QString& message : log->messages())
        EXPECT_FALSE(message.contains(cardStart)) << message.toStdString();
    EXPECT_TRUE(log->containsPrefix(QStringLiteral("Vision Text=")));
}

TEST_F(Pipeline, FramesWithoutAReportOfTheirOwnReportTheCurrentState) {
    create(QJsonArray{creditCard}, 3);
    ASSERT_EQ(lines({QStringLiteral("4111 1111 1111 1111")}).type, PiiTypes::CreditCard);

    auto expectSticky = [&](const char* what) {
        const Report report = onlyReport();
        EXPECT_EQ(report.result, ImageProcessorResult::Pii) << what;
        EXPECT_EQ(report.type, PiiTypes::CreditCard) << what;
    };
    scripted.text->push(test::ScriptedTextService::Failure{});
    expectSticky("failed text request");
    EXPECT_TRUE(log->containsPrefix(QStringLiteral("Tracking Error=")));
    scripted.models->push(test::ScriptedModelService::Failure{});
    expectSticky("failed classification");
    scripted.models->push(std::vector<vision::FeatureValueObservation>{});
    expectSticky("no classification results");
    scripted.models->push(std::vector<vision::FeatureValueObservation>{vision::FeatureValueObservation{}});
    expectSticky("one observation");
    scripted.models->push(std::vector<vision::FeatureValueObservation>{{}, {}});
    expectSticky("no array");
    scripted.models->pushConfidences({});
    expectSticky("empty array");
    // None of these counted as a frame without personal data.
    EXPECT_EQ(processor->imageProcessorManager().numberTracker().falseBestCount, 0);
}

// A frame in which recognition finds no text at all (a plain desktop with a
// rule across it, which the classifier takes for a usable frame) has nothing
// to mask: it counts as a frame without personal data, and the report of a
// card comes down after as many of them as it would after any others.
TEST_F(Pipeline, AFrameWithNoTextIsAFrameWithoutPersonalData) {
    create(QJsonArray{creditCard}, 3);
    ASSERT_EQ(lines({QStringLiteral("4111 1111 1111 1111")}).type, PiiTypes::CreditCard);
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        const Report report = lines({});
        EXPECT_EQ(processor->imageProcessorManager().numberTracker().falseBestCount, frame);
        EXPECT_EQ(report.result, frame < 3 ? ImageProcessorResult::Pii : ImageProcessorResult::None);
    }
    EXPECT_FALSE(log->contains(QStringLiteral("Error=No text extracted by Vision")));
}

// The same pixels again, whichever image holds them, are neither classified
// nor read again, and decide what a new frame with those readings decides:
// here the SSN is confirmed on its third frame either way.
TEST_F(Pipeline, AnUnchangedFrameIsNotAnalysedAgainAndDecidesAsAnAnalysedOneWould) {
    const auto reportsOf = [&](bool reuses) {
        test::ScriptedServices services;
        auto created = KelvaneImageProcessor::create(test::configuration(test::configurationJson(QJsonArray{ssn, creditCard}, 3)),
                                                     nullptr, false, log, services.services());
        EXPECT_TRUE(created);
        (*created)->setReusesUnchangedFrames(reuses);
        QImage frame(64, 36, QImage::Format_RGB32);
        frame.fill(QColor(20, 120, 220));
        QImage other = frame.copy();
        other.fill(QColor(200, 30, 30));
        // One reading per analysis: the same text for the same pixels, as a recognizer gives.
        const auto sameFrame = [&](const QImage& image, const QStringList& text, int times) {
            std::vector<Report> reports;
            for (int i = 0; i < times; ++i) {
                if (!reuses || i == 0)
                    services.text->pushLines(text);
                (*created)->process(i % 2 ? image.copy() : image, 0,
                                    [&](const std::optional<platform::Error>&, ImageProcessorResult result, std::optional<PiiTypes> type,
                                        std::optional<PIIQuadrant> quadrant, std::optional<QRectF> rect) {
                                        reports.push_back(Report{false, result, type, quadrant, rect});
                                    });
            }
            return reports;
        };
        std::vector<Report> all = sameFrame(frame, {QStringLiteral("SSN 123-45-6789")}, 4);
        for (const Report& report : sameFrame(other, {QStringLiteral("nothing here")}, 3))
            all.push_back(report);
        for (const Report& report : sameFrame(frame, {QStringLiteral("SSN 123-45-6789")}, 2))
            all.push_back(report);
        return std::make_pair(all, std::make_pair(services.text->recognitions(), services.models->classifiedImages().size()));
    };
    const auto [analysedAgain, counts] = reportsOf(false);
    const auto [reused, reusedCounts] = reportsOf(true);
    EXPECT_EQ(counts, std::make_pair(9, std::size_t(9)));
    EXPECT_EQ(reusedCounts, std::make_pair(3, std::size_t(3)));
    ASSERT_EQ(reused.size(), analysedAgain.size());
    for (std::size_t i = 0; i < reused.size(); ++i) {
        EXPECT_EQ(reused[i].result, analysedAgain[i].result) << i;
        EXPECT_EQ(reused[i].type, analysedAgain[i].type) << i;
        EXPECT_EQ(reused[i].quadrant, analysedAgain[i].quadrant) << i;
    }
    EXPECT_NE(analysedAgain[1].type, PiiTypes::SSN);
    EXPECT_EQ(analysedAgain[2].type, PiiTypes::SSN);  // confirmed on the third frame
}

// An unchanged frame in which nothing was found is not decided again once
// nothing waits; while a number waits for its confirmation, a mask is held
// against flicker or a number was set aside, it is decided as a new frame.
// Either way every frame reports what analysing it again reports, and the
// counts the decision keeps end the same.
TEST_F(Pipeline, AnUnchangedFrameIsDecidedAgainWhileSomethingWaits) {
    const QString nothing = QStringLiteral("nothing here");
    const QString ssnLine = QStringLiteral("SSN 123-45-6789");
    const QString cardLine = QStringLiteral("4111 1111 1111 1111");
    struct Step {
        QString text;
        int times;
    };
    struct Case {
        const char* name;
        qint64 confirmations;
        QJsonArray records;
        std::vector<Step> steps;
        std::vector<int> skipped;  // the frames not decided again
    };
    const QJsonArray both{ssn, creditCard};
    const Case cases[] = {
        {"still from the start", 3, both, {{nothing, 6}}, {3, 4, 5}},
        {"an SSN waits when the screen stops", 3, both, {{ssnLine, 1}, {nothing, 7}}, {5, 6, 7}},
        {"an SSN confirmed on a still screen", 3, both, {{ssnLine, 4}, {nothing, 6}}, {8, 9}},
        {"a card's mask held against flicker", 3, both, {{cardLine, 1}, {nothing, 7}}, {5, 6, 7}},
        {"one confirmation", 1, both, {{cardLine, 1}, {nothing, 4}}, {3, 4}},
        {"a card set aside by its keyword", 3,
         {ssn, record(QStringLiteral("CreditCard"), test::cardPattern, {QStringLiteral("Sample")})},
         {{QStringLiteral("Sample ") + cardLine, 6}},
         {}},
    };
    struct Run {
        std::vector<Report> reports;
        std::vector<int> skipped;
        std::vector<qint64> counts;
    };
    const QString skipLine = QStringLiteral("Unchanged frame: nothing found, nothing waits");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&](bool reuses) {
            test::ScriptedServices services;
            auto created = KelvaneImageProcessor::create(test::configuration(test::configurationJson(c.records, c.confirmations)),
                                                         nullptr, false, log, services.services());
            EXPECT_TRUE(created);
            KelvaneImageProcessor& processor = **created;
            processor.setReusesUnchangedFrames(reuses);
            Run result;
            int index = 0;
            for (std::size_t step = 0; step < c.steps.size(); ++step) {
                QImage frame(64, 36, QImage::Format_RGB32);
                frame.fill(QColor(20, 120, int(40 * step)));
                for (int i = 0; i < c.steps[step].times; ++i, ++index) {
                    if (!reuses || i == 0)
                        services.text->pushLines({c.steps[step].text});
                    log->clear();
                    processor.process(i % 2 ? frame.copy() : frame, 0,
                                      [&](const std::optional<platform::Error>& error, ImageProcessorResult verdict,
                                          std::optional<PiiTypes> type, std::optional<PIIQuadrant> quadrant,
                                          std::optional<QRectF> rect) {
                                          result.reports.push_back(Report{error.has_value(), verdict, type, quadrant, rect});
                                      });
                    if (log->contains(skipLine))
                        result.skipped.push_back(index);
                }
            }
            const ImageProcessingManager& manager = processor.imageProcessorManager();
            auto& tracker = processor.imageProcessorManager().numberTracker();
            result.counts = {tracker.falseBestCount, tracker.bestCount, tracker.frameIndex, manager.frameCount,
                             qint64(manager.processingResult)};
            return result;
        };
        const Run analysed = run(false);
        const Run reused = run(true);
        EXPECT_TRUE(analysed.skipped.empty());
        EXPECT_EQ(reused.skipped, c.skipped);
        EXPECT_EQ(reused.counts, analysed.counts);
        ASSERT_EQ(reused.reports.size(), analysed.reports.size());
        for (std::size_t i = 0; i < reused.reports.size(); ++i) {
            EXPECT_EQ(reused.reports[i].result, analysed.reports[i].result) << i;
            EXPECT_EQ(reused.reports[i].type, analysed.reports[i].type) << i;
            EXPECT_EQ(reused.reports[i].quadrant, analysed.reports[i].quadrant) << i;
            EXPECT_EQ(reused.reports[i].rect.has_value(), analysed.reports[i].rect.has_value()) << i;
        }
    }
}

// Lines are read only when they can hold in a row what an enabled kind's
// pattern needs, keywords or not; the payment form needs its date field's
// label read, then every line; a pattern that cannot be followed needs every
// line.
TEST_F(Pipeline, TheLinesReadHoldWhatTheEnabledKindsNeed) {
    struct Case {
        const char* name;
        QJsonArray records;
        int figures;
        std::vector<vision::TextNeedingEveryLine> everyLineWhenRead;
    };
    const Case cases[] = {
        {"cards", {creditCard}, 16, {}},
        {"cards and SSNs", {creditCard, ssn}, 9, {}},
        {"a disabled SSN", {creditCard, record(QStringLiteral("SSN"), test::ssnPattern, {}, QStringLiteral("disabled"))}, 16, {}},
        {"a kind with keywords", {creditCard, record(QStringLiteral("SSN"), test::ssnPattern, {QStringLiteral("SSN")})}, 9, {}},
        {"the payment form", {creditCard, record(QStringLiteral("PaymentWindow"), std::nullopt)}, 16,
         {{QStringLiteral("Expiration MM/YY"), 6}}},
        {"the payment form alone", {record(QStringLiteral("PaymentWindow"), std::nullopt)}, std::numeric_limits<int>::max(),
         {{QStringLiteral("Expiration MM/YY"), 6}}},
        {"a disabled payment form",
         {creditCard, record(QStringLiteral("PaymentWindow"), std::nullopt, {}, QStringLiteral("disabled"))}, 16, {}},
        {"a pattern not followed", {creditCard, record(QStringLiteral("SSN"), QStringLiteral("(?i)\\d{9}"))}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create(c.records);
        EXPECT_EQ(processor->imageProcessorManager().minimumFiguresToRead(), c.figures);
        lines({QStringLiteral("x")});
        EXPECT_EQ(scripted.text->options().back().minimumFigures, c.figures);
        const auto& asked = scripted.text->options().back().everyLineWhenRead;
        ASSERT_EQ(asked.size(), c.everyLineWhenRead.size());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].text, c.everyLineWhenRead[i].text);
            EXPECT_EQ(asked[i].figures, c.everyLineWhenRead[i].figures);
            // With cards enabled, a card that masks at once is enough.
            ASSERT_EQ(asked[i].enough != nullptr, c.records.contains(creditCard));
            if (asked[i].enough) {
                EXPECT_TRUE((*asked[i].enough)(QStringLiteral("Card 4111 1111 1111 1111")));
                EXPECT_FALSE((*asked[i].enough)(QStringLiteral("Card 4111 1111 1111 1112")));
            }
        }
    }
}

// A frame whose lines that cannot hold the figures asked for are left unread
// (their text empty, as the recognizer leaves them) reports every finding that
// reading them would, with kinds that carry keywords: a keyword line that is
// not read only lets the frame be searched for every kind.
TEST_F(Pipeline, LinesTooShortForEveryPatternHideNoFindingWhenLeftUnread) {
    const QJsonArray records{record(QStringLiteral("SSN"), test::ssnPattern, {QStringLiteral("Social Security")}),
                             record(QStringLiteral("CreditCard"), test::cardPattern, {QStringLiteral("Card number")}),
                             record(QStringLiteral("RoutingNumber"), test::routingPattern, {QStringLiteral("Routing")})};
    struct Case {
        const char* name;
        QStringList lines;
        std::optional<PiiTypes> read;    // found with every line read
        std::optional<PiiTypes> unread;  // found with the short lines unread
    };
    const Case cases[] = {
        {"an SSN under its label", {QStringLiteral("Social Security Number"), QStringLiteral("123-45-6789")}, PiiTypes::SSN,
         PiiTypes::SSN},
        {"a card under its label", {QStringLiteral("Card number"), QStringLiteral("4111 1111 1111 1111")}, PiiTypes::CreditCard,
         PiiTypes::CreditCard},
        {"a routing number under its label, an SSN after it",
         {QStringLiteral("Routing"), QStringLiteral("021000021"), QStringLiteral("123-45-6789")}, PiiTypes::RoutingNumber,
         PiiTypes::RoutingNumber},
        {"a card beside its label", {QStringLiteral("Card number 4111 1111 1111 1111")}, std::nullopt, std::nullopt},
        {"an SSN after another kind's label", {QStringLiteral("Routing"), QStringLiteral("Reference"), QStringLiteral("123-45-6789")},
         std::nullopt, PiiTypes::SSN},
        {"labels alone", {QStringLiteral("Social Security Number"), QStringLiteral("Card number")}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create(records, 1);
        const int figures = processor->imageProcessorManager().minimumFiguresToRead();
        ASSERT_EQ(figures, 9);
        const Report read = lines(c.lines);
        EXPECT_EQ(read.result == ImageProcessorResult::Pii ? read.type : std::nullopt, c.read);

        QStringList shown;
        for (const QString& line : c.lines) {
            const auto held = std::count_if(line.begin(), line.end(), [](QChar ch) { return ch.isDigit() || (ch >= u'A' && ch <= u'Z'); });
            shown << (held < figures ? QString() : line);
        }
        create(records, 1);
        const Report unread = lines(shown);
        EXPECT_EQ(unread.result == ImageProcessorResult::Pii ? unread.type : std::nullopt, c.unread);
    }
}

TEST_F(Pipeline, ClassificationJudgesTheFrameBeforeTextRecognition) {
    create(QJsonArray{creditCard});
    scripted.models->pushConfidences({0.95, 0.05});
    EXPECT_EQ(onlyReport().result, ImageProcessorResult::InvalidFrame);
    scripted.models->pushConfidences({0.9, 0.1});  // exactly the threshold
    const Report atThreshold = onlyReport();
    EXPECT_EQ(atThreshold.result, ImageProcessorResult::None);
    EXPECT_FALSE(atThreshold.type);
    EXPECT_EQ(scripted.text->recognitions(), 0);
    EXPECT_TRUE(log->contains(QStringLiteral("Invalid/corrupt frame detected with confidence: 0.95")));

    scripted.models->pushConfidences({0.1, 0.4, 0.1, 0.4});  // a tie goes to the lower class
    onlyReport();
    EXPECT_TRUE(log->contains(QStringLiteral("Normal/none frame detected with confidence: 0.4")));
    scripted.models->pushConfidences({0.1, 0.2, 0.7});
    onlyReport();
    EXPECT_TRUE(log->contains(QStringLiteral("Default case. maxConfidenceValue: 0.7")));
    EXPECT_EQ(scripted.text->recognitions(), 2);
}

TEST_F(Pipeline, TheConfigurationCanLowerTheInvalidFrameThreshold) {
    create(QJsonArray{creditCard}, 1, [](QJsonObject& json) { json.insert(QStringLiteral("passcodeConfidenceThreshold"), 0.5); });
    scripted.models->pushConfidences({0.6, 0.4});
    EXPECT_EQ(onlyReport().result, ImageProcessorResult::InvalidFrame);
}

TEST_F(Pipeline, AFindingOutsideTheFrameLeavesQuadrantAndRectangle) {
    create(QJsonArray{creditCard}, 3);
    scripted.text->push(std::vector{test::line(QStringLiteral("4111 1111 1111 1111"), QRectF(0.6, 0.1, 0.3, 0.05))});
    ASSERT_EQ(onlyReport().quadrant, PIIQuadrant::BottomRight);
    scripted.text->push(std::vector{test::line(QStringLiteral("5555 5555 5555 4444"), QRectF(-0.1, 0.7, 0.3, 0.05))});
    const Report report = onlyReport();
    EXPECT_EQ(report.type, PiiTypes::CreditCard);
    EXPECT_EQ(report.quadrant, PIIQuadrant::BottomRight);
}

namespace {
class FixedWindow : public KelvaneWindow {
public:
    std::optional<QRectF> contentViewBounds() const override { return QRectF(10, 20, 1000, 500); }
};
} // namespace

TEST_F(Pipeline, AWindowReceivesTheFindingInItsContentViewOnTheMainThread) {
    create(QJsonArray{record(QStringLiteral("CreditCard"), QStringLiteral("\\d{4}"))}, 3, {}, std::make_shared<FixedWindow>());
    scripted.text->push(std::vector{test::line(QStringLiteral("4101"), QRectF(0.5, 0.25, 0.2, 0.1))});
    const Report first = onlyReport();
    ASSERT_TRUE(first.rect);
    EXPECT_TRUE(isNullRect(*first.rect));  // converted later, on the main thread
    QCoreApplication::processEvents();
    const auto converted = processor->imageProcessorManager().normToWdwCoordinates();
    ASSERT_TRUE(converted);
    EXPECT_NEAR(converted->x(), 510, 1e-9);
    EXPECT_NEAR(converted->y(), 145, 1e-9);
    EXPECT_NEAR(converted->width(), 200, 1e-9);
    EXPECT_NEAR(converted->height(), 50, 1e-9);
}

TEST_F(Pipeline, LowQualityModesArePreprocessed) {
    create(QJsonArray{creditCard});
    for (int mode : {0, 1, -1, 2, 5})
        onlyReport(mode);
    const auto& seen = scripted.models->classifiedImages();
    ASSERT_EQ(seen.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i].format(), QImage::Format_Grayscale8) << i;
    for (std::size_t i = 3; i < 5; ++i)
        EXPECT_EQ(seen[i], sent[i]) << i;
}

TEST_F(Pipeline, ResetGivesTheKindNoneWhereAFreshPipelineHasNoKind) {
    create(QJsonArray{creditCard}, 3);
    scripted.text->push(test::ScriptedTextService::Failure{});
    EXPECT_FALSE(onlyReport().type);
    ASSERT_EQ(lines({QStringLiteral("4111 1111 1111 1111")}).type, PiiTypes::CreditCard);
    processor->resetPIIDetection();
    scripted.text->push(test::ScriptedTextService::Failure{});
    const Report report = onlyReport();
    EXPECT_EQ(report.result, ImageProcessorResult::None);
    EXPECT_EQ(report.type, PiiTypes::None);
    EXPECT_FALSE(report.quadrant);
    EXPECT_FALSE(report.rect);
}

TEST_F(Pipeline, LanguagesAreTakenOnlyWhenAllAreSupported) {
    create(QJsonArray{}, 1, [](QJsonObject& j) { j.insert(QStringLiteral("languageList"), QJsonArray{QStringLiteral("fr-FR")}); });
    lines({QStringLiteral("x")});
    EXPECT_EQ(scripted.text->options().back().recognitionLanguages, QStringList{QStringLiteral("fr-FR")});
    EXPECT_TRUE(log->contains(QStringLiteral("Vision configured with requested languages.")));

    create(QJsonArray{}, 1, [](QJsonObject& j) {
        j.insert(QStringLiteral("languageList"), QJsonArray{QStringLiteral("fr-FR"), QStringLiteral("ja-JP")});
    });
    lines({QStringLiteral("x")});
    EXPECT_EQ(scripted.text->options().back().recognitionLanguages, QStringList{QStringLiteral("en-US")});
    EXPECT_TRUE(log->contains(QStringLiteral("Vision doesn't support requested languages.")));

    create(QJsonArray{}, 1, [](QJsonObject& j) { j.insert(QStringLiteral("languageList"), QJsonArray{}); });
    lines({QStringLiteral("x")});
    EXPECT_EQ(scripted.text->options().back().recognitionLanguages, QStringList{});

    scripted.text->supported.reset();
    create(QJsonArray{}, 1);
    EXPECT_TRUE(log->contains(QStringLiteral("Recognition Language Error=no language list")));
    EXPECT_TRUE(log->contains(QStringLiteral("Vision Language Configurator: [\"en-US\"]")));
}

TEST_F(Pipeline, TheLatestProcessorsDelegateReceivesEveryProcessorsLines) {
    create(QJsonArray{creditCard});
    auto first = std::move(processor);
    auto second = std::make_shared<test::RecordingDelegate>();
    log = second;
    create(QJsonArray{creditCard});
    second->clear();
    first->process(image, 2, {});
    EXPECT_TRUE(second->contains(QStringLiteral("process(image:screenQualityMode:completionHandler:)")));
}

TEST_F(Pipeline, AFramesLinesAndTheSetUpsDetailsGoToTheDelegateAloneAndTheSetUpsNewsToStandardOutputToo) {
    QByteArray written;
    QStringList setUpLines;
    QStringList frameLines;
    {
        test::StandardOutputCapture capture;
        create(QJsonArray{creditCard});
        setUpLines = log->messages();
        log->clear();
        scripted.models->pushConfidences({0.95, 0.05});  // an invalid frame
        frame();
        scripted.text->pushLines({QStringLiteral("Nothing to see")});
        frame();
        frameLines = log->messages();
        written = capture.text();
    }
    // The set-up's information lines are printed, its details only logged.
    EXPECT_TRUE(written.contains("Model compilation successful\n"));
    EXPECT_FALSE(written.contains("Initializing Kelvane..."));
    EXPECT_FALSE(written.contains("Pre Validation Check List="));
    EXPECT_TRUE(setUpLines.contains(QStringLiteral("Initializing Kelvane...")));
    EXPECT_EQ(setUpLines.filter(QStringLiteral("Pre Validation Check List=")).size(), 1) << "the check list is logged";
    EXPECT_TRUE(log->containsPrefix(QStringLiteral("Invalid/corrupt frame detected with confidence: ")));
    EXPECT_TRUE(log->contains(QStringLiteral("Normal/none frame detected with confidence: 0.95")));
    for (const QString& line : frameLines)
        EXPECT_FALSE(written.contains(line.toUtf8())) << line.toStdString();

    // Without a delegate they are printed: nothing is lost.
    KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr);
    {
        test::StandardOutputCapture capture;
        scripted.models->pushConfidences({0.95, 0.05});
        frame();
        written = capture.text();
    }
    EXPECT_TRUE(written.contains("Invalid/corrupt frame detected with confidence: 0.95\n"));
}

TEST_F(Pipeline, ConstructionFailsWithoutTheModel) {
    QTemporaryDir empty;
    support::FrameworkBundle::setResourceDirectoryForTesting(empty.path());
    auto created = KelvaneImageProcessor::create(test::configuration(test::configurationJson(QJsonArray{})), nullptr,
                                                 false, log, scripted.services());
    support::FrameworkBundle::setResourceDirectoryForTesting(std::nullopt);
    ASSERT_FALSE(created);
    const auto error = KelvaneError::fromError(created.error());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("CoreML model not found"));
    const QStringList messages = log->messages();
    EXPECT_GT(messages.indexOf(QStringLiteral("Error=CoreML Model not found")), messages.indexOf(QStringLiteral("Initializing Kelvane...")));
    // The delegate stays installed after the failure.
    EXPECT_EQ(KelvaneLoggerInterface::sharedInterface().loggerDelegate(), log);
}

TEST_F(Pipeline, EachConstructionReplacesTheCompiledModel) {
    create(QJsonArray{});
    const auto directory = TSVisionTrackerProcessor::compiledModelDirectory();
    ASSERT_TRUE(directory);
    const QString compiled = QDir(directory.value()).filePath(QStringLiteral("pwguxbp34t_11493.mlmodelc"));
    ASSERT_TRUE(QFileInfo::exists(QDir(compiled).filePath(QStringLiteral("model.bin"))));
    QFile marker(QDir(compiled).filePath(QStringLiteral("left-over")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    create(QJsonArray{});
    EXPECT_FALSE(QFileInfo::exists(marker.fileName()));
    EXPECT_TRUE(QFileInfo::exists(QDir(compiled).filePath(QStringLiteral("model.bin"))));
    EXPECT_EQ(QDir(directory.value()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("pwguxbp34t_11493.mlmodelc")});
    EXPECT_TRUE(directory->startsWith(home.path()));
}

TEST_F(Pipeline, ExplicitContentIsAnsweredAtOnceWhenNotEnabled) {
    create(QJsonArray{});
    int calls = 0;
    processor->process(image, [&](const std::optional<platform::Error>& error, ImageProcessorResult result,
                                  ExplicitContentType type, double threshold, double score) {
        ++calls;
        EXPECT_FALSE(error);
        EXPECT_EQ(result, ImageProcessorResult::None);
        EXPECT_EQ(type, ExplicitContentType::None);
        EXPECT_EQ(threshold, 0.0);
        EXPECT_EQ(score, 0.0);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log->contains(QStringLiteral("Kelvane_Error=Explicit Content Processing Not Enabled")));
}
