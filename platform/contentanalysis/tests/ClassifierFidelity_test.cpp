// Our inference of the explicit-content classifier against the classifier's
// own runtime (its package's JavaScript, run by Node.js), on the same images:
// the project's screen fixtures and images drawn here. No explicit image is
// made or kept anywhere; these are ordinary pictures, and what matters is that
// both give the same five probabilities.
#include "platform/contentanalysis/LayersModel.h"
#include "platform/contentanalysis/SensitiveContentAnalysis.h"
#include "testing/BuildPaths.h"
#include "testing/ClassifierReference.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// The name labels the printed row and also names the image's input file, so it must be unique: a
// second image of the same name would overwrite the first one's file before the reference reads
// it.
struct NamedImage {
    QString name;
    QImage image;
};

QImage filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A QImage made from a size has undefined pixels, so the white fill is needed wherever the
// callback does not paint.
QImage painted(QSize size, const std::function<void(QPainter&)>& paint) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

// The fixed seed gives the same picture on every run. Every pixel is written, so no fill is needed
// first.
QImage noise(QSize size, quint32 seed, bool grey) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const quint32 bits = random.generate();
            const int v = int(bits & 0xff);
            // One random number serves a whole pixel. For bits 0x00332211 the colour is red 0x11,
            // green 0x22, blue 0x33; the grey form uses 0x11 for all three.
            line[x] = grey ? qRgb(v, v, v) : qRgb(v, int(bits >> 8 & 0xff), int(bits >> 16 & 0xff));
        }
    }
    return image;
}

// Pictures chosen to strain different parts of the scaling and the inference: flat colours, smooth
// ramps, hard edges, fine patterns, noise and unusual sizes. There are fourteen, which the minimum
// count in the test relies on.
std::vector<NamedImage> drawnImages() {
    const QSize wide(1280, 720), square(224, 224), small(97, 61);
    std::vector<NamedImage> images;
    images.push_back({"blank-black", filled(wide, Qt::black)});
    images.push_back({"blank-white", filled(wide, Qt::white)});
    // In a flat image neighbouring pixels are equal, so our scaling returns the same colour, here
    // 128 / 255, whatever the positions it samples.
    images.push_back({"blank-grey-model-size", filled(square, QColor(128, 128, 128))});
    images.push_back({"horizontal-gradient", painted(wide, [&](QPainter& p) {
                          QLinearGradient g(0, 0, wide.width(), 0);
                          g.setColorAt(0, Qt::black);
                          g.setColorAt(1, Qt::white);
                          p.fillRect(QRect(QPoint(), wide), g);
                      })});
    // Taller than wide, with a different colour mix along the height, so that exchanging rows and
    // columns would change the result.
    images.push_back({"vertical-colour-gradient", painted(QSize(600, 900), [](QPainter& p) {
                          QLinearGradient g(0, 0, 0, 900);
                          g.setColorAt(0, QColor(230, 40, 40));
                          g.setColorAt(0.5, QColor(40, 200, 90));
                          g.setColorAt(1, QColor(30, 60, 220));
                          p.fillRect(0, 0, 600, 900, g);
                      })});
    // The circle only touches the edges of the square; the corners beyond its radius take the last
    // colour, as Qt pads gradients by default.
    images.push_back({"radial-gradient", painted(QSize(800, 800), [](QPainter& p) {
                          QRadialGradient g(400, 400, 400);
                          g.setColorAt(0, QColor(255, 220, 180));
                          g.setColorAt(1, QColor(60, 20, 10));
                          p.fillRect(0, 0, 800, 800, g);
                      })});
    images.push_back({"shapes", painted(wide, [](QPainter& p) {
                          p.setBrush(QColor(220, 60, 60));
                          p.drawEllipse(100, 100, 300, 300);
                          p.setBrush(QColor(60, 120, 220));
                          p.drawRect(600, 200, 400, 250);
                          p.setBrush(QColor(250, 200, 40));
                          p.drawPolygon(QPolygon({{900, 600}, {1200, 650}, {1000, 700}}));
                      })});
    // Every second band of 4 pixels starts 4 further right: x runs 0, 8, 16 at y = 0 and 4, 12, 20
    // at y = 4. Bilinear scaling reads at most two neighbouring columns per output column, so in a
    // strong reduction a slightly different sampling position can turn black into white.
    images.push_back({"checkerboard-fine", painted(QSize(640, 480), [](QPainter& p) {
                          for (int y = 0; y < 480; y += 4)
                              for (int x = (y / 4 % 2) * 4; x < 640; x += 8)
                                  p.fillRect(x, y, 4, 4, Qt::black);
                      })});
    images.push_back({"checkerboard-coarse", painted(QSize(640, 480), [](QPainter& p) {
                          for (int y = 0; y < 480; y += 80)
                              for (int x = (y / 80 % 2) * 80; x < 640; x += 160)
                                  p.fillRect(x, y, 80, 80, QColor(30, 30, 90));
                      })});
    // The last baseline is at 50 + 17 × 38 = 696, inside the 720 rows. If the font is absent Qt
    // substitutes another, which changes the picture but not the comparison, as both sides get the
    // same image.
    images.push_back({"text-lines", painted(wide, [](QPainter& p) {
                          QFont font(QStringLiteral("Liberation Sans"));
                          font.setPixelSize(28);
                          p.setFont(font);
                          for (int line = 0; line < 18; ++line)
                              p.drawText(40, 50 + line * 38,
                                         QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(line));
                      })});
    images.push_back({"noise-grey", noise(QSize(640, 480), 7, true)});
    images.push_back({"noise-colour", noise(QSize(1920, 1080), 11, false)});
    // Both sides are odd and unequal, and small enough that a larger model input has to be
    // interpolated between source pixels.
    images.push_back({"small-odd-size", painted(small, [&](QPainter& p) {
                          p.fillRect(QRect(QPoint(), small), QColor(200, 150, 120));
                          p.setBrush(QColor(90, 50, 40));
                          p.drawEllipse(20, 10, 50, 40);
                      })});
    // With one source row the row ratio is (1 - 1) / (h - 1) = 0, so every output row reads row 0
    // as both its top and its bottom.
    images.push_back({"one-pixel-high", filled(QSize(300, 1), QColor(10, 200, 250))});
    return images;
}

