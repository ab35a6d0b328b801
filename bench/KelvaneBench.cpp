// Kelvane: the decision time per sampled frame for an unchanged screen, one
// changed text line, a 200-pixel scroll of a dense page and a full change of
// screen, with 1, 2 and 3 line recognizers (the argument "recognizers"), each
// run pinned to that many cores; next to reading the same frames whole on one
// core (Tesseract's page recognition, and our own whole-frame reading); the
// memory each recognizer adds; and the recall on the fixture set. A fresh
// frame's reading and Tesseract's page recognition are also timed on the
// fixtures' other screens, each one new.
//
// Counters: p50_ms and p95_ms per case; for the decision also the CPU time
// of the whole process per frame (cpu_ms), the lines of a frame and how many
// of them were read (the others were kept or found by content). The recall counts the planted card numbers: read (a line of the
// frame yields the number through the card pattern and validator), reported
// (the frame where the card first appears gets the personal-data verdict,
// which masks the view), and read by Tesseract's page recognition of the same
// frames.
// The framework's log lines go to standard output, which is silenced here;
// the report goes to standard error.

#include "KelvaneImageProcessor.h"
#include "ocr/IncrementalTextRecognizer.h"
#include "ocr/TesseractLineRecognizer.h"
#include "ocr/TesseractTextRecognitionService.h"
#include "pii/PIIRecognitionHdlr.h"
#include "pipeline/ImageProcessingManager.h"
#include "pipeline/ImagePreprocessor.h"
#include "testing/BuildPaths.h"
#include "testing/CpuAffinity.h"
#include "testing/CpuTime.h"

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <malloc.h>
#include <iostream>
#include <unistd.h>

using namespace kelvane;

namespace {

const QDir fixtures(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)));

// The kinds planted in the fixtures, with patterns as a server sends them:
// card numbers of 13 to 19 digits in groups of four with optional blanks or
// dashes, and the 4-6-5 (and 4-6-4) form.
const QList<std::pair<QString, QString>> patterns{
    {QStringLiteral("CreditCard"),
     QStringLiteral("\\b(?:\\d{4}[ -]?\\d{6}[ -]?\\d{4,5}|\\d{4}(?:[ -]?\\d{4}){2}[ -]?\\d{1,4}(?:[ -]?\\d{1,3})?)\\b")},
    {QStringLiteral("SSN"), QStringLiteral("\\b\\d{3}-\\d{2}-\\d{4}\\b")},
    {QStringLiteral("CPF"), QStringLiteral("\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}")},
    {QStringLiteral("SocialInsuranceNumber"), QStringLiteral("\\b\\d{3}[ -]\\d{3}[ -]\\d{3}\\b")},
    {QStringLiteral("SingaporeIDCardNumber"), QStringLiteral("\\b[STFG]\\d{7}[A-Z]\\b")},
};

