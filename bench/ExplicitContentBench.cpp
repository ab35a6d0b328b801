// The explicit-content classifier on 1080p frames, on one core: the time per
// frame of scaling it to the model's input and of our inference, the memory
// the model and a frame's analysis take, and the classifier's own runtime
// (its package's JavaScript in Node.js, pinned to the same core) on the same
// frames. The frames are the project's screen fixtures and drawn pictures,
// each at 1920×1080.
//
//   explicit_content_bench [frames=20]
#include "bench/Figures.h"
#include "platform/ResidentMemory.h"
#include "platform/contentanalysis/LayersModel.h"
#include "platform/contentanalysis/SensitiveContentAnalysis.h"
#include "testing/BuildPaths.h"
#include "testing/ClassifierReference.h"
#include "testing/CpuAffinity.h"
#include "testing/CpuTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

using bench::percentile;

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double residentMiB() { return double(platform::residentSize().valueOr(0)) / (1024.0 * 1024.0); }

std::vector<QImage> frames(int count) {
    const QSize size(1920, 1080);
    std::vector<QImage> images;
    const QDir fixtures(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        images.push_back(QImage(fixtures.filePath(name))
                             .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32));
    QRandomGenerator random(3);
    while (int(images.size()) < count) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor::fromRgb(random.generate() | 0xff000000));
        gradient.setColorAt(1, QColor::fromRgb(random.generate() | 0xff000000));
        painter.fillRect(image.rect(), gradient);
        for (int shape = 0; shape < 12; ++shape) {
            painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000));
            painter.drawEllipse(random.bounded(1800), random.bounded(1000), 40 + random.bounded(400), 40 + random.bounded(300));
        }
        painter.end();
        images.push_back(image);
    }
    images.resize(size_t(count));
    return images;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    if (!testing_support::runOnFirstCores(1))
        std::fprintf(stderr, "could not pin to one core; figures are of an unpinned run\n");

    const std::vector<QImage> images = frames(count);
    const double beforeModel = residentMiB();
    QElapsedTimer clock;
    clock.start();
    const auto model = platform::LayersModel::load(QStringLiteral(CLASSIFIER_MODEL_DIR));
    if (!model) {
        std::fprintf(stderr, "%s\n", qPrintable(model.error().localizedDescription()));
        return 1;
    }
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    const double modelMiB = residentMiB() - beforeModel;

    // The first analysis touches all the memory an analysis takes.
    const double beforeFirst = peakResidentMiB();
    (*model)->predict(platform::classifierInput(images.front(), 224, 224));
    const double analysisMiB = peakResidentMiB() - beforeFirst;
    const double beforeFrames = peakResidentMiB();
    std::vector<double> scaling, inference, total, cpu;
    for (const QImage& image : images) {
        const auto cpuStart = testing_support::processCpuTime();
        clock.restart();
        const auto input = platform::classifierInput(image, 224, 224);
        const double scaled = double(clock.nsecsElapsed()) / 1e6;
        const auto output = (*model)->predict(input);
        const double all = double(clock.nsecsElapsed()) / 1e6;
        cpu.push_back(double((testing_support::processCpuTime() - cpuStart).count()) / 1e6);
        scaling.push_back(scaled);
        inference.push_back(all - scaled);
        total.push_back(all);
        if (output.size() != 5)
            return 1;
    }
    const double frameMiB = peakResidentMiB() - beforeFrames;

    std::fprintf(stderr, "model: read and dequantized in %.0f ms, %.1f MiB resident\n", loadMs, modelMiB);
    std::fprintf(stderr, "ours, %d frames of 1920×1080 on one core:\n", count);
    std::fprintf(stderr, "  scaling    p50 %6.2f ms  p95 %6.2f ms\n", percentile(scaling, 0.5), percentile(scaling, 0.95));
    std::fprintf(stderr, "  inference  p50 %6.2f ms  p95 %6.2f ms\n", percentile(inference, 0.5), percentile(inference, 0.95));
    std::fprintf(stderr, "  per frame  p50 %6.2f ms  p95 %6.2f ms  (CPU p50 %.2f ms)\n", percentile(total, 0.5),
                 percentile(total, 0.95), percentile(cpu, 0.5));
    std::fprintf(stderr, "  memory of one analysis (peak growth): %.1f MiB; growth over the %d frames after it: %.1f MiB\n",
                 analysisMiB, count, frameMiB);

    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QTemporaryDir temporary;
    if (node.isEmpty() || !temporary.isValid()) {
        std::fprintf(stderr, "reference: Node.js not found\n");
        return 0;
    }
    // The first image again at the start: the reference's warm-up, left out.
    QStringList arguments{testing_support::placeClassifierReference(temporary.filePath(QStringLiteral("reference")),
                                                                     QStringLiteral(CLASSIFIER_REFERENCE_SCRIPT),
                                                                     QStringLiteral(CLASSIFIER_PACKAGES))};
    for (int i = -1; i < count; ++i) {
        QFile file(temporary.filePath(QStringLiteral("%1.rgb").arg(i + 1)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(testing_support::classifierReferenceInput(images[size_t(std::max(i, 0))]));
        arguments << file.fileName();
    }
    QProcess reference;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CLASSIFIER_TIMINGS"), QStringLiteral("1"));
    reference.setProcessEnvironment(environment);
    reference.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reference.start(node, arguments);
    if (!reference.waitForFinished(20 * 60 * 1000) || reference.exitCode() != 0) {
        std::fprintf(stderr, "reference: did not finish\n");
        return 1;
    }
    std::vector<double> theirs;
    const QList<QByteArray> lines = reference.readAllStandardOutput().trimmed().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        theirs.push_back(QJsonDocument::fromJson(lines[i]).object().value(QStringLiteral("milliseconds")).toDouble());
    std::fprintf(stderr, "reference (the package's runtime, JavaScript CPU backend), the same frames and core:\n");
    std::fprintf(stderr, "  per frame  p50 %6.2f ms  p95 %6.2f ms\n", percentile(theirs, 0.5), percentile(theirs, 0.95));
    return 0;
}
