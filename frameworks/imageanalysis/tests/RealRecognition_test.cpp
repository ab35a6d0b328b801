// Real recognition (Tesseract and the shipped classifier model) on the
// committed fixture screens: every planted number is read, the frame where it
// first appears reports it in its quadrant, and reading only what changed or
// moved gives what reading the frame whole gives.

#include "KelvaneImageProcessor.h"
#include "ocr/IncrementalTextRecognizer.h"
#include "ocr/LineFinder.h"
#include "ocr/TesseractTextRecognitionService.h"
#include "pii/PIIRecognitionHdlr.h"
#include "pii/PatternFigures.h"
#include "pipeline/ImagePreprocessor.h"
#include "pipeline/ImageProcessingManager.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"
#include "KelvaneTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

using namespace kelvane;

namespace {

const QDir fixtures(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)));

struct Planted {
    QString kind;
    QString text;
    QString quadrant;
};

struct Screen {
    QString file;
    std::vector<Planted> planted;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.file.toStdString(); }

std::vector<Screen> manifest() {
    QFile file(fixtures.filePath(QStringLiteral("fixtures.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Screen> screens;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
        Screen screen{entry[QStringLiteral("file")].toString(), {}};
        for (const QJsonValue& planted : entry[QStringLiteral("planted")].toArray())
            screen.planted.push_back(Planted{planted[QStringLiteral("kind")].toString(), planted[QStringLiteral("text")].toString(),
                                             planted[QStringLiteral("quadrant")].toString()});
        screens.push_back(std::move(screen));
    }
    return screens;
}

// The screens that are a first frame of their own: not the changed copies of
// another screen, nor the scrolled page (tested in its sequence below).
std::vector<Screen> firstFrames() {
    std::vector<Screen> screens;
    for (Screen& screen : manifest()) {
        if (!screen.planted.empty() && !screen.file.startsWith(QStringLiteral("records-"))
            && !screen.file.startsWith(QStringLiteral("ledger")))
            screens.push_back(std::move(screen));
    }
    return screens;
}

const QHash<QString, QString> patterns{
    {QStringLiteral("CreditCard"), test::serverCardPattern},
    {QStringLiteral("SSN"), test::ssnPattern},
};

QString digitsOf(QString text) { return text.remove(QRegularExpression(QStringLiteral("[^0-9]"))); }

// The standard recognizer, keeping the lines of the last frame and its engine.
class RecordingTextService : public vision::TextRecognitionService {
public:
    explicit RecordingTextService(std::optional<std::size_t> recognizers = 1) : standard_({}, recognizers) {}

    platform::Expected<QStringList> supportedRecognitionLanguages(bool accurate, int revision) const override {
        return standard_.supportedRecognitionLanguages(accurate, revision);
    }
    QStringList defaultRecognitionLanguages() const override { return standard_.defaultRecognitionLanguages(); }
    std::shared_ptr<vision::TextRecognitionEngine> makeEngine() override {
        engine = std::static_pointer_cast<ocr::IncrementalTextRecognizer>(standard_.makeEngine());
        return std::make_shared<Recorder>(*this);
    }

    std::shared_ptr<ocr::IncrementalTextRecognizer> engine;
    std::vector<vision::RecognizedTextObservation> lastLines;

private:
    class Recorder : public vision::TextRecognitionEngine {
    public:
        explicit Recorder(RecordingTextService& service) : service_(service) {}
        platform::Expected<void> prepare(const vision::TextRecognitionOptions& options) override {
            return service_.engine->prepare(options);
        }
        platform::Expected<std::vector<vision::RecognizedTextObservation>> recognize(
            const QImage& image, const vision::TextRecognitionOptions& options) override {
            auto lines = service_.engine->recognize(image, options);
            service_.lastLines = lines ? lines.value() : std::vector<vision::RecognizedTextObservation>{};
            return lines;
        }

    private:
        RecordingTextService& service_;
    };

    ocr::TesseractTextRecognitionService standard_;
};

struct Report {
    ImageProcessorResult result = ImageProcessorResult::None;
    std::optional<PiiTypes> type;
    std::optional<PIIQuadrant> quadrant;
};

class RealRecognition : public ::testing::Test {
protected:
    void TearDown() override { KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr); }

    void create(const QString& kind) {
        const auto configuration =
            test::configuration(test::configurationJson(QJsonArray{test::record(kind, patterns.value(kind))}, 1));
        auto models = vision::VisionServices::standard().models;
        auto created = KelvaneImageProcessor::create(configuration, nullptr, false, nullptr, vision::VisionServices{text, models});
        ASSERT_TRUE(created) << created.error().localizedDescription().toStdString();
        processor = std::move(created.value());
    }

    // One frame as the application sends it (quality mode 0: the pre-step runs).
    Report process(const QString& file) {
        const QImage frame(fixtures.filePath(file));
        EXPECT_FALSE(frame.isNull()) << file.toStdString();
        return process(frame);
    }
    Report process(const QImage& frame) {
        std::vector<Report> reports;
        processor->process(frame, 0, [&](const std::optional<platform::Error>&, ImageProcessorResult result,
                                         std::optional<PiiTypes> type, std::optional<PIIQuadrant> quadrant,
                                         std::optional<QRectF>) { reports.push_back(Report{result, type, quadrant}); });
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? Report{} : reports.front();
    }

    // The planted numbers of a kind that the last frame's lines yield through
    // the kind's pattern and validator.
    int readNumbers(const std::vector<Planted>& planted, const QString& kind) {
        PIIRecognitionHdlr handler;
        int read = 0;
        for (const Planted& number : planted) {
            if (number.kind != kind)
                continue;
            bool found = false;
            for (const auto& line : text->lastLines) {
                const auto match = handler.recognizePII(*fromRawValue<PiiTypes>(kind), patterns.value(kind),
                                                        line.candidates.front().string());
                found = found || (match && digitsOf(*match) == digitsOf(number.text));
            }
            EXPECT_TRUE(found) << number.text.toStdString();
            read += found;
        }
        return read;
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<RecordingTextService> text = std::make_shared<RecordingTextService>();
    std::unique_ptr<KelvaneImageProcessor> processor;
};

class FirstFrame : public RealRecognition, public ::testing::WithParamInterface<Screen> {};

} // namespace

TEST(RealRecognitionFixtures, AreThere) {
    EXPECT_EQ(firstFrames().size(), 15u);
}

// The lines left unread hold no planted number: on every fixture screen, the
// line of each number holds at least as many figures in a row as its kind's
// pattern needs (as the pipeline reads them, after the pre-step).
TEST(RealRecognitionFixtures, EveryPlantedNumberIsOnALineThatHoldsItsKind) {
    const QHash<QString, QString> kinds{
        {QStringLiteral("CreditCard"), test::serverCardPattern},
        {QStringLiteral("SSN"), test::ssnPattern},
        {QStringLiteral("CPF"), test::cpfPattern},
        {QStringLiteral("SocialInsuranceNumber"), QStringLiteral("\\b\\d{3}[ -]\\d{3}[ -]\\d{3}\\b")},
        {QStringLiteral("SingaporeIDCardNumber"), QStringLiteral("\\b[STFG]\\d{7}[A-Z]\\b")},
    };
    QFile file(fixtures.filePath(QStringLiteral("fixtures.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int checked = 0;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const QString name = entry[QStringLiteral("file")].toString();
        const QImage gray = *denoiseAndGrayScale(QImage(fixtures.filePath(name)), {});
        const std::vector<ocr::TextLine> lines = ocr::findTextLineShapes(gray);
        for (const QJsonValue& planted : entry[QStringLiteral("planted")].toArray()) {
            const QJsonArray box = planted[QStringLiteral("box")].toArray();
            const QPoint centre(box[0].toInt() + box[2].toInt() / 2, box[1].toInt() + box[3].toInt() / 2);
            const QString kind = planted[QStringLiteral("kind")].toString();
            SCOPED_TRACE((name + u' ' + planted[QStringLiteral("text")].toString()).toStdString());
            ASSERT_TRUE(kinds.contains(kind)) << kind.toStdString();
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const ocr::TextLine& l) { return l.box.contains(centre); });
            ASSERT_NE(line, lines.end());
            EXPECT_GE(line->figureCapacity, *minimumFigures(kinds.value(kind)));
            ++checked;
        }
    }
    EXPECT_GT(checked, 40) << "the fixtures are there";
}

TEST_P(FirstFrame, ReadsEveryPlantedNumberAndReportsOneInItsQuadrant) {
    const Screen& screen = GetParam();
    const QString kind = screen.planted.front().kind;
    create(kind);
    const Report report = process(screen.file);

    EXPECT_EQ(report.result, ImageProcessorResult::Pii);
    EXPECT_EQ(report.type, fromRawValue<PiiTypes>(kind));
    ASSERT_TRUE(report.quadrant);
    QStringList quadrants;
    for (const Planted& planted : screen.planted)
        quadrants << planted.quadrant;
    EXPECT_TRUE(quadrants.contains(caseName(*report.quadrant))) << caseName(*report.quadrant).toStdString();
    readNumbers(screen.planted, kind);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FirstFrame, ::testing::ValuesIn(firstFrames()),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return QString(info.param.file).remove(QStringLiteral(".png")).remove(u'-').toStdString();
                         });

