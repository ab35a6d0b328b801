// How long a card shown on the customer's device takes to mask the advisor's
// view: from the device's command to the masking status the session posts,
// through the view, the five-a-second sampling and recognition. Two cases:
// a switch to a screen that shows a card, and one changed line of a dense
// page that brings a card. Next to them, Kelvane alone deciding the same
// frames. Run by hand: session_masking_bench [trials [--explicit-content]],
// the latter with the explicit-content check beside the personal-data one.
//
// session_masking_bench --memory [seconds]: a session with an 8192x8192
// screen that changes every second, and the peak resident size of the
// process (the session, its view and its analysis; the device runs apart).

#include "app/session/tests/SessionRig.h"

#include "frameworks/imageanalysis/KelvaneImageProcessor.h"
#include "platform/SharedInstance.h"
#include "platform/contentanalysis/SensitiveContentAnalysis.h"
#include "testing/BuildPaths.h"
#include "testing/ProcessMemory.h"
#include "testing/TemporaryHome.h"
#include "testing/device/DeviceProcess.h"

#include <QApplication>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Resolves the name against the fixtures directory beside the program, so the bench can be started
// from any working directory.
QString fixture(const char* name) {
    return testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)) + QLatin1Char('/') + QLatin1String(name);
}

// Both stay zero when there are no values, so a row that printed 0.0 has to be read together with
// its trials column.
struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};