// Sorted by name, so the order is the same on each run. A missing folder gives an empty list and
// an undecodable file a null image; the test's count and null checks report these.
std::vector<NamedImage> fixtureScreens() {
    std::vector<NamedImage> images;
    const QDir fixtures(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        images.push_back({QFileInfo(name).completeBaseName(), QImage(fixtures.filePath(name))});
    return images;
}

TEST(ClassifierFidelity, OurProbabilitiesAreTheReferenceRuntimesOnTheSameImages) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // A missing Node.js fails the test instead of skipping it, so the comparison cannot silently
    // go unmade.
    ASSERT_FALSE(node.isEmpty()) << "Node.js runs the reference (scripts/install-deps)";
    const auto model = platform::LayersModel::load(QStringLiteral(CLASSIFIER_MODEL_DIR));
    ASSERT_TRUE(model) << model.error().localizedDescription().toStdString();

    // This order is kept throughout: the arguments, the reference's output lines and the results
    // are matched by position.
    std::vector<NamedImage> images = fixtureScreens();
    for (auto& drawn : drawnImages())
        images.push_back(std::move(drawn));
    // Fourteen images are drawn, so at least six fixtures must have been found.
    ASSERT_GE(images.size(), 20u);

    // Holds the reference and its inputs, and is deleted at the end of the scope, so it has to
    // outlive the process started below.
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // Node.js takes the first argument as the script to run; the input files are appended after
    // it, one per image.
    QStringList arguments{testing_support::placeClassifierReference(temporary.filePath(QStringLiteral("reference")),
                                                                     QStringLiteral(CLASSIFIER_REFERENCE_SCRIPT),
                                                                     QStringLiteral(CLASSIFIER_PACKAGES))};
    for (const auto& [name, image] : images) {
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // The file is closed when it goes out of scope at the end of each pass, so its data is
        // written out before the process starts.
        QFile file(temporary.filePath(name + QStringLiteral(".rgb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testing_support::classifierReferenceInput(image));
        arguments << file.fileName();
    }
    QProcess reference;
    // Error output goes straight to the test's own, leaving standard output with nothing but the
    // lines parsed below.
    reference.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reference.start(node, arguments);
    // Four minutes for all images together, since one process handles them all. A process that
    // could not start also ends up here, as the wait then returns false.
    ASSERT_TRUE(reference.waitForFinished(240'000)) << "the reference runtime did not finish";
    ASSERT_EQ(reference.exitCode(), 0);
    // Trimming drops the final line break, which would otherwise add an empty entry and upset the
    // count.
    const QList<QByteArray> lines = reference.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(images.size()));

    std::printf("%-28s %-44s %-44s %s\n", "image", "ours (Drawing Hentai Neutral Porn Sexy)", "reference", "largest difference");
    double worst = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        // A line that is not valid JSON gives an empty object and so an empty array, which the
        // size check below reports under the image's name.
        const QJsonObject line = QJsonDocument::fromJson(lines[qsizetype(i)]).object();
        const QJsonArray expected = line.value(QStringLiteral("probabilities")).toArray();
        ASSERT_EQ(expected.size(), 5) << images[i].name.toStdString();
        // Takes the same two steps as a handler's analyzeImage, so a difference may come from the
        // scaling as well as from the layers.
        const auto ours = (*model)->predict(
            platform::classifierInput(images[i].image, (*model)->inputHeight(), (*model)->inputWidth()));
        ASSERT_EQ(ours.size(), 5u);
        double largest = 0;
        QString oursText, theirsText;
        for (int k = 0; k < 5; ++k) {
            // The largest of the five differences is judged, not their sum or mean, so one wrong
            // class cannot be hidden by four good ones.
            largest = std::max(largest, std::abs(double(ours[size_t(k)]) - expected[k].toDouble()));
            oursText += QString::number(ours[size_t(k)], 'f', 5) + u' ';
            theirsText += QString::number(expected[k].toDouble(), 'f', 5) + u' ';
        }
        worst = std::max(worst, largest);
        std::printf("%-28s %-44s %-44s %.2e\n", qPrintable(images[i].name), qPrintable(oursText),
                    qPrintable(theirsText), largest);
        // An expectation rather than an assertion, so the remaining images are still compared and
        // printed after a failure. A probability of 0.5000 against 0.5009 passes; against 0.5012
        // it does not.
        EXPECT_LT(largest, 1e-3) << images[i].name.toStdString();
    }
    std::printf("largest difference over %zu images: %.2e\n", images.size(), worst);
}

} // namespace