// Every kind the framework looks for, with patterns and keywords as a server
// sends them, and the payment form: what a fresh frame costs with all enabled.
struct Kind {
    QString name;
    QString pattern;
    QStringList keywords;
};
const QList<Kind> everyKind{
    {QStringLiteral("CreditCard"), patterns.front().second, {QStringLiteral("Sample")}},
    {QStringLiteral("RoutingNumber"), QStringLiteral("\\b\\d{9}\\b"), {QStringLiteral("Routing"), QStringLiteral("ABA")}},
    {QStringLiteral("BankAccountNumber"), QStringLiteral("\\b\\d{10,17}\\b"), {QStringLiteral("Account"), QStringLiteral("Acct")}},
    {QStringLiteral("SSN"), QStringLiteral("\\b\\d{3}-\\d{2}-\\d{4}\\b"), {QStringLiteral("SSN"), QStringLiteral("Social Security")}},
    {QStringLiteral("SocialInsuranceNumber"), QStringLiteral("\\b\\d{3}[ -]\\d{3}[ -]\\d{3}\\b"), {QStringLiteral("SIN")}},
    {QStringLiteral("NationalInsuranceNumber"), QStringLiteral("\\b[A-CEGHJ-PR-TW-Z]{2} ?\\d{2} ?\\d{2} ?\\d{2} ?[A-D]\\b"),
     {QStringLiteral("National Insurance"), QStringLiteral("NINO")}},
    {QStringLiteral("PersonalPublicServiceNumber"), QStringLiteral("\\b\\d{7}[A-W][A-IW]?\\b"), {QStringLiteral("PPS")}},
    {QStringLiteral("NationalHealthIndexNumber"), QStringLiteral("\\b[A-HJ-NP-Z]{3}\\d{4}\\b"), {QStringLiteral("NHI")}},
    {QStringLiteral("AustraliaTaxFileNumber"), QStringLiteral("\\b\\d{3} ?\\d{3} ?\\d{3}\\b"), {QStringLiteral("TFN"), QStringLiteral("Tax File")}},
    {QStringLiteral("CPF"), QStringLiteral("\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}"), {}},
    {QStringLiteral("CURP"), QStringLiteral("\\b[A-Z]{4}\\d{6}[HM][A-Z]{5}[A-Z0-9]\\d\\b"), {}},
    {QStringLiteral("ResidentIDCardNumber"), QStringLiteral("\\b\\d{17}[\\dX]\\b"), {}},
    {QStringLiteral("TaiwanIDCardNumber"), QStringLiteral("\\b[A-Z][12]\\d{8}\\b"), {}},
    {QStringLiteral("SingaporeIDCardNumber"), QStringLiteral("\\b[STFG]\\d{7}[A-Z]\\b"), {}},
    {QStringLiteral("HongKongIDCardNumber"), QStringLiteral("\\b[A-Z]{1,2}\\d{6}\\([0-9A]\\)"), {}},
    {QStringLiteral("MacaoResidentIDCardNumber"), QStringLiteral("\\b[157]\\d{6}\\(\\d\\)"), {}},
    {QStringLiteral("JapanMyNumber"), QStringLiteral("\\b\\d{4} ?\\d{4} ?\\d{4}\\b"), {}},
    {QStringLiteral("PaymentWindow"), QString(), {}},
};

KelvaneConfiguration configurationOf(const QList<Kind>& kinds) {
    QJsonArray records;
    for (const Kind& kind : kinds) {
        QJsonObject record{{QStringLiteral("name"), kind.name}, {QStringLiteral("status"), QStringLiteral("enabled")}};
        if (!kind.pattern.isEmpty())
            record.insert(QStringLiteral("textFormat"), QJsonObject{{QStringLiteral("regEx"), kind.pattern}});
        if (!kind.keywords.isEmpty())
            record.insert(QStringLiteral("imageFormat"),
                          QJsonObject{{QStringLiteral("preValidationCheckList"), QJsonArray::fromStringList(kind.keywords)}});
        records.append(record);
    }
    const QJsonObject json{{QStringLiteral("confidanceFrameCount"), 2},
                           {QStringLiteral("enableVisionLogs"), false},
                           {QStringLiteral("countryList"), QJsonArray{QStringLiteral("US")}},
                           {QStringLiteral("languageList"), QJsonArray{QStringLiteral("en-US")}},
                           {QStringLiteral("piiSupported"), records},
                           {QStringLiteral("kelvaneMaskDisablingIsSupported"), true},
                           {QStringLiteral("vireoPrivacyMaskingEnabled"), true}};
    return KelvaneConfiguration::decode(json.toVariantMap()).value();
}

KelvaneConfiguration benchConfiguration() {
    QList<Kind> kinds;
    for (const auto& [name, pattern] : patterns)
        kinds.append(Kind{name, pattern, {}});
    return configurationOf(kinds);
}

QImage fixture(const QString& name) { return QImage(fixtures.filePath(name)).convertToFormat(QImage::Format_RGB32); }

// The standard recognition, keeping its engine to count the lines it reads.
class CountingTextService : public ocr::TesseractTextRecognitionService {
public:
    explicit CountingTextService(std::size_t recognizers) : TesseractTextRecognitionService({}, recognizers) {}

