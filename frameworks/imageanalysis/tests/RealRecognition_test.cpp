// Real recognition (Tesseract and the shipped classifier model) on the
// committed fixture screens: every planted card number is found, in its
// quadrant, and reading only what changed gives what reading whole gives.

#include "KelvaneImageProcessor.h"
#include "ocr/IncrementalTextRecognizer.h"
#include "ocr/TesseractTextRecognitionService.h"
#include "pipeline/ImagePreprocessor.h"
#include "testing/TemporaryHome.h"
#include "KelvaneTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelvane;

namespace {

const QDir fixtures(QStringLiteral(KELVANE_FIXTURES_DIR));

struct PlantedNumber {
    QString file;
    QString kind;
    QString quadrant;
};

void PrintTo(const PlantedNumber& planted, std::ostream* out) {
    *out << planted.file.toStdString() << " (" << planted.kind.toStdString() << ", " << planted.quadrant.toStdString() << ")";
}

// The first number planted in each base screen (the decision reports the first finding).
std::vector<PlantedNumber> plantedNumbers() {
    QFile manifest(fixtures.filePath(QStringLiteral("fixtures.json")));
    if (!manifest.open(QIODevice::ReadOnly))
        return {};
    std::vector<PlantedNumber> result;
    for (const QJsonValue& entry : QJsonDocument::fromJson(manifest.readAll()).array()) {
        const QString file = entry[QStringLiteral("file")].toString();
        const QJsonArray planted = entry[QStringLiteral("planted")].toArray();
        if (planted.isEmpty() || file.startsWith(QStringLiteral("records-")))
            continue;
        result.push_back(PlantedNumber{file, planted.first()[QStringLiteral("kind")].toString(),
                                       planted.first()[QStringLiteral("quadrant")].toString()});
    }
    return result;
}

const QHash<QString, QString> patterns{
    {QStringLiteral("CreditCard"), test::cardPattern},
    {QStringLiteral("SSN"), test::ssnPattern},
};

class RealRecognition : public ::testing::TestWithParam<PlantedNumber> {
protected:
    void TearDown() override { KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr); }
    testing_support::TemporaryHome home;
};

} // namespace

TEST(RealRecognitionFixtures, AreThere) {
    EXPECT_EQ(plantedNumbers().size(), 5u);
}

TEST_P(RealRecognition, FindsThePlantedNumberInItsQuadrant) {
    const PlantedNumber& planted = GetParam();
    const auto configuration = test::configuration(test::configurationJson(
        QJsonArray{test::record(planted.kind, patterns.value(planted.kind))}, 1));
    auto created = KelvaneImageProcessor::create(configuration, nullptr, false, nullptr);
    ASSERT_TRUE(created) << created.error().localizedDescription().toStdString();

    const QImage frame(fixtures.filePath(planted.file));
    ASSERT_FALSE(frame.isNull());
    int reports = 0;
    created.value()->process(frame, 0, [&](const std::optional<platform::Error>&, ImageProcessorResult result,
                                           std::optional<PiiTypes> type, std::optional<PIIQuadrant> quadrant,
                                           std::optional<QRectF>) {
        ++reports;
        EXPECT_EQ(result, ImageProcessorResult::Pii);
        EXPECT_EQ(type, fromRawValue<PiiTypes>(planted.kind));
        ASSERT_TRUE(quadrant);
        EXPECT_EQ(caseName(*quadrant), planted.quadrant);
    });
    EXPECT_EQ(reports, 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealRecognition, ::testing::ValuesIn(plantedNumbers()),
                         [](const ::testing::TestParamInfo<PlantedNumber>& info) {
                             return QString(info.param.file).remove(QStringLiteral(".png")).remove(u'-').toStdString();
                         });

TEST(RealRecognitionIncremental, ReadingWhatChangedGivesWhatReadingWholeGives) {
    ocr::TesseractTextRecognitionService service;
    auto incremental = std::static_pointer_cast<ocr::IncrementalTextRecognizer>(service.makeEngine());
    auto whole = std::static_pointer_cast<ocr::IncrementalTextRecognizer>(service.makeEngine());
    const QImage before(fixtures.filePath(QStringLiteral("records.png")));
    const QImage after(fixtures.filePath(QStringLiteral("records-one-line-changed.png")));

    ASSERT_TRUE(incremental->recognize(before, {}));
    const qint64 readBefore = incremental->statistics().linesRead;
    const auto changed = incremental->recognize(after, {});
    EXPECT_EQ(incremental->statistics().linesRead - readBefore, 1);  // only the changed line
    const auto reference = whole->recognizeWhole(after, {});
    ASSERT_TRUE(changed && reference);
    ASSERT_EQ(changed->size(), reference->size());
    for (std::size_t i = 0; i < changed->size(); ++i) {
        EXPECT_EQ((*changed)[i].candidates.front().string(), (*reference)[i].candidates.front().string()) << i;
        EXPECT_EQ((*changed)[i].boundingBox, (*reference)[i].boundingBox) << i;
    }
}
