// Trains the frame classifier model from generated frames and writes the
// model file. Class 0 ("invalid"): lock and passcode screens, blank screens
// and pictures of noise; class 1 ("normal"): everyday application screens
// and terminals. Half of the
// frames pass through the low-quality pre-step first, as frames of quality
// modes 0 and 1 do. Deterministic: the same run gives the same model.
//
//   kelvane_model_trainer <model file> [fixture PNGs to check...]

#include "model/FrameClassifierModel.h"
#include "model/FrameFeatures.h"
#include "pipeline/ImagePreprocessor.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <random>

using namespace kelvane;

namespace {

constexpr int hiddenUnits = 16;
constexpr int trainingFramesPerClass = 700;
constexpr int validationFramesPerClass = 150;
constexpr int epochs = 600;
constexpr float normalWeight = 3.0f;

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
    double real(double low = 0, double high = 1) { return std::uniform_real_distribution<double>(low, high)(engine_); }
    bool chance(double p) { return real() < p; }
    QColor color(int low = 0, int high = 255) { return QColor(integer(low, high), integer(low, high), integer(low, high)); }
    std::mt19937& engine() { return engine_; }

private:
    std::mt19937 engine_;
};

const QStringList families{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Open Sans")};
const QStringList words{QStringLiteral("account"), QStringLiteral("order"), QStringLiteral("delivery"), QStringLiteral("customer"),
                        QStringLiteral("payment"), QStringLiteral("status"), QStringLiteral("invoice"), QStringLiteral("settings"),
                        QStringLiteral("message"), QStringLiteral("device"), QStringLiteral("update"), QStringLiteral("number"),
                        QStringLiteral("support"), QStringLiteral("review"), QStringLiteral("Total"), QStringLiteral("Name")};

QSize frameSize(Random& random) {
    // Mostly screens of the usual shapes, some phones and tablets.
    switch (random.integer(0, 5)) {
    case 0: return {1170, 2532};
    case 1: return {2048, 1536};
    case 2: return {1440, 900};
    case 3: return {2560, 1440};
    default: return {1920, 1080};
    }
}

void setFont(QPainter& painter, Random& random, int pixelSize, bool bold = false) {
    QFont font(families[random.integer(0, static_cast<int>(families.size()) - 1)]);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter.setFont(font);
}

QString sentence(Random& random, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << words[random.integer(0, static_cast<int>(words.size()) - 1)];
    return list.join(u' ');
}

void wallpaper(QPainter& painter, const QRect& area, Random& random, bool dark) {
    QLinearGradient gradient(area.topLeft(), random.chance(0.5) ? area.bottomRight() : area.bottomLeft());
    gradient.setColorAt(0, dark ? random.color(10, 90) : random.color(90, 230));
    gradient.setColorAt(1, dark ? random.color(10, 90) : random.color(90, 230));
    painter.fillRect(area, gradient);
    // Soft blobs, as a blurred photo behind a lock screen shows.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < random.integer(0, 4); ++i) {
        QColor c = dark ? random.color(20, 120) : random.color(100, 240);
        c.setAlpha(random.integer(30, 90));
        painter.setBrush(c);
        const int r = random.integer(area.width() / 8, area.width() / 2);
        painter.drawEllipse(QPoint(random.integer(0, area.width()), random.integer(0, area.height())), r, r);
    }
}