    std::shared_ptr<vision::TextRecognitionEngine> makeEngine() override {
        engine = std::static_pointer_cast<ocr::IncrementalTextRecognizer>(TesseractTextRecognitionService::makeEngine());
        return engine;
    }
    // Nothing is read before a frame reaches text recognition.
    ocr::IncrementalTextRecognizer::Statistics statistics() const {
        return engine ? engine->statistics() : ocr::IncrementalTextRecognizer::Statistics{};
    }

    std::shared_ptr<ocr::IncrementalTextRecognizer> engine;
};

std::unique_ptr<KelvaneImageProcessor> makeProcessor(std::shared_ptr<CountingTextService> text = nullptr) {
    vision::VisionServices services = vision::VisionServices::standard();
    if (text)
        services.textRecognition = text;
    auto created = KelvaneImageProcessor::create(benchConfiguration(), nullptr, false, nullptr, services);
    if (!created) {
        std::cerr << "cannot create the processor: " << created.error().localizedDescription().toStdString() << "\n";
        std::exit(1);
    }
    return std::move(created.value());
}

// Quality mode 0, as the application's bridge sends frames: the pre-step runs.
constexpr int qualityMode = 0;

// The frames of each case, shown in a cycle: each frame is compared with the
// one before it. Going from the scrolled ledger back to its top is a scroll
// of 200 pixels too.
struct Case {
    const char* name;
    QStringList frames;
};
const std::vector<Case> cases{
    {"Unchanged", {QStringLiteral("records.png")}},
    {"OneChangedLine", {QStringLiteral("records.png"), QStringLiteral("records-one-line-changed.png")}},
    {"Scroll200pxDensePage", {QStringLiteral("ledger.png"), QStringLiteral("ledger-scrolled.png")}},
    {"FullChange",
     {QStringLiteral("records.png"), QStringLiteral("mail.png"), QStringLiteral("checkout.png"), QStringLiteral("spreadsheet.png"),
      QStringLiteral("chat.png"), QStringLiteral("ledger.png")}},
};
// The other screens of the fixtures, each a full change too: the dark ones,
// the dialog over a dimmed page, the password manager's entry, the identity
// pages, the forms and grids.
const Case otherScreens{"OtherScreens",
                        {QStringLiteral("dialog.png"), QStringLiteral("vault.png"), QStringLiteral("identity-large.png"),
                         QStringLiteral("identity.png"), QStringLiteral("fields.png"), QStringLiteral("dark-fields.png"),
                         QStringLiteral("dark-chat.png"), QStringLiteral("grid-dense.png"), QStringLiteral("grid-sparse.png")}};

void reportPercentiles(benchmark::State& state, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))]; };
    state.counters["p50_ms"] = at(0.50) * 1000;
    state.counters["p95_ms"] = at(0.95) * 1000;
}

void decisionTime(benchmark::State& state, const Case& c) {
    const int recognizers = static_cast<int>(state.range(0));
    testing_support::runOnFirstCores(recognizers);
    std::vector<QImage> frames;
    for (const QString& name : c.frames)
        frames.push_back(fixture(name));
    auto text = std::make_shared<CountingTextService>(static_cast<std::size_t>(recognizers));
    auto processor = makeProcessor(text);
    for (const QImage& frame : frames)
        processor->process(frame, qualityMode, {});  // warm-up: read every frame once
    const auto before = text->statistics();
    const auto cpuBefore = testing_support::processCpuTime();
    std::vector<double> samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const QImage& frame = frames[next++ % frames.size()];
        QElapsedTimer timer;
        timer.start();
        processor->process(frame, qualityMode, {});
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    const double cpuSeconds = std::chrono::duration<double>(testing_support::processCpuTime() - cpuBefore).count();
    reportPercentiles(state, samples);
    state.counters["cpu_ms"] = cpuSeconds * 1000 / static_cast<double>(samples.size());
    const auto after = text->statistics();
    const auto perFrame = [&](qint64 count) { return static_cast<double>(count) / static_cast<double>(samples.size()); };
    state.counters["lines"] = perFrame(after.linesRead + after.linesCarriedOver + after.linesFoundByContent
                                       - before.linesRead - before.linesCarriedOver - before.linesFoundByContent);
    state.counters["lines_read"] = perFrame(after.linesRead - before.linesRead);
}

