// Trains the frame classifier model from generated frames and writes the
// model file. Class 0 ("invalid"): lock and passcode screens and pictures of
// noise; class 1 ("normal"): everyday application screens and terminals.
// Desktops with nothing on them to read are taught to class 0 at a confidence
// below the pipeline's threshold. Half of the frames pass through the
// low-quality pre-step first, as frames of quality modes 0 and 1 do.
// Deterministic: the same run gives the same model.
//
// Before it writes the model, the trainer checks it on frames it was not
// trained on and on the fixture screens; it exits with 1 when one fails.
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
// Each round draws two frames of each class.
constexpr int trainingRounds = 700;
constexpr int validationRounds = 150;
constexpr int epochs = 600;
constexpr std::size_t batchSize = 64;
constexpr float normalWeight = 3.0f;
// The pipeline's default: an invalid frame above it keeps the mask as it was.
constexpr float invalidThreshold = 0.9f;
// A desktop with nothing to read: the invalid class wins below the threshold,
// which reports no personal data without reading the frame.
constexpr float desktopInvalid = 0.7f;
constexpr int checkedFramesPerKind = 200;
constexpr double lockShare = 0.85, darkLockShare = 0.9, pairShare = 0.5;
constexpr double applicationShare = 0.35, sparseShare = 0.65, terminalShare = 0.8;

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