// A phone passcode screen or a computer's login screen.
QImage lockScreen(Random& random) {
    const QSize size = frameSize(random);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = random.chance(0.8);
    wallpaper(painter, image.rect(), random, dark);
    const QColor ink = dark ? QColor(245, 245, 245) : QColor(30, 30, 30);
    const int unit = std::min(size.width(), size.height()) / 12;
    const int centerX = size.width() / 2 + random.integer(-unit / 2, unit / 2);

    painter.setPen(ink);
    if (random.chance(0.6)) {  // keypad
        setFont(painter, random, unit / 3);
        const int top = size.height() / 4;
        painter.drawText(QRect(0, top - unit, size.width(), unit), Qt::AlignCenter,
                         random.chance(0.5) ? QStringLiteral("Enter Passcode") : QStringLiteral("Touch ID or Enter Passcode"));
        const int digits = random.chance(0.5) ? 4 : 6;
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < digits; ++i)
            painter.drawEllipse(QPoint(centerX + (i - digits / 2) * unit / 2, top + unit / 3), unit / 10, unit / 10);
        const QStringList labels{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                 QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                 QStringLiteral("9"), QString(), QStringLiteral("0"), QString()};
        QColor key = ink;
        key.setAlpha(random.integer(40, 90));
        for (int k = 0; k < 12; ++k) {
            if (labels[k].isEmpty())
                continue;
            const QPoint c(centerX + (k % 3 - 1) * unit * 3 / 2, top + unit * 2 + (k / 3) * unit * 3 / 2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(key);
            painter.drawEllipse(c, unit * 6 / 10, unit * 6 / 10);
            painter.setPen(ink);
            setFont(painter, random, unit / 2);
            painter.drawText(QRect(c.x() - unit / 2, c.y() - unit / 2, unit, unit), Qt::AlignCenter, labels[k]);
        }
        setFont(painter, random, unit / 4);
        painter.drawText(QRect(0, size.height() - unit * 3 / 2, size.width(), unit), Qt::AlignCenter,
                         QStringLiteral("Emergency                    Cancel"));
    } else {  // login window: picture, name, password field
        const int y = size.height() / 2 - unit;
        painter.setPen(Qt::NoPen);
        painter.setBrush(random.color(120, 220));
        painter.drawEllipse(QPoint(centerX, y - unit), unit, unit);
        painter.setPen(ink);
        setFont(painter, random, unit / 3, true);
        painter.drawText(QRect(0, y + unit / 4, size.width(), unit), Qt::AlignCenter, sentence(random, 2));
        QColor field = ink;
        field.setAlpha(60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(field);
        painter.drawRoundedRect(QRect(centerX - unit * 2, y + unit * 3 / 2, unit * 4, unit / 2), unit / 4, unit / 4);
        setFont(painter, random, unit / 5);
        painter.setPen(ink);
        painter.drawText(QRect(centerX - unit * 2, y + unit * 3 / 2, unit * 4, unit / 2), Qt::AlignCenter,
                         QStringLiteral("Enter Password"));
    }
    return image;
}

// A picture that did not decode: noise all over. (Torn bands and blocks look
// too much like tables and pictures in ordinary screens to be taught here.)
QImage garbledFrame(Random& random) {
    const QSize size = frameSize(random);
    QImage image(size, QImage::Format_RGB32);
    const bool gray = random.chance(0.5);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int v = random.integer(0, 255);
            line[x] = gray ? qRgb(v, v, v) : qRgb(v, random.integer(0, 255), random.integer(0, 255));
        }
    }
    return image;
}

// A screen with nothing on it: one colour, or a faint gradient (a frame not
// drawn yet, a blanked display).
QImage blankFrame(Random& random) {
    const QSize size = frameSize(random);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const QColor colour = random.color(0, 255);
    if (random.chance(0.5)) {
        image.fill(colour);
    } else {
        QLinearGradient gradient(image.rect().topLeft(), image.rect().bottomRight());
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, colour.darker(random.integer(100, 130)));
        painter.fillRect(image.rect(), gradient);
    }
    return image;
}

// An application screen: bars, a sidebar, text in lines, tables, fields.
QImage applicationScreen(Random& random) {
    const QSize size = frameSize(random);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = random.chance(0.3);
    const QColor background = dark ? random.color(20, 50) : random.color(235, 255);
    const QColor ink = dark ? random.color(190, 240) : random.color(10, 70);
    if (random.chance(0.3))
        wallpaper(painter, image.rect(), random, dark);
    else
        image.fill(background);

    int windows = random.integer(1, 3);
    for (int w = 0; w < windows; ++w) {
        const int left = w == 0 ? 0 : random.integer(0, size.width() / 2);
        const int top = w == 0 ? 0 : random.integer(0, size.height() / 2);
        const QRect area(left, top, w == 0 ? size.width() : random.integer(size.width() / 3, size.width() - left),
                         w == 0 ? size.height() : random.integer(size.height() / 3, size.height() - top));
        painter.fillRect(area, background);
        painter.fillRect(QRect(area.left(), area.top(), area.width(), 36), dark ? QColor(55, 56, 60) : QColor(225, 226, 230));
        int x = area.left() + 20;
        if (random.chance(0.6)) {
            const int sidebar = random.integer(180, 320);
            painter.fillRect(QRect(area.left(), area.top() + 36, sidebar, area.height() - 36),
                             dark ? QColor(40, 41, 45) : QColor(240, 241, 245));
            setFont(painter, random, random.integer(12, 15));
            painter.setPen(ink);
            for (int i = 0; i < 12; ++i)
                painter.drawText(area.left() + 20, area.top() + 80 + i * 32, sentence(random, 1));
            x += sidebar;
        }
        const int pixelSize = random.integer(12, 18);
        setFont(painter, random, pixelSize);
        const int pitch = pixelSize + random.integer(6, 16);
        const int columns = random.integer(1, 4);
        const bool striped = random.chance(0.3);  // a table with banded rows
        int row = 0;
        for (int y = area.top() + 70; y < area.bottom() - 20; y += pitch) {
            if (striped && ++row % 2 == 0)
                painter.fillRect(QRect(x, y - pitch + 6, area.right() - x, pitch), background.darker(random.integer(102, 106)));
            if (random.chance(0.1))
                continue;
            if (random.chance(0.05)) {  // a field or a button
                painter.setPen(QPen(ink, 1));
                painter.drawRect(x, y - pixelSize, random.integer(150, 500), pixelSize + 14);
            }
            painter.setPen(ink);
            for (int c = 0; c < columns; ++c)
                painter.drawText(x + c * (area.width() - x + area.left()) / columns, y, sentence(random, random.integer(1, 7)));
        }
    }
    if (random.chance(0.2)) {  // a photo or a drawing in the page
        const QRect picture(random.integer(0, size.width() / 2), random.integer(0, size.height() / 2), size.width() / 3,
                            size.height() / 3);
        wallpaper(painter, picture, random, random.chance(0.5));
    }
    return image;
}