// Takes its values by copy, since it sorts them and the caller's order must stay as it was.
Percentiles percentiles(std::vector<double> values) {
    // Without this return, size() - 1 would wrap round to a huge unsigned number and the index
    // would run far outside the vector.
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    // Nearest rank, with no interpolation: adding 0.5 before the cut to an integer rounds the
    // index. For 20 values p50 is index 0.5 * 19 + 0.5 = 10, the eleventh smallest, and p99 is
    // 19.31 cut to 19, the largest. p99 falls below the maximum only from about 52 values on.
    const auto at = [&](double q) { return values[std::size_t(q * double(values.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.99)};
}

// The dense page with one line changed to show a card number.
QString cardLineImage(const QString& folder) {
    QImage page(fixture("ledger.png"));
    // QPainter cannot draw on a palette image, so the page gets a direct-colour format whatever
    // the PNG holds.
    page = page.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&page);
    // Rows 612 to 633 over the full width. They are wiped white first, so that nothing of the old
    // line shows through the new text.
    const QRect line(0, 612, page.width(), 22);
    painter.fillRect(line, Qt::white);
    QFont font(QStringLiteral("Liberation Sans"));
    // Set in pixels rather than points, so the text keeps its height whatever the screen's
    // resolution, and 16 pixels fit the 22-pixel line.
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(line.adjusted(40, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Card on file   4111 1111 1111 1111   expires 04/29"));
    painter.end();
    // Written to disk because the device is a process of its own and loads its screens by path;
    // the folder must last as long as the trials.
    const QString path = folder + QStringLiteral("/ledger-card-line.png");
    page.save(path);
    return path;
}

// A status without the key gives an invalid variant, which reads as false and so counts as not
// masked.
bool masks(const QVariantMap& status) {
    return status.value(QStringLiteral("piiExists")).toBool();
}

// Shows `card` after `base`, `trials` times; the time from the command to the
// masking status, in milliseconds.
std::vector<double> trialsOf(session_rig::SessionRig& rig, testing_support::DeviceProcess& device, const QString& base,
                             const QString& card, int trials) {
    std::vector<double> latencies;
    for (int trial = 0; trial < trials; ++trial) {
        // Taken before the command, so that a status from before it cannot pass for the answer.
        // The same holds for the start time of the card below.
        const auto cleared = Clock::now();
        device.command(QStringLiteral("load ") + base);
        if (!testing_support::waitUntil(
                [&] {
                    return rig.statuses.first(cleared, [](const QVariantMap& s) { return !masks(s); }).has_value();
                },
                60s)) {
            // A timeout ends the case but keeps the latencies gathered so far; the table then
            // shows fewer trials than were asked for.
            std::fprintf(stderr, "the view never unmasked\n");
            break;
        }
        // Let the base screen settle for a few samples.
        const auto settle = Clock::now();
        // The predicate ends the wait just after 600 ms, about three samples at five a second; the
        // 2 s are only a cap.
        testing_support::waitUntil([&] { return Clock::now() - settle > 600ms; }, 2s);
        const auto shown = Clock::now();
        device.command(QStringLiteral("load ") + card);
        if (!testing_support::waitUntil([&] { return rig.statuses.first(shown, masks).has_value(); }, 60s)) {
            std::fprintf(stderr, "the card was never masked\n");
            break;
        }
        // Uses the time recorded with the status, not the time at which the wait noticed it, so
        // the polling of waitUntil adds nothing to the figure.
        latencies.push_back(std::chrono::duration<double, std::milli>(rig.statuses.first(shown, masks)->first - shown).count());
    }
    return latencies;
}

// Kelvane alone on the same frames: the base, then the card frame, decided.
std::vector<double> kelvaneAlone(const QString& base, const QString& card, int trials) {
    const QVariantMap configuration =
        session_rig::AnsweringWebService::answerFor(QStringLiteral("1032")).toMap().value(QStringLiteral("returnParams")).toMap()
            .value(QStringLiteral("kelvaneConfiguration")).toMap();
    const auto decoded = kelvane::KelvaneConfiguration::decode(QVariant(configuration));
    auto created = kelvane::KelvaneImageProcessor::create(decoded.value(), nullptr, false, nullptr);
    if (!created) {
        std::fprintf(stderr, "no processor: %s\n", qPrintable(created.error().localizedDescription()));
        return {};
    }
    const auto& processor = created.value();
    // Loading and converting happen once, ahead of the loop, and so stay out of the measured
    // times.
    const QImage baseImage = QImage(base).convertToFormat(QImage::Format_RGB32);
    const QImage cardImage = QImage(card).convertToFormat(QImage::Format_RGB32);
    const auto ignore = [](const auto&...) {};
    std::vector<double> latencies;
    for (int trial = 0; trial < trials; ++trial) {
        // Each trial resets the detection and runs the base twice before the clock starts, so the
        // timed frame has the same history every time and not the card of the trial before.
        processor->resetPIIDetection();
        processor->process(baseImage, 0, ignore);
        processor->process(baseImage, 0, ignore);
        const auto start = Clock::now();
        processor->process(cardImage, 0, ignore);
        // The time is that of the process call alone; what it reports goes to a callback that
        // drops it.
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return latencies;
}

} // namespace

// The peak resident size while a session samples a screen of 8192x8192.
int memoryRun(int seconds, bool masking) {
    // Declared first and so destroyed last, after the device and the rig that run while it is in
    // place.
    testing_support::TemporaryHome home;
    const QString account = QStringLiteral("memory@customers.example");
    testing_support::DeviceProcess device;
    if (!device.start({QStringLiteral("--account"), account, QStringLiteral("--size"), QStringLiteral("8192x8192")})) {
        std::fprintf(stderr, "the simulated device did not start\n");
        return 1;
    }
    // Reset before the rig exists, so the peak takes in the building and starting of the session
    // as well as the sampling.
    testing_support::resetPeakMemory();
    session_rig::SessionRig rig;
    if (!masking)
        tessera::TSUserSession::currentSession()->setInfo({{QStringLiteral("tesseraId"), QStringLiteral("4242")}});
    // startSession stands left of the && and so runs in both modes, but only a masking run gives
    // up when it fails.
    if (!rig.startSession(account, 120s) && masking) {
        std::fprintf(stderr, "the session did not reach the customer's screen\n");
        return 1;
    }
    const auto start = Clock::now();
    int second = 0;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        // The first number moves by 37 each second and stays between 100 and 8099, inside the 8192
        // rows: 100, 137, 174, and at second 217 it wraps to 129. The colour alternates too, so
        // each command differs from the last.
        device.command(QStringLiteral("line %1 #%2").arg(100 + 37 * second % 8000).arg(second % 2 ? "ff0000" : "00ff00"));
        const auto tick = Clock::now();
        testing_support::waitUntil([&] { return Clock::now() - tick >= 1s; }, 2s);
        ++second;
    }
    // Without masking the bridge is not asked, and the 0 printed means not counted.
    const qint32 frames = masking ? rig.session->kelvaneInterfaceBridge()->frameCount() : 0;
    std::printf("8192x8192 screen, %d s: %d frames analysed, peak resident %.0f MB, now %.0f MB\n", seconds, frames,
                double(testing_support::processMemory("VmHWM")) / 1e6, double(testing_support::processMemory("VmRSS")) / 1e6);
    return 0;
}

// Kelvane alone on an 8192x8192 frame: the peak resident size it adds.
int kelvaneMemoryRun() {
    const QImage page = QImage(fixture("ledger.png")).convertToFormat(QImage::Format_RGB32);
    QImage huge(8192, 8192, QImage::Format_RGB32);
    // Filling touches every pixel, so all 8192 * 8192 * 4 bytes, about 268 MB, are resident before
    // the first reading and belong to the "before" figure.
    huge.fill(Qt::white);
    QPainter painter(&huge);
    painter.drawImage(0, 0, page);
    painter.end();
    const QVariantMap configuration =
        session_rig::AnsweringWebService::answerFor(QStringLiteral("1032")).toMap().value(QStringLiteral("returnParams")).toMap()
            .value(QStringLiteral("kelvaneConfiguration")).toMap();
    auto created = kelvane::KelvaneImageProcessor::create(kelvane::KelvaneConfiguration::decode(QVariant(configuration)).value(),
                                                          nullptr, false, nullptr);
    // Image and processor are in place by now, so the rise from "before" to the peak comes from
    // the three process calls.
    testing_support::resetPeakMemory();
    const double before = double(testing_support::processMemory("VmRSS")) / 1e6;
    for (int frame = 0; frame < 3; ++frame)
        created.value()->process(huge, 0, [](const auto&...) {});
    std::printf("Kelvane on 8192x8192 frames: resident %.0f MB before, peak %.0f MB\n", before,
                double(testing_support::processMemory("VmHWM")) / 1e6);
    return 0;
}

// The system's analysis, counting the frames it judges.
class CountingAnalysis : public platform::SensitiveContentAnalysis {
public:
    explicit CountingAnalysis(std::shared_ptr<platform::SensitiveContentAnalysis> real) : real_(std::move(real)) {}
    bool isAvailable() const override { return real_->isAvailable(); }
    platform::Expected<std::shared_ptr<platform::SensitiveContentAnalysisHandler>> makeHandler(
        const platform::SensitiveContentAnalysisOptions& options) override {
        // A failure to make the handler is passed on as it came, with nothing wrapped.
        auto handler = real_->makeHandler(options);
        if (!handler)
            return handler;
        return std::shared_ptr<platform::SensitiveContentAnalysisHandler>(std::make_shared<Handler>(*handler, judged));
    }
    // Shared by all handlers made here and read by main; atomic, so that frames may be judged on
    // another thread meanwhile.
    std::atomic<int> judged{0};

private:
    struct Handler : platform::SensitiveContentAnalysisHandler {
        Handler(std::shared_ptr<platform::SensitiveContentAnalysisHandler> real, std::atomic<int>& judged)
            : real(std::move(real)), judged(judged) {}
        platform::Expected<platform::SensitivityVerdict> analyzeImage(const QImage& image) override {
            // Counted before the call, so an analysis that fails counts as well.
            judged += 1;
            return real->analyzeImage(image);
        }
        std::shared_ptr<platform::SensitiveContentAnalysisHandler> real;
        // Refers to the counter in the CountingAnalysis that made the handler, which must
        // therefore outlive it.
        std::atomic<int>& judged;
    };
    std::shared_ptr<platform::SensitiveContentAnalysis> real_;
};

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform when constructed; a value set by
    // the caller wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--kelvane-memory")
        return kelvaneMemoryRun();
    // The flag for no masking is read only in third place, after the seconds, as in --memory 30
    // --no-masking. Text that is no number counts as 0 and is raised to 1.
    if (argc > 1 && QByteArray(argv[1]) == "--memory")
        return memoryRun(argc > 2 ? std::max(1, std::atoi(argv[2])) : 30, !(argc > 3 && QByteArray(argv[3]) == "--no-masking"));
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // --explicit-content: the explicit-content check runs beside the personal-data analysis.
    const bool explicitContent = argc > 2 && QByteArray(argv[2]) == "--explicit-content";

    testing_support::TemporaryHome home;
    const QString base = fixture("ledger.png");
    const QString line = cardLineImage(home.path());
    const QString account = QStringLiteral("bench@customers.example");
    testing_support::DeviceProcess device;
    if (!device.start({QStringLiteral("--account"), account, QStringLiteral("--size"), QStringLiteral("1920x1080"),
                       QStringLiteral("--fixture"), base})) {
        std::fprintf(stderr, "the simulated device did not start\n");
        return 1;
    }
    // shared() is read before the override is installed, so the wrapper forwards to the real
    // analysis and not to itself. The override in turn precedes the rig, so the session starts
    // with the counting one in place.
    const auto counting = std::make_shared<CountingAnalysis>(platform::SensitiveContentAnalysis::shared());
    const platform::ScopedOverride<platform::SensitiveContentAnalysis> installed(&platform::SensitiveContentAnalysis::setShared,
                                                                                 counting);
    session_rig::SessionRig rig(explicitContent);
    if (!rig.startSession(account, 60s)) {
        std::fprintf(stderr, "the session did not reach the customer's screen\n");
        return 1;
    }
    const auto runStart = Clock::now();
    // Both counts start once the session is up, and are subtracted below, so frames from its start
    // do not enter the rates.
    const int framesBefore = rig.session->kelvaneInterfaceBridge()->frameCount();
    const int judgedBefore = counting->judged;

    struct Row {
        const char* name;
        std::vector<double> session;
        std::vector<double> alone;
    };
    std::vector<Row> rows;
    // A braced list is evaluated from left to right, so the session's trials are over before
    // Kelvane alone is timed and the two do not compete within a row.
    rows.push_back({"screen switch (ledger -> checkout)", trialsOf(rig, device, base, fixture("checkout.png"), trials),
                    kelvaneAlone(base, fixture("checkout.png"), trials)});
    // The last card of the first row is still on the screen here; the base that opens each trial
    // takes its mask down.
    rows.push_back({"one changed line (ledger + card line)", trialsOf(rig, device, base, line, trials),
                    kelvaneAlone(base, line, trials)});

    // The span covers the pauses between cards and the Kelvane-alone runs too, so the rates are
    // averages over the whole run.
    const double seconds = std::chrono::duration<double>(Clock::now() - runStart).count();
    std::printf("samples analysed per second over %.0f s: personal data %.2f, explicit content %.2f\n", seconds,
                (rig.session->kelvaneInterfaceBridge()->frameCount() - framesBefore) / seconds,
                (counting->judged - judgedBefore) / seconds);
    std::printf("%-40s %8s %10s %10s %14s %14s\n", "card shown -> mask status", "trials", "p50 ms", "p99 ms", "Kelvane p50", "Kelvane p99");
    for (const Row& row : rows) {
        const auto session = percentiles(row.session);
        const auto alone = percentiles(row.alone);
        std::printf("%-40s %8zu %10.1f %10.1f %14.1f %14.1f\n", row.name, row.session.size(), session.p50, session.p99,
                    alone.p50, alone.p99);
    }
    return 0;
}