// Every screen with a card, read with the kinds planted in the fixtures
// enabled and a confirmation count of two: the card masks on the first
// frame, also beside a number that waits for its confirmation (an SSN on a
// form or in a password manager's entry, in large type) and in a dialog over
// a dimmed page, whichever kind the server lists first.
TEST_F(RealRecognition, EveryCardIsMaskedOnItsFirstFrameBesideNumbersThatWait) {
    const QStringList kinds{QStringLiteral("CreditCard"), QStringLiteral("SSN"), QStringLiteral("CPF"),
                            QStringLiteral("SocialInsuranceNumber"), QStringLiteral("SingaporeIDCardNumber")};
    const QHash<QString, QString> identityPatterns{
        {QStringLiteral("CPF"), test::cpfPattern},
        {QStringLiteral("SocialInsuranceNumber"), QStringLiteral("\\b\\d{3}[ -]\\d{3}[ -]\\d{3}\\b")},
        {QStringLiteral("SingaporeIDCardNumber"), QStringLiteral("\\b[STFG]\\d{7}[A-Z]\\b")}};
    // Keywords as a server may send them with the kinds (the framework's own lists).
    const QHash<QString, QStringList> keywords{
        {QStringLiteral("CreditCard"),
         {QStringLiteral("Card number"), QStringLiteral("Card Number"), QStringLiteral("Credit card"), QStringLiteral("Debit card"),
          QStringLiteral("Expiration"), QStringLiteral("CVV"), QStringLiteral("Security code")}},
        {QStringLiteral("SSN"), {QStringLiteral("SSN"), QStringLiteral("Social Security"), QStringLiteral("Social security number")}},
        {QStringLiteral("SocialInsuranceNumber"), {QStringLiteral("SIN"), QStringLiteral("Social Insurance Number")}}};
    int screens = 0;
    for (const Screen& screen : firstFrames()) {
        if (std::none_of(screen.planted.begin(), screen.planted.end(),
                         [](const Planted& p) { return p.kind == QStringLiteral("CreditCard"); }))
            continue;
        ++screens;
        for (const int variant : {0, 1, 2, 3}) {
            const bool cardFirst = variant % 2 == 0;
            const bool withKeywords = variant >= 2;
            QJsonArray records;
            for (qsizetype i = 0; i < kinds.size(); ++i) {
                const QString& kind = kinds.at(cardFirst ? i : kinds.size() - 1 - i);
                records.append(test::record(kind, patterns.contains(kind) ? patterns.value(kind) : identityPatterns.value(kind),
                                            withKeywords ? keywords.value(kind) : QStringList()));
            }
            auto created = KelvaneImageProcessor::create(test::configuration(test::configurationJson(records, 2)), nullptr, false,
                                                         nullptr, vision::VisionServices{text, vision::VisionServices::standard().models});
            ASSERT_TRUE(created);
            processor = std::move(created.value());
            const Report report = process(screen.file);
            EXPECT_EQ(report.type, PiiTypes::CreditCard) << screen.file.toStdString() << (cardFirst ? " card first" : " card last")
                                                         << (withKeywords ? ", with keywords" : "");
        }
    }
    EXPECT_EQ(screens, 14);
}