// Tesseract's own page recognition of the whole frame, one thread.
class PageReader {
public:
    PageReader() {
        api_.Init(ocr::TesseractTextRecognitionService().dataPath().toLocal8Bit().constData(), "eng", tesseract::OEM_LSTM_ONLY);
        api_.SetVariable("debug_file", "/dev/null");
        api_.SetVariable("user_defined_dpi", "96");
    }
    ~PageReader() { api_.End(); }

    QStringList lines(const QImage& frame) {
        ocr::TesseractLineRecognizer::keepTesseractOnThisThread();
        const QImage gray = luminance(frame);
        Pix* pix = pixCreate(gray.width(), gray.height(), 8);
        for (int y = 0; y < gray.height(); ++y) {
            l_uint32* line = pixGetData(pix) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(pix);
            for (int x = 0; x < gray.width(); ++x)
                SET_DATA_BYTE(line, x, gray.constScanLine(y)[x]);
        }
        api_.SetImage(pix);
        QStringList result;
        if (api_.Recognize(nullptr) == 0) {
            std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
            if (it) {
                do {
                    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    if (text)
                        result << QString::fromUtf8(text.get()).trimmed();
                } while (it->Next(tesseract::RIL_TEXTLINE));
            }
        }
        api_.Clear();
        pixDestroy(&pix);
        return result;
    }

private:
    tesseract::TessBaseAPI api_;
};

// Reads the frames of a case whole in turn, each after the pre-step; only
// the reading is timed.
template <typename Read>
void wholeFrameTime(benchmark::State& state, const Case& c, Read read) {
    std::vector<QImage> frames;
    for (const QString& name : c.frames)
        frames.push_back(*denoiseAndGrayScale(fixture(name), {}));
    std::vector<double> samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const QImage& frame = frames[next++ % frames.size()];
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(read(frame));
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    reportPercentiles(state, samples);
}

void wholeFrameTesseract(benchmark::State& state, const Case& c) {
    testing_support::runOnFirstCores(1);
    PageReader reader;
    wholeFrameTime(state, c, [&](const QImage& frame) { return reader.lines(frame); });
}

void wholeFrameLineReading(benchmark::State& state, const Case& c) {
    testing_support::runOnFirstCores(1);
    ocr::TesseractTextRecognitionService service({}, 1);
    auto engine = std::static_pointer_cast<ocr::IncrementalTextRecognizer>(service.makeEngine());
    wholeFrameTime(state, c, [&](const QImage& frame) { return engine->recognizeWhole(frame, {}); });
}

// The lines a configuration has read: its processor's text request's.
vision::TextRecognitionOptions readingOf(const KelvaneConfiguration& configuration) {
    auto processor = KelvaneImageProcessor::create(configuration, nullptr, false, nullptr, vision::VisionServices::standard());
    vision::TextRecognitionOptions options;
    if (!processor)
        return options;
    const ImageProcessingManager& manager = processor.value()->imageProcessorManager();
    options.minimumFigures = manager.minimumFiguresToRead();
    options.everyLineWhenRead = manager.everyLineWhenRead();
    return options;
}

