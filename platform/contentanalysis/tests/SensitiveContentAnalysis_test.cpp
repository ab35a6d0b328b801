/*
 * Follows an image's way to a verdict: how the threshold is taken from a setting, how class
 * probabilities become a score, how pixels become the classifier's input, and how a handler puts
 * these together. The first three tests call plain functions with values worked by hand. The last
 * runs the shipped model twice on the same image, before and after the user default is changed, so
 * its steps have to stay in this order.
 */
#include "platform/contentanalysis/SensitiveContentAnalysis.h"

#include "platform/UserDefaults.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

TEST(SensitiveContentAnalysis, TheThresholdIsTheUserDefaultWhenItIsANumberFromZeroToOne) {
    // Anything unsuitable falls back to 0.5. The text "0.7" and true are refused although QVariant
    // could convert both to a number, while the integers 0 and 1 are accepted, and so are both
    // ends of the range. NaN needs its own case because it compares as neither below 0 nor above
    // 1.
    const struct {
        QVariant setting;
        double threshold;
    } cases[] = {
        {QVariant(), 0.5},          {QVariant(0.7), 0.7}, {QVariant(0), 0.0},           {QVariant(1), 1.0},
        {QVariant(1.5), 0.5},       {QVariant(-0.1), 0.5}, {QVariant(QStringLiteral("0.7")), 0.5},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0.5}, {QVariant(true), 0.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::sensitiveContentThreshold(c.setting), c.threshold) << c.setting.toString().toStdString();
}

// The first score is 3 × 0.125 = 0.375: the values at indexes 1, 3 and 4 count, those at 0 and 2
// do not. Eighths are exact in binary, so no rounding enters the sum.
TEST(SensitiveContentAnalysis, TheScoreIsTheProbabilityOfTheExplicitClasses) {
    // Drawing, Hentai, Neutral, Porn, Sexy
    EXPECT_DOUBLE_EQ(platform::explicitContentScore({0.5f, 0.125f, 0.125f, 0.125f, 0.125f}), 0.375);
    EXPECT_DOUBLE_EQ(platform::explicitContentScore({0.0f, 0.0f, 1.0f, 0.0f, 0.0f}), 0.0);
    EXPECT_EQ(platform::explicitContentScore({1.0f, 0.0f}), 0.0) << "not five classes";
}

TEST(SensitiveContentAnalysis, AnImageIsScaledWithItsCornersAligned) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 0, 0));
    image.setPixel(0, 1, qRgb(0, 255, 0));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    // With aligned corners, output column x reads source column x × (2 - 1) / (3 - 1), that is 0,
    // 0.5 and 1. The middle column and row thus lie halfway between the source pixels.
    const platform::Tensor input = platform::classifierInput(image, 3, 3);
    ASSERT_EQ(input.size(), 27u);
    // Values lie row by row with red, green and blue side by side, scaled from 0–255 to 0–1. At
    // the centre one source pixel of four has blue, hence 0.25, and two have red, hence 0.5.
    const auto at = [&](int y, int x, int c) { return input.values[size_t((y * 3 + x) * 3 + c)]; };
    EXPECT_FLOAT_EQ(at(0, 2, 0), 1.0f) << "a corner is the source's corner";
    EXPECT_FLOAT_EQ(at(2, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(at(1, 1, 0), 0.5f) << "the centre is the mean of the four";
    EXPECT_FLOAT_EQ(at(1, 1, 1), 0.5f);
    EXPECT_FLOAT_EQ(at(1, 1, 2), 0.25f);
    EXPECT_FLOAT_EQ(at(0, 1, 0), 0.5f);
}

TEST(SensitiveContentAnalysis, TheSystemsHandlersTakeTheThresholdOfTheUserDefaults) {
    // Declared before anything here touches the user defaults, and kept until the test ends,
    // because a default is written further down.
    testing_support::TemporaryHome home;
    const auto analysis = platform::SensitiveContentAnalysis::shared();
    ASSERT_TRUE(analysis->isAvailable());
    EXPECT_FALSE(analysis->makeHandler({})) << "no folder, no handler";
    platform::SensitiveContentAnalysisOptions options;
    options.modelDirectory = QStringLiteral("/nonexistent-folder");
    EXPECT_FALSE(analysis->makeHandler(options));

    options.modelDirectory = QStringLiteral(CLASSIFIER_MODEL_DIR);
    QImage screen(640, 400, QImage::Format_RGB32);
    screen.fill(QColor(240, 240, 240));
    const auto ordinary = analysis->makeHandler(options);
    ASSERT_TRUE(ordinary) << ordinary.error().localizedDescription().toStdString();
    const auto verdict = (*ordinary)->analyzeImage(screen);
    ASSERT_TRUE(verdict);
    EXPECT_FALSE(verdict->isSensitive);
    // A score above 0 makes the strict case below clear: with a threshold of 0 the flag is set
    // whether the comparison is "greater" or "at least".
    EXPECT_GT(verdict->score, 0.0);

    // A threshold of 0 takes every image for sensitive.
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(0.0, QStringLiteral("SensitiveContentThreshold")));
    // A new handler, made after the default was written. Whether the earlier handler would follow
    // the change is not tested.
    const auto strict = analysis->makeHandler(options);
    ASSERT_TRUE(strict);
    const auto strictVerdict = (*strict)->analyzeImage(screen);
    ASSERT_TRUE(strictVerdict);
    EXPECT_TRUE(strictVerdict->isSensitive);
    EXPECT_DOUBLE_EQ(strictVerdict->score, verdict->score) << "the threshold changes the flag, not the score";

    EXPECT_FALSE((*strict)->analyzeImage(QImage())) << "an empty image is an error";
}

} // namespace