// The forms with an SSN above a card (a zoomed identity page with rows of a
// label and its value far to the right, a page in large type, a password
// manager's entry), with the confirmation count of one that numbers other
// than cards are confirmed at once with, and with a count of two, the SSN's
// label a keyword or not: the card is the first frame's finding, and the mask
// names where the card lies.
TEST_F(RealRecognition, ACardBelowAnSsnIsTheFirstFramesFindingWhateverTheConfirmationCount) {
    for (const Screen& screen : firstFrames()) {
        const auto card = std::find_if(screen.planted.begin(), screen.planted.end(),
                                       [](const Planted& p) { return p.kind == QStringLiteral("CreditCard"); });
        const bool ssnAbove = std::any_of(screen.planted.begin(), card, [](const Planted& p) { return p.kind == QStringLiteral("SSN"); });
        if (card == screen.planted.end() || !ssnAbove)
            continue;
        for (const qint64 count : {1, 2}) {
            for (const bool keywords : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, count %2%3").arg(screen.file).arg(count).arg(keywords ? ", keywords" : "").toStdString());
                const QJsonArray records{
                    test::record(QStringLiteral("SSN"), test::ssnPattern,
                                 keywords ? QStringList{QStringLiteral("SSN"), QStringLiteral("Social Security")} : QStringList()),
                    test::record(QStringLiteral("CreditCard"), test::serverCardPattern)};
                auto created = KelvaneImageProcessor::create(test::configuration(test::configurationJson(records, count)), nullptr,
                                                             false, nullptr,
                                                             vision::VisionServices{text, vision::VisionServices::standard().models});
                ASSERT_TRUE(created);
                processor = std::move(created.value());
                const Report report = process(screen.file);
                EXPECT_EQ(report.result, ImageProcessorResult::Pii);
                EXPECT_EQ(report.type, PiiTypes::CreditCard);
                EXPECT_EQ(report.quadrant ? caseName(*report.quadrant) : QString(), card->quadrant);
            }
        }
    }
}