// A frame the recognizer has not seen, as a session's first frame or the
// first after a change of the screen's size: nothing earlier to take lines
// from, but a line repeated in the frame is read once. A small blank frame
// before each one leaves the recognizer without an earlier frame of its size;
// it has no line to read. The argument "kinds" says which lines are read:
// 0 every line; 1 those a configuration of cards alone has read; 2 those of
// every kind the framework looks for, with their keywords, and the payment
// form; 3 every kind but the payment form.
void freshFrameLineReading(benchmark::State& state, const Case& c) {
    testing_support::runOnFirstCores(1);
    ocr::TesseractTextRecognitionService service({}, 1);
    auto engine = std::static_pointer_cast<ocr::IncrementalTextRecognizer>(service.makeEngine());
    vision::TextRecognitionOptions options;
    if (state.range(0) == 1)
        options = readingOf(configurationOf({everyKind.front()}));
    else if (state.range(0) == 2)
        options = readingOf(configurationOf(everyKind));
    else if (state.range(0) == 3)
        options = readingOf(configurationOf(everyKind.mid(0, everyKind.size() - 1)));
    state.counters["figures"] = options.minimumFigures;
    QImage small(64, 64, QImage::Format_Grayscale8);
    small.fill(255);
    const auto before = engine->statistics();
    wholeFrameTime(state, c, [&](const QImage& frame) {
        engine->recognize(small, options);
        return engine->recognize(frame, options);
    });
    const auto after = engine->statistics();
    const double lines = static_cast<double>(after.linesRead + after.linesSkipped - before.linesRead - before.linesSkipped);
    state.counters["skipped"] = lines > 0 ? static_cast<double>(after.linesSkipped - before.linesSkipped) / lines : 0;
}

// Separators may be read differently ("6011 111111111117"); the digits of
// the number must all be there.
QString digitsOf(QString text) { return text.remove(QRegularExpression(QStringLiteral("[^0-9]"))); }

const QString& cardPattern() { return patterns.front().second; }

// The lines yield the card through its pattern and the card validator.
bool yieldsCard(const QStringList& lines, const QString& number) {
    PIIRecognitionHdlr handler;
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        const auto match = handler.recognizePII(PiiTypes::CreditCard, cardPattern(), line);
        return match && digitsOf(*match) == digitsOf(number);
    });
}

// The fixture screens as one session shows them. A changed or scrolled frame
// follows its screen; the frame of another screen starts without a verdict.
const QStringList session{
    QStringLiteral("checkout.png"),     QStringLiteral("records.png"), QStringLiteral("records-one-line-changed.png"),
    QStringLiteral("mail.png"),         QStringLiteral("dark-chat.png"), QStringLiteral("identity.png"),
    QStringLiteral("fields.png"),       QStringLiteral("chat.png"),    QStringLiteral("spreadsheet.png"),
    QStringLiteral("dark-fields.png"),  QStringLiteral("grid-dense.png"), QStringLiteral("grid-sparse.png"),
    QStringLiteral("ledger.png"),       QStringLiteral("ledger-scrolled.png"),
};
const QStringList followingFrames{QStringLiteral("records-one-line-changed.png"), QStringLiteral("ledger-scrolled.png")};

// The card numbers planted in each screen.
QHash<QString, QStringList> plantedCards() {
    QFile manifest(fixtures.filePath(QStringLiteral("fixtures.json")));
    manifest.open(QIODevice::ReadOnly);
    QHash<QString, QStringList> cards;
    for (const QJsonValue& entry : QJsonDocument::fromJson(manifest.readAll()).array()) {
        QStringList& numbers = cards[entry[QStringLiteral("file")].toString()];
        for (const QJsonValue& planted : entry[QStringLiteral("planted")].toArray()) {
            if (planted[QStringLiteral("kind")].toString() == QStringLiteral("CreditCard"))
                numbers << planted[QStringLiteral("text")].toString();
        }
    }
    return cards;
}