// A phone passcode screen or a computer's login screen; without `locked`,
// only its wallpaper.
QImage lockScreen(Random& random, bool locked) {
    const QSize size = frameSize(random);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = random.chance(darkLockShare);
    wallpaper(painter, image.rect(), random, dark);
    if (!locked)
        return image;
    const QColor ink = dark ? QColor(245, 245, 245) : QColor(30, 30, 30);
    const int unit = std::min(size.width(), size.height()) / 12;
    const int centerX = size.width() / 2 + random.integer(-unit / 2, unit / 2);

    painter.setPen(ink);
    if (random.chance(0.6)) {  // keypad: keys of any size, with or without their digits and texts
        const int top = size.height() / 4;
        if (random.chance(0.5)) {
            setFont(painter, random, unit / 3);
            painter.drawText(QRect(0, top - unit, size.width(), unit), Qt::AlignCenter,
                             random.chance(0.5) ? QStringLiteral("Enter Passcode") : QStringLiteral("Touch ID or Enter Passcode"));
        }
        const int digits = random.chance(0.5) ? 4 : 6;
        const int dot = random.integer(unit / 10, unit / 6);
        const int dotPitch = random.integer(unit / 2, unit * 5 / 6);
        const int dotsY = top + static_cast<int>(unit * random.real(0.2, 1.0));
        painter.setPen(QPen(ink, std::max(2, dot / 4)));
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < digits; ++i)
            painter.drawEllipse(QPoint(centerX + (i - digits / 2) * dotPitch, dotsY), dot, dot);
        const QStringList labels{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                 QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                 QStringLiteral("9"), QString(), QStringLiteral("0"), QString()};
        const bool labelled = random.chance(0.5);
        const int keysTop = dotsY + static_cast<int>(unit * random.real(1.5, 3.2));
        // Four rows of keys that stay on the screen.
        const int pitch = std::min(static_cast<int>(unit * random.real(1.4, 2.6)), (size.height() - keysTop - unit) / 4);
        const int radius = static_cast<int>(pitch * random.real(0.32, 0.42));
        QColor key = ink;
        key.setAlpha(random.integer(40, 90));
        for (int k = 0; k < 12; ++k) {
            if (labels[k].isEmpty())
                continue;
            const QPoint c(centerX + (k % 3 - 1) * pitch, keysTop + (k / 3) * pitch);
            painter.setPen(Qt::NoPen);
            painter.setBrush(key);
            painter.drawEllipse(c, radius, radius);
            if (labelled) {
                painter.setPen(ink);
                setFont(painter, random, radius * 5 / 6);
                painter.drawText(QRect(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter, labels[k]);
            }
        }
        if (random.chance(0.5)) {
            painter.setPen(ink);
            setFont(painter, random, unit / 4);
            painter.drawText(QRect(0, size.height() - unit * 3 / 2, size.width(), unit), Qt::AlignCenter,
                             QStringLiteral("Emergency                    Cancel"));
        }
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

// A desktop with nothing on it to read: one colour, a gradient, bands of
// colour across or down, or a wallpaper. Not corrupt: the invalid class wins
// below the threshold, which reports no personal data, so a mask over it
// comes down.
QImage stillDesktop(Random& random) {
    const QSize size = frameSize(random);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (random.integer(0, 4)) {
    case 0:
        painter.fillRect(image.rect(), random.color());
        break;
    case 1: {
        const QRect area = image.rect();
        QLinearGradient gradient(area.topLeft(), random.chance(0.3) ? area.bottomRight() : random.chance(0.5) ? area.bottomLeft() : area.topRight());
        const QColor from = random.color();
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, random.chance(0.5) ? from.darker(random.integer(100, 160)) : random.color());
        painter.fillRect(area, gradient);
        break;
    }
    case 2:
    case 3: {  // bands, twice as often: the still desktop of most shapes
        const int bands = random.integer(2, 8);
        const bool down = random.chance(0.5);
        const int length = down ? size.width() : size.height();
        const bool even = random.chance(0.7);
        int from = 0;
        for (int i = 0; i < bands; ++i) {
            const int to = i == bands - 1 ? length
                : even                    ? length * (i + 1) / bands
                                          : std::min(length - 1, from + random.integer(length / (3 * bands), 2 * length / bands));
            painter.fillRect(down ? QRect(from, 0, to - from, size.height()) : QRect(0, from, size.width(), to - from), random.color());
            from = to;
        }
        break;
    }
    default:
        wallpaper(painter, image.rect(), random, random.chance(0.5));
        break;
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
        // A table that ends part of the way down, maybe over a few lines of
        // details in two columns, or that fills the window.
        const bool ends = random.chance(0.4);
        const int tableBottom = ends ? area.top() + static_cast<int>(area.height() * random.real(0.3, 0.7)) : area.bottom() - 20;
        int y = area.top() + 70;
        for (; y < tableBottom; y += pitch) {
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
        if (ends && random.chance(0.7)) {
            painter.setPen(QPen(ink.lighter(dark ? 80 : 400), 1));
            painter.drawLine(x, y + pitch, area.right(), y + pitch);
            y += 3 * pitch;
            setFont(painter, random, pixelSize + 2, true);
            painter.setPen(ink);
            painter.drawText(x + 20, y, sentence(random, 2));
            setFont(painter, random, pixelSize);
            const int half = x + (area.right() - x) / 2;
            for (int line = random.integer(2, 5); line > 0 && y < area.bottom() - 2 * pitch; --line) {
                y += pitch * 3 / 2;
                painter.drawText(x + 20, y, sentence(random, random.integer(2, 6)));
                if (random.chance(0.6))
                    painter.drawText(half, y, sentence(random, random.integer(2, 5)));
            }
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
    // The desktop around a window that does not fill the screen.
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
    float invalid;  // the invalid confidence taught
};

std::vector<Sample> generate(Random& random, int rounds) {
    std::vector<Sample> samples;
    for (int i = 0; i < rounds; ++i) {
        const bool lock = random.chance(lockShare);
        Random background = random;  // draws the lock screen's wallpaper again
        const QImage invalid = lock ? lockScreen(random, true) : garbledFrame(random);
        const double kind = random.real();
        const bool nothingToRead = kind >= terminalShare;
        const QImage normal = kind < applicationShare ? applicationScreen(random)
            : kind < sparseShare                      ? sparseScreen(random)
            : kind < terminalShare                    ? terminalScreen(random)
            : lock && random.chance(pairShare)        ? lockScreen(background, false)
                                                      : stillDesktop(random);
        // Lock screens and still desktops are the frames most alike across
        // the two classes: one more of each.
        const QImage lockAgain = lockScreen(random, true);
        const QImage desktop = stillDesktop(random);
        const float normalInvalid = nothingToRead ? desktopInvalid : 0.0f;
        for (const auto& [image, invalidConfidence] :
             {std::pair{invalid, 1.0f}, std::pair{normal, normalInvalid}, std::pair{lockAgain, 1.0f}, std::pair{desktop, desktopInvalid}}) {
            const QImage frame = random.chance(0.5) ? denoiseAndGrayScale(image, {}).value_or(image) : image;
            samples.push_back(Sample{model::frameFeatures(frame), invalidConfidence > 0.5f ? 0 : 1, invalidConfidence});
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

    // One pass over the samples in a shuffled order, a step after each batch.
    void epoch(const std::vector<Sample>& samples, Random& random) {
        std::vector<std::size_t> order(samples.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        for (std::size_t k = order.size(); k > 1; --k)
            std::swap(order[k - 1], order[static_cast<std::size_t>(random.integer(0, static_cast<int>(k) - 1))]);
        for (std::size_t first = 0; first < order.size(); first += batchSize) {
            const std::size_t last = std::min(order.size(), first + batchSize);
            std::vector<float> gradHidden(hidden_.weights.size() + hidden_.bias.size(), 0.0f);
            std::vector<float> gradOutput(output_.weights.size() + output_.bias.size(), 0.0f);
            for (std::size_t k = first; k < last; ++k)
                accumulate(samples[order[k]], gradHidden, gradOutput);
            ++step_;
            apply(hidden_, gradHidden, 0, static_cast<float>(last - first));
            apply(output_, gradOutput, 1, static_cast<float>(last - first));
        }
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
    void accumulate(const Sample& sample, std::vector<float>& gradHidden, std::vector<float>& gradOutput) const {
        std::vector<float> h(hiddenUnits);
        for (int o = 0; o < hiddenUnits; ++o) {
            float sum = hidden_.bias[o];
            for (int i = 0; i < hidden_.inputs; ++i)
                sum += hidden_.weights[static_cast<std::size_t>(o) * hidden_.inputs + i] * sample.features[i];
            h[o] = std::max(0.0f, sum);
        }
        float z[2];
        for (int o = 0; o < 2; ++o) {
            z[o] = output_.bias[o];
            for (int i = 0; i < hiddenUnits; ++i)
                z[o] += output_.weights[static_cast<std::size_t>(o) * hiddenUnits + i] * h[i];
        }
        const float largest = std::max(z[0], z[1]);
        const float e0 = std::exp(z[0] - largest), e1 = std::exp(z[1] - largest);
        const float p[2] = {e0 / (e0 + e1), e1 / (e0 + e1)};
        // Taking a normal frame for an invalid one skips its recognition:
        // those mistakes weigh more.
        const float weight = sample.invalid == 0.0f ? normalWeight : 1.0f;
        const float delta[2] = {weight * (p[0] - sample.invalid), weight * (p[1] - (1.0f - sample.invalid))};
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

    void apply(model::DenseLayer& layer, const std::vector<float>& gradient, std::size_t slot, float count) {
        constexpr float rate = 0.001f, beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f, decay = 1e-4f;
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

// Each kind of frame on frames the model was not trained on, as they come
// and through the low-quality pre-step: nearly every still desktop must be
// taken for invalid below the threshold (above it, or with the normal class
// winning, the mask over it would stay), nearly every lock screen must be
// invalid above it, and noise always.
bool checkKinds(const model::NetworkDefinition& network, Random& random) {
    struct Kind {
        const char* what;
        QImage (*frame)(Random&);
        bool invalid;
        double share;  // of the frames on the right side of the threshold, at least
    };
    const Kind kinds[] = {{"still desktops", stillDesktop, false, 0.97},
                          {"lock and passcode screens", [](Random& r) { return lockScreen(r, true); }, true, 0.96},
                          {"noise", garbledFrame, true, 1.0}};
    bool passed = true;
    for (const Kind& kind : kinds) {
        int right = 0;
        float lowest = 1, highest = 0;
        for (int i = 0; i < checkedFramesPerKind; ++i) {
            const QImage image = kind.frame(random);
            for (const QImage& frame : {image, denoiseAndGrayScale(image, {}).value_or(image)}) {
                const float invalid = network.evaluate(model::frameFeatures(frame))[0];
                lowest = std::min(lowest, invalid);
                highest = std::max(highest, invalid);
                right += kind.invalid ? invalid > invalidThreshold : invalid > 0.5f && invalid <= invalidThreshold;
            }
        }
        const double share = right / (2.0 * checkedFramesPerKind);
        std::fprintf(stderr, "%s: invalid %.4f to %.4f, %.1f %% %s\n", kind.what, lowest, highest, 100 * share,
                     kind.invalid ? "above the threshold" : "invalid at or below the threshold");
        if (share < kind.share)
            passed = false;
    }
    return passed;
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
    const std::vector<Sample> training = generate(random, trainingRounds);
    const std::vector<Sample> validation = generate(random, validationRounds);

    Trainer trainer(random);
    for (int e = 1; e <= epochs; ++e) {
        trainer.epoch(training, random);
        if (e % 50 == 0) {
            std::fprintf(stderr, "epoch %d: training %.3f, validation %.3f\n", e, accuracy(trainer.network(), training),
                         accuracy(trainer.network(), validation));
        }
    }
    const model::NetworkDefinition network = trainer.network();

    int status = checkKinds(network, random) ? 0 : 1;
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