// After a card, a desktop of one colour with a single 1-px line across it,
// light or dark, at the top, in the middle or at the bottom: nothing to read,
// and the mask of the card comes down at once.
TEST_F(RealRecognition, APlainDesktopWithOneLineAfterACardHasNothingToMask) {
    create(QStringLiteral("CreditCard"));
    for (const QColor& colour : {QColor(Qt::white), QColor(Qt::black), QColor(0xdd, 0xdd, 0xdd)}) {
        for (const int y : {0, 2, 10, 539, 1079}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(colour.name()).arg(y).toStdString());
            ASSERT_EQ(process(QStringLiteral("checkout.png")).type, PiiTypes::CreditCard);
            QImage desktop(1920, 1080, QImage::Format_RGB32);
            desktop.fill(QColor(0x2a, 0x6f, 0x97));
            QPainter(&desktop).fillRect(QRect(0, y, desktop.width(), 1), colour);
            const Report report = process(desktop);
            EXPECT_NE(report.result, ImageProcessorResult::Pii);
            EXPECT_NE(report.type, PiiTypes::CreditCard);
        }
    }
}

// A terminal on a customer's desktop: a line or a screenful of monospaced
// text on a flat background of any colour. It is a screen to read, not a
// lock screen to pass over.
// The payment form's labels are too short to be read for a number; its date
// field's label has them read in the frame that shows it, and the form is
// found on its first frame.
TEST_F(RealRecognition, APaymentFormIsFoundOnItsFirstFrame) {
    create(QStringLiteral("PaymentWindow"));
    ASSERT_EQ(processor->imageProcessorManager().minimumFiguresToRead(), std::numeric_limits<int>::max());
    const Report report = process(QStringLiteral("checkout.png"));
    EXPECT_EQ(report.result, ImageProcessorResult::Pii);
    EXPECT_EQ(report.type, PiiTypes::PaymentWindow);
    EXPECT_EQ(text->engine->statistics().linesSkipped, 0);

    // A screen without the form leaves the lines that are not its label unread.
    create(QStringLiteral("PaymentWindow"));
    EXPECT_EQ(process(QStringLiteral("mail.png")).result, ImageProcessorResult::None);
    EXPECT_GT(text->engine->statistics().linesSkipped, 0);
}