void BM_CardRecallOnFixtures(benchmark::State& state) {
    testing_support::runOnFirstCores(1);
    const QHash<QString, QStringList> cards = plantedCards();
    int appearing = 0, read = 0, reported = 0, readWhole = 0;
    for (auto _ : state) {
        appearing = read = reported = readWhole = 0;
        ocr::TesseractTextRecognitionService service({}, 1);
        auto engine = service.makeEngine();  // the lines of the frames in sequence
        auto processor = makeProcessor();
        PageReader reader;
        QString previous;
        for (const QString& file : session) {
            const bool follows = followingFrames.contains(file);
            if (!follows)
                processor->resetPIIDetection();
            const QImage frame = fixture(file);
            bool cardVerdict = false;
            processor->process(frame, qualityMode, [&](const std::optional<platform::Error>&, ImageProcessorResult result,
                                                       std::optional<PiiTypes> type, std::optional<PIIQuadrant>, std::optional<QRectF>) {
                cardVerdict = result == ImageProcessorResult::Pii && type == PiiTypes::CreditCard;
            });
            const QImage preprocessed = *denoiseAndGrayScale(frame, {});
            const auto observations = engine->recognize(preprocessed, {});
            QStringList lines;
            for (const auto& observation : observations.value())
                lines << observation.candidates.front().string();
            const QStringList pageLines = reader.lines(preprocessed);
            for (const QString& number : cards.value(file)) {
                if (follows && cards.value(previous).contains(number))
                    continue;  // not new on this frame
                ++appearing;
                read += yieldsCard(lines, number);
                reported += cardVerdict;
                readWhole += yieldsCard(pageLines, number);
            }
            previous = file;
        }
    }
    state.counters["cards"] = appearing;
    state.counters["read"] = static_cast<double>(read) / appearing;
    state.counters["reported"] = static_cast<double>(reported) / appearing;
    state.counters["read_whole_frame_tesseract"] = static_cast<double>(readWhole) / appearing;
}

// The memory the process has allocated and not freed, in megabytes; unlike
// the resident size, it does not depend on what earlier cases freed.
double allocatedMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// What a recognizer adds: an engine of one recognizer first (it also loads
// what all of them share), then one of three.
void BM_RecognizerMemory(benchmark::State& state) {
    testing_support::runOnFirstCores(3);
    const QImage frame = *denoiseAndGrayScale(fixture(QStringLiteral("checkout.png")), {});
    double perRecognizer = 0;
    for (auto _ : state) {
        ocr::TesseractTextRecognitionService one({}, 1);
        auto first = one.makeEngine();
        first->recognize(frame, {});  // the recognizers are made for the first frame
        const double withOne = allocatedMegabytes();
        ocr::TesseractTextRecognitionService three({}, 3);
        auto second = three.makeEngine();
        second->recognize(frame, {});
        perRecognizer = (allocatedMegabytes() - withOne) / 3;
    }
    state.counters["mb_per_recognizer"] = perRecognizer;
}

void registerBenchmarks() {
    for (const Case& c : cases) {
        const bool slow = c.frames.size() > 2 || std::string(c.name).starts_with("Scroll");
        benchmark::RegisterBenchmark((std::string("BM_Decision/") + c.name).c_str(), decisionTime, c)
            ->ArgName("recognizers")
            ->DenseRange(1, 3)
            ->UseManualTime()
            ->Iterations(slow ? 24 : 60)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Case& c : cases) {
        if (std::string(c.name) == "Unchanged")
            continue;  // the same frame as one changed line
        benchmark::RegisterBenchmark((std::string("BM_WholeFrameTesseract/") + c.name).c_str(), wholeFrameTesseract, c)
            ->UseManualTime()
            ->Iterations(static_cast<int>(2 * c.frames.size()))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_WholeFrameTesseract/OtherScreens", wholeFrameTesseract, otherScreens)
        ->UseManualTime()
        ->Iterations(static_cast<int>(2 * otherScreens.frames.size()))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WholeFrameLineReading/FullChange", wholeFrameLineReading, cases.back())
        ->UseManualTime()
        ->Iterations(12)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FreshFrameLineReading/FullChange", freshFrameLineReading, cases.back())
        ->ArgName("kinds")
        ->DenseRange(0, 3)
        ->UseManualTime()
        ->Iterations(12)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FreshFrameLineReading/OtherScreens", freshFrameLineReading, otherScreens)
        ->ArgName("kinds")
        ->DenseRange(1, 3)
        ->UseManualTime()
        ->Iterations(static_cast<int>(2 * otherScreens.frames.size()))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RecognizerMemory", BM_RecognizerMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CardRecallOnFixtures", BM_CardRecallOnFixtures)->Iterations(1)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The model is compiled into a throw-away home, and log lines are dropped.
    QTemporaryDir home;
    qputenv("TESSERA_HOME", home.path().toLocal8Bit());
    const int silent = open("/dev/null", O_WRONLY);
    dup2(silent, STDOUT_FILENO);

    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