// A sparse screen: a form or a dialog with a few fields, lines and buttons
// on a flat background, much of it empty.
QImage sparseScreen(Random& random) {
    const QSize size = frameSize(random);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = random.chance(0.25);
    const QColor background = dark ? random.color(20, 60) : random.color(228, 255);
    const QColor ink = dark ? random.color(200, 245) : random.color(10, 80);
    const QColor field = dark ? background.lighter(140) : Qt::white;
    // The desktop around a window that does not fill the screen (a frame
    // left undrawn would give each run another model).
    if (random.chance(0.25))
        wallpaper(painter, image.rect(), random, dark);
    else
        painter.fillRect(image.rect(), random.color(60, 200));
    const QRect window = random.chance(0.6)
        ? image.rect()
        : QRect(random.integer(0, size.width() / 3), random.integer(0, size.height() / 4), size.width() / 2,
                size.height() * 2 / 3);
    painter.fillRect(window, background);
    painter.fillRect(QRect(window.left(), window.top(), window.width(), 38), dark ? QColor(55, 56, 60) : QColor(230, 230, 234));

    const int pixelSize = random.integer(13, 20);
    int y = window.top() + random.integer(70, 140);
    const int left = window.left() + random.integer(40, window.width() / 4);
    setFont(painter, random, pixelSize + 8, true);
    painter.setPen(ink);
    painter.drawText(left, y, sentence(random, random.integer(1, 3)));
    y += pixelSize * 3;
    for (int i = random.integer(2, 8); i > 0 && y < window.bottom() - 60; --i) {
        setFont(painter, random, pixelSize);
        painter.setPen(ink);
        painter.drawText(left, y, sentence(random, random.integer(1, 4)));
        if (random.chance(0.7)) {
            const QRect box(left, y + 8, random.integer(160, window.width() / 3), pixelSize + 20);
            painter.setPen(QPen(ink.lighter(dark ? 80 : 300), 1));
            painter.setBrush(field);
            painter.drawRoundedRect(box, 4, 4);
            painter.setPen(ink);
            painter.drawText(box.adjusted(10, 0, 0, 0), Qt::AlignVCenter, sentence(random, random.integer(1, 3)));
            y += box.height() + 12;
        }
        y += pixelSize * 2 + random.integer(0, 30);
    }
    if (random.chance(0.7)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(random.color(20, 200));
        const QRect button(left, y, random.integer(120, 400), pixelSize + 24);
        painter.drawRoundedRect(button, 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(button, Qt::AlignCenter, sentence(random, 2));
    }
    if (random.chance(0.5)) {  // a second column of short lines
        setFont(painter, random, pixelSize);
        painter.setPen(ink);
        const int x = window.left() + window.width() / 2 + random.integer(0, window.width() / 6);
        for (int i = 0; i < random.integer(2, 10); ++i)
            painter.drawText(x, window.top() + 100 + i * (pixelSize * 2), sentence(random, random.integer(1, 4)));
    }
    return image;
}

// A terminal: lines of monospaced text from the top left of a flat
// background of any colour, from a single line (a card number typed at a
// prompt) to a full screen, alone or as a window on a desktop.
QImage terminalScreen(Random& random) {
    const QSize size = frameSize(random);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int shade = random.integer(0, 2);  // dark, coloured, light
    const QColor background = shade == 0 ? random.color(0, 40) : shade == 1 ? random.color(30, 170) : random.color(225, 255);
    const QColor ink = shade == 2 ? random.color(0, 60) : random.color(200, 255);
    QRect window = image.rect();
    if (random.chance(0.3)) {
        wallpaper(painter, image.rect(), random, random.chance(0.5));
        window = QRect(random.integer(0, size.width() / 4), random.integer(0, size.height() / 4), size.width() * 2 / 3,
                       size.height() * 2 / 3);
    }
    painter.fillRect(window, background);
    QFont font(random.chance(0.5) ? QStringLiteral("Liberation Mono") : QStringLiteral("DejaVu Sans Mono"));
    const int pixelSize = random.integer(12, 26);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(ink);
    const int pitch = pixelSize + random.integer(2, 8);
    const int lines = random.chance(0.4) ? random.integer(1, 3) : random.integer(4, std::max(4, window.height() / pitch - 1));
    for (int i = 0; i < lines; ++i) {
        QString text = random.chance(0.3) ? QStringLiteral("$ ") : QString();
        text += sentence(random, random.integer(1, 6));
        if (random.chance(0.3))
            text += QStringLiteral(" %1 %2").arg(random.integer(1000, 9999)).arg(random.integer(1000, 9999));
        painter.drawText(window.left() + random.integer(2, 12), window.top() + pitch * (i + 1), text);
    }
    return image;
}

struct Sample {
    std::vector<float> features;
    int label;
};

std::vector<Sample> generate(Random& random, int perClass) {
    std::vector<Sample> samples;
    for (int i = 0; i < perClass; ++i) {
        const double invalidKind = random.real();
        const QImage invalid = invalidKind < 0.7 ? lockScreen(random) : invalidKind < 0.85 ? blankFrame(random) : garbledFrame(random);
        const double kind = random.real();
        const QImage normal = kind < 0.4 ? applicationScreen(random) : kind < 0.8 ? sparseScreen(random) : terminalScreen(random);
        for (const auto& [image, label] : {std::pair{invalid, 0}, std::pair{normal, 1}}) {
            const QImage frame = random.chance(0.5) ? denoiseAndGrayScale(image, {}).value_or(image) : image;
            samples.push_back(Sample{model::frameFeatures(frame), label});
        }
    }
    return samples;
}

// A network of two dense layers, trained with Adam on the cross-entropy.
class Trainer {
public:
    explicit Trainer(Random& random) {
        hidden_.inputs = model::featureCount;
        hidden_.outputs = hiddenUnits;
        hidden_.activation = model::DenseLayer::Activation::relu;
        output_.inputs = hiddenUnits;
        output_.outputs = 2;
        output_.activation = model::DenseLayer::Activation::softmax;
        std::normal_distribution<float> normal(0.0f, 1.0f);
        for (model::DenseLayer* layer : {&hidden_, &output_}) {
            const float scale = std::sqrt(2.0f / static_cast<float>(layer->inputs));
            layer->weights.resize(static_cast<std::size_t>(layer->inputs) * layer->outputs);
            for (float& w : layer->weights)
                w = normal(random.engine()) * scale;
            layer->bias.assign(static_cast<std::size_t>(layer->outputs), 0.0f);
        }
        for (model::DenseLayer* layer : {&hidden_, &output_}) {
            moments_.emplace_back(layer->weights.size() + layer->bias.size(), 0.0f);
            squares_.emplace_back(layer->weights.size() + layer->bias.size(), 0.0f);
        }
    }

    void epoch(const std::vector<Sample>& samples) {
        std::vector<float> gradHidden(hidden_.weights.size() + hidden_.bias.size(), 0.0f);
        std::vector<float> gradOutput(output_.weights.size() + output_.bias.size(), 0.0f);
        for (const Sample& sample : samples) {
            std::vector<float> h(hiddenUnits);
            for (int o = 0; o < hiddenUnits; ++o) {
                float sum = hidden_.bias[o];
                for (int i = 0; i < hidden_.inputs; ++i)
                    sum += hidden_.weights[static_cast<std::size_t>(o) * hidden_.inputs + i] * sample.features[i];
                h[o] = std::max(0.0f, sum);
            }
            const std::vector<float> p = network().evaluate(sample.features);
            // Taking a normal frame for an invalid one skips its recognition:
            // those mistakes weigh more.
            const float weight = sample.label == 1 ? normalWeight : 1.0f;
            float delta[2] = {weight * (p[0] - (sample.label == 0)), weight * (p[1] - (sample.label == 1))};
            std::vector<float> backHidden(hiddenUnits, 0.0f);
            for (int o = 0; o < 2; ++o) {
                for (int i = 0; i < hiddenUnits; ++i) {
                    gradOutput[static_cast<std::size_t>(o) * hiddenUnits + i] += delta[o] * h[i];
                    backHidden[i] += delta[o] * output_.weights[static_cast<std::size_t>(o) * hiddenUnits + i];
                }
                gradOutput[output_.weights.size() + o] += delta[o];
            }
            for (int o = 0; o < hiddenUnits; ++o) {
                if (h[o] <= 0)
                    continue;
                for (int i = 0; i < hidden_.inputs; ++i)
                    gradHidden[static_cast<std::size_t>(o) * hidden_.inputs + i] += backHidden[o] * sample.features[i];
                gradHidden[hidden_.weights.size() + o] += backHidden[o];
            }
        }
        ++step_;
        apply(hidden_, gradHidden, 0, static_cast<float>(samples.size()));
        apply(output_, gradOutput, 1, static_cast<float>(samples.size()));
    }

    model::NetworkDefinition network() const {
        model::NetworkDefinition network;
        network.inputWidth = model::gridWidth;
        network.inputHeight = model::gridHeight;
        network.classLabels = {QStringLiteral("invalid"), QStringLiteral("normal")};
        network.layers = {hidden_, output_};
        return network;
    }

private:
    void apply(model::DenseLayer& layer, const std::vector<float>& gradient, std::size_t slot, float count) {
        constexpr float rate = 0.003f, beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f, decay = 1e-4f;
        std::vector<float>& m = moments_[slot];
        std::vector<float>& v = squares_[slot];
        for (std::size_t k = 0; k < gradient.size(); ++k) {
            float& parameter = k < layer.weights.size() ? layer.weights[k] : layer.bias[k - layer.weights.size()];
            const float g = gradient[k] / count + (k < layer.weights.size() ? decay * parameter : 0.0f);
            m[k] = beta1 * m[k] + (1 - beta1) * g;
            v[k] = beta2 * v[k] + (1 - beta2) * g * g;
            const float mHat = m[k] / (1 - std::pow(beta1, static_cast<float>(step_)));
            const float vHat = v[k] / (1 - std::pow(beta2, static_cast<float>(step_)));
            parameter -= rate * mHat / (std::sqrt(vHat) + epsilon);
        }
    }

    model::DenseLayer hidden_;
    model::DenseLayer output_;
    std::vector<std::vector<float>> moments_;
    std::vector<std::vector<float>> squares_;
    int step_ = 0;
};

double accuracy(const model::NetworkDefinition& network, const std::vector<Sample>& samples) {
    int right = 0;
    for (const Sample& sample : samples) {
        const std::vector<float> p = network.evaluate(sample.features);
        right += (p[1] > p[0] ? 1 : 0) == sample.label;
    }
    return static_cast<double>(right) / static_cast<double>(samples.size());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <model file> [fixture PNGs to check...]\n", argv[0]);
        return 2;
    }
    Random random(11493);
    std::fprintf(stderr, "generating frames...\n");
    const std::vector<Sample> training = generate(random, trainingFramesPerClass);
    const std::vector<Sample> validation = generate(random, validationFramesPerClass);

    Trainer trainer(random);
    for (int e = 1; e <= epochs; ++e) {
        trainer.epoch(training);
        if (e % 50 == 0) {
            std::fprintf(stderr, "epoch %d: training %.3f, validation %.3f\n", e, accuracy(trainer.network(), training),
                         accuracy(trainer.network(), validation));
        }
    }
    const model::NetworkDefinition network = trainer.network();

    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const QImage fixture(QString::fromLocal8Bit(argv[i]));
        for (const QImage& frame : {fixture, denoiseAndGrayScale(fixture, {}).value_or(fixture)}) {
            const std::vector<float> p = network.evaluate(model::frameFeatures(frame));
            std::fprintf(stderr, "%s: invalid %.4f normal %.4f\n", argv[i], p[0], p[1]);
            if (p[0] >= p[1])
                status = 1;  // a fixture screen must never be taken for an invalid frame
        }
    }

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(network.toJson()) < 0) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return status;
}