// With the kinds a service enables beside it, the form is found whatever the
// face its labels are set in, narrow or wide, small or large, dark or light:
// its date field's label holds the figures that have it read.
TEST_F(RealRecognition, APaymentFormIsFoundInAnyFaceBesideTheOtherKinds) {
    const auto configuration = test::configuration(test::configurationJson(
        QJsonArray{test::record(QStringLiteral("CreditCard"), test::serverCardPattern, {QStringLiteral("Sample")}),
                   test::record(QStringLiteral("SSN"), test::ssnPattern, {QStringLiteral("SSN")}),
                   test::record(QStringLiteral("RoutingNumber"), test::routingPattern, {QStringLiteral("Routing")}),
                   test::record(QStringLiteral("PaymentWindow"), std::nullopt)},
        1));
    const QStringList labels{QStringLiteral("Enter your card information"), QStringLiteral("Credit/Debit Card Number"),
                             QStringLiteral("Expiration MM/YY"), QStringLiteral("CVV"),
                             QStringLiteral("We accept Visa, Mastercard, AMEX and Discover")};
    struct Face {
        const char* family;
        std::vector<int> pixels;
    };
    const Face faces[] = {{"DejaVu Sans", {13, 16, 22}},     {"DejaVu Sans Condensed", {13, 16, 22}},
                          {"Liberation Sans", {13, 16, 22}}, {"Liberation Serif", {13, 16, 22}},
                          {"DejaVu Sans Mono", {16, 22}}};
    for (const Face& face : faces) {
        for (const int pixels : face.pixels) {
            for (const bool dark : {false, true}) {
                SCOPED_TRACE(std::string(face.family) + " " + std::to_string(pixels) + (dark ? " px, light on dark" : " px"));
                QImage frame(1280, 720, QImage::Format_RGB32);
                frame.fill(dark ? QColor(32, 34, 38) : QColor(248, 248, 250));
                {
                    QPainter painter(&frame);
                    QFont font{QString::fromLatin1(face.family)};
                    font.setPixelSize(pixels);
                    painter.setFont(font);
                    painter.setPen(dark ? QColor(225, 225, 225) : QColor(40, 40, 40));
                    int y = 60;
                    for (const QString& label : labels) {
                        painter.drawText(80, y, label);
                        y += 3 * pixels;
                    }
                }
                auto created = KelvaneImageProcessor::create(configuration, nullptr, false, nullptr,
                                                             vision::VisionServices{text, vision::VisionServices::standard().models});
                ASSERT_TRUE(created);
                processor = std::move(created.value());
                const Report report = process(frame);
                QStringList read;
                for (const auto& line : text->lastLines)
                    read << line.candidates.front().string();
                EXPECT_EQ(report.type, PiiTypes::PaymentWindow) << read.join(u'|').toStdString();
            }
        }
    }
}

TEST_F(RealRecognition, ACardInATerminalOfAnyColourIsFound) {
    struct Case {
        const char* name;
        QSize size;
        QColor background;
        QColor ink;
        int pixelSize;
        int linesBefore;
    };
    const Case cases[] = {
        {"one line, white on blue", {1280, 800}, QColor(0x2a, 0x6f, 0x97), Qt::white, 21, 0},
        {"one line, green on black", {1920, 1080}, Qt::black, QColor(0x33, 0xff, 0x66), 24, 0},
        {"after a screenful, black on white", {1920, 1080}, Qt::white, Qt::black, 20, 30},
    };
    create(QStringLiteral("CreditCard"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processor->resetPIIDetection();
        QImage frame(c.size, QImage::Format_RGB32);
        frame.fill(c.background);
        QPainter painter(&frame);
        QFont font(QStringLiteral("Liberation Mono"));
        font.setPixelSize(c.pixelSize);
        painter.setFont(font);
        painter.setPen(c.ink);
        const int pitch = c.pixelSize + 4;
        for (int i = 0; i < c.linesBefore; ++i)
            painter.drawText(4, pitch * (i + 1), QStringLiteral("$ ls -l /var/log/system.log.%1").arg(i));
        painter.drawText(4, pitch * (c.linesBefore + 1), QStringLiteral("Card number: 4111 1111 1111 1111"));
        painter.end();
        const Report report = process(frame);
        EXPECT_EQ(report.result, ImageProcessorResult::Pii);
        EXPECT_EQ(report.type, PiiTypes::CreditCard);
    }
}

TEST_F(RealRecognition, AScrollReadsOnlyItsNewBandAndDecidesAsAWholeReadingDoes) {
    // The ledger scrolls by 200 pixels under its fixed title and column
    // header (82 pixels); the card is in a row that the scroll brings in.
    constexpr int scrolledBy = 200;
    constexpr int bodyTop = 82;
    create(QStringLiteral("CreditCard"));
    EXPECT_EQ(process(QStringLiteral("ledger.png")).result, ImageProcessorResult::None);
    const auto before = text->engine->statistics();
    const Report scrolled = process(QStringLiteral("ledger-scrolled.png"));
    const qint64 read = text->engine->statistics().linesRead - before.linesRead;

    const std::vector<Screen> screens = manifest();
    const auto found = std::find_if(screens.begin(), screens.end(),
                                    [](const Screen& s) { return s.file == QStringLiteral("ledger-scrolled.png"); });
    ASSERT_NE(found, screens.end());
    const Screen& screen = *found;
    EXPECT_EQ(scrolled.result, ImageProcessorResult::Pii);
    EXPECT_EQ(scrolled.type, PiiTypes::CreditCard);
    ASSERT_TRUE(scrolled.quadrant);
    EXPECT_EQ(caseName(*scrolled.quadrant), screen.planted.front().quadrant);
    EXPECT_EQ(readNumbers(screen.planted, QStringLiteral("CreditCard")), 1);

    // The frame read whole gives the same lines; only those that reach
    // outside what the scroll moved (the new band, and the rows cut at the
    // header) could not be taken from the frame before.
    ocr::TesseractTextRecognitionService service;
    auto whole = std::static_pointer_cast<ocr::IncrementalTextRecognizer>(service.makeEngine());
    const QImage frame = *denoiseAndGrayScale(QImage(fixtures.filePath(QStringLiteral("ledger-scrolled.png"))), {});
    // Read whole as the pipeline reads: only lines that can hold a card.
    vision::TextRecognitionOptions options;
    options.minimumFigures = processor->imageProcessorManager().minimumFiguresToRead();
    EXPECT_EQ(options.minimumFigures, 13);
    const auto reference = whole->recognizeWhole(frame, options);
    ASSERT_TRUE(reference);
    ASSERT_EQ(text->lastLines.size(), reference->size());
    int outsideMoved = 0;
    for (std::size_t i = 0; i < reference->size(); ++i) {
        EXPECT_EQ(text->lastLines[i].candidates.front().string(), (*reference)[i].candidates.front().string()) << i;
        EXPECT_EQ(text->lastLines[i].boundingBox, (*reference)[i].boundingBox) << i;
        const QRectF box = (*reference)[i].boundingBox;  // normalized, origin at the lower left
        const double top = (1.0 - box.y() - box.height()) * frame.height();
        const double bottom = (1.0 - box.y()) * frame.height();
        outsideMoved += top < bodyTop + 4 || bottom > frame.height() - scrolledBy - 4;
    }
    EXPECT_GT(read, 0);
    EXPECT_LE(read, outsideMoved);
    EXPECT_LT(read, static_cast<qint64>(reference->size()) / 3);
}

// A recorded session: screens that stay for a few samples, one that comes
// back, an SSN that waits for its confirmation and cards. With the shortcut
// for unchanged frames the same frames give the same reports in the same
// order, while the unchanged ones are not read again; nor decided again, once
// a still screen without personal data has nothing waiting (here after the
// card's mask and the SSN's confirmation count have run out).
TEST_F(RealRecognition, AnUnchangedFrameGivesWhatAnalysingItAgainGives) {
    const QString ledger = QStringLiteral("ledger.png");
    const QString identity = QStringLiteral("identity.png");
    const QStringList sequence{
        ledger, ledger, identity, identity, identity, identity, ledger, QStringLiteral("records.png"),
        QStringLiteral("records.png"), QStringLiteral("records-one-line-changed.png"),
        QStringLiteral("records-one-line-changed.png"), ledger, ledger, ledger, ledger, ledger, ledger,
        identity, ledger, ledger, ledger, ledger, ledger, ledger};
    const QJsonArray records{test::record(QStringLiteral("CreditCard"), patterns.value(QStringLiteral("CreditCard"))),
                             test::record(QStringLiteral("SSN"), patterns.value(QStringLiteral("SSN")))};
    const auto log = std::make_shared<test::RecordingDelegate>();
    const QString skipLine = QStringLiteral("Unchanged frame: nothing found, nothing waits");
    const auto reportsOf = [&](bool reuses, qint64& framesRead, std::vector<int>& skipped) {
        auto service = std::make_shared<RecordingTextService>();
        auto created = KelvaneImageProcessor::create(test::configuration(test::configurationJson(records, 3)), nullptr, false,
                                                     log, vision::VisionServices{service, vision::VisionServices::standard().models});
        EXPECT_TRUE(created);
        processor = std::move(created.value());
        processor->setReusesUnchangedFrames(reuses);
        std::vector<Report> reports;
        for (int i = 0; i < sequence.size(); ++i) {
            log->clear();
            reports.push_back(process(sequence.at(i)));  // each a new image, as the bridge's copies are
            if (log->contains(skipLine))
                skipped.push_back(i);
        }
        framesRead = service->engine ? service->engine->statistics().frames : 0;
        return reports;
    };
    qint64 readAgain = 0;
    qint64 readOnce = 0;
    std::vector<int> skippedAgain;
    std::vector<int> skipped;
    const std::vector<Report> analysed = reportsOf(false, readAgain, skippedAgain);
    const std::vector<Report> reused = reportsOf(true, readOnce, skipped);
    EXPECT_EQ(readAgain, sequence.size());
    EXPECT_EQ(readOnce, 8);  // the runs of one screen
    EXPECT_TRUE(skippedAgain.empty());
    EXPECT_EQ(skipped, (std::vector<int>{15, 16, 22, 23}));
    ASSERT_EQ(reused.size(), analysed.size());
    for (std::size_t i = 0; i < reused.size(); ++i) {
        EXPECT_EQ(reused[i].result, analysed[i].result) << i;
        EXPECT_EQ(reused[i].type, analysed[i].type) << i;
        EXPECT_EQ(reused[i].quadrant, analysed[i].quadrant) << i;
    }
    EXPECT_EQ(analysed[4].type, PiiTypes::SSN);   // confirmed on its third frame
    EXPECT_EQ(analysed[7].type, PiiTypes::CreditCard);
    EXPECT_EQ(analysed[12].type, PiiTypes::CreditCard);  // the mask held against flicker
    EXPECT_EQ(analysed[13].result, ImageProcessorResult::None);
}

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

namespace {

// What one frame gave: the verdict and, line by line, the text with its boxes.
struct FrameOutcome {
    ImageProcessorResult result = ImageProcessorResult::None;
    std::optional<PiiTypes> type;
    std::optional<PIIQuadrant> quadrant;
    QString area;       // as text: an area of nothing is infinite, which no QRectF equals
    QStringList lines;  // text, line box and character boxes, as text
};

// A session's frames on `recognizers` line recognizers: a one-line change, a
// scroll, changes of the whole screen and the card screens.
std::vector<FrameOutcome> sessionOn(std::size_t recognizers) {
    const QStringList frames{QStringLiteral("records.png"),   QStringLiteral("records-one-line-changed.png"),
                             QStringLiteral("ledger.png"),    QStringLiteral("ledger-scrolled.png"),
                             QStringLiteral("mail.png"),      QStringLiteral("checkout.png"),
                             QStringLiteral("grid-dense.png"), QStringLiteral("chat.png"),
                             QStringLiteral("spreadsheet.png")};
    auto text = std::make_shared<RecordingTextService>(recognizers);
    const auto configuration = test::configuration(
        test::configurationJson(QJsonArray{test::record(QStringLiteral("CreditCard"), test::serverCardPattern)}, 1));
    auto processor = KelvaneImageProcessor::create(configuration, nullptr, false, nullptr,
                                                   vision::VisionServices{text, vision::VisionServices::standard().models});
    EXPECT_TRUE(processor);
    std::vector<FrameOutcome> outcomes;
    for (const QString& file : frames) {
        FrameOutcome outcome;
        processor.value()->process(QImage(fixtures.filePath(file)), 0,
                                   [&](const std::optional<platform::Error>&, ImageProcessorResult result,
                                       std::optional<PiiTypes> type, std::optional<PIIQuadrant> quadrant,
                                       std::optional<QRectF> area) {
                                       outcome = FrameOutcome{result, type, quadrant, {}, {}};
                                       if (area)
                                           outcome.area = QStringLiteral("%1 %2 %3 %4").arg(area->x()).arg(area->y()).arg(area->width()).arg(area->height());
                                   });
        for (const auto& line : text->lastLines) {
            const vision::RecognizedText& candidate = line.candidates.front();
            QString described = candidate.string() + u'|' + QString::number(line.boundingBox.x()) + u',' +
                                QString::number(line.boundingBox.y());
            for (qsizetype i = 0; i < candidate.string().size(); ++i) {
                if (const auto box = candidate.boundingBox(i, 1))
                    described += u'|' + QString::number(box->bottomLeft.x()) + u',' + QString::number(box->topRight.y());
            }
            outcome.lines << described;
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

} // namespace

TEST(RealRecognitionOnSeveralRecognizers, GivesWhatOneRecognizerGivesLineByLineAndDecisionByDecision) {
    testing_support::TemporaryHome home;
    const std::vector<FrameOutcome> one = sessionOn(1);
    ASSERT_EQ(one.size(), 9u);
    for (const std::size_t recognizers : {std::size_t{2}, std::size_t{3}}) {
        const std::vector<FrameOutcome> several = sessionOn(recognizers);
        ASSERT_EQ(several.size(), one.size());
        for (std::size_t frame = 0; frame < one.size(); ++frame) {
            EXPECT_EQ(several[frame].lines, one[frame].lines) << recognizers << " recognizers, frame " << frame;
            EXPECT_EQ(several[frame].result, one[frame].result) << recognizers << " recognizers, frame " << frame;
            EXPECT_EQ(several[frame].type, one[frame].type) << recognizers << " recognizers, frame " << frame;
            EXPECT_EQ(several[frame].quadrant, one[frame].quadrant) << recognizers << " recognizers, frame " << frame;
            EXPECT_EQ(several[frame].area, one[frame].area) << recognizers << " recognizers, frame " << frame;
        }
    }
    KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr);
}
