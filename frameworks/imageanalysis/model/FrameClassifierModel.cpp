#include "model/FrameClassifierModel.h"

#include "model/FrameFeatures.h"
#include "platform/FileItems.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <optional>

#include <unistd.h>

namespace kelvane::model {

namespace {

const QString modelErrorDomain = QStringLiteral("Kelvane.Model");
const QString formatName = QStringLiteral("KelvaneFrameClassifier");
constexpr int formatVersion = 1;
constexpr quint32 binaryMagic = 0x4346564b;  // "KVFC"

enum ModelErrorCode : int { modelFileError = 1, modelFormatError = 2 };

platform::Error modelError(int code, const QString& description) {
    return platform::Error(modelErrorDomain, code, description);
}

QString activationName(DenseLayer::Activation activation) {
    return activation == DenseLayer::Activation::relu ? QStringLiteral("relu") : QStringLiteral("softmax");
}

std::optional<DenseLayer::Activation> activationNamed(const QString& name) {
    if (name == QStringLiteral("relu"))
        return DenseLayer::Activation::relu;
    if (name == QStringLiteral("softmax"))
        return DenseLayer::Activation::softmax;
    return std::nullopt;
}

// Every size must fit the features and the next layer; every value be finite.
std::optional<QString> problemWith(const NetworkDefinition& network) {
    if (network.inputWidth != gridWidth || network.inputHeight != gridHeight)
        return QStringLiteral("the input is not %1 x %2 cells").arg(gridWidth).arg(gridHeight);
    if (network.layers.empty())
        return QStringLiteral("the model has no layers");
    int inputs = featureCount;
    for (const DenseLayer& layer : network.layers) {
        if (layer.inputs != inputs || layer.outputs <= 0)
            return QStringLiteral("a layer does not fit the one before it");
        if (layer.weights.size() != static_cast<std::size_t>(layer.inputs) * layer.outputs
            || layer.bias.size() != static_cast<std::size_t>(layer.outputs))
            return QStringLiteral("a layer has the wrong number of weights");
        const auto finite = [](float v) { return std::isfinite(v); };
        if (!std::all_of(layer.weights.begin(), layer.weights.end(), finite)
            || !std::all_of(layer.bias.begin(), layer.bias.end(), finite))
            return QStringLiteral("a layer holds a value that is not a finite number");
        inputs = layer.outputs;
    }
    if (network.layers.back().activation != DenseLayer::Activation::softmax)
        return QStringLiteral("the last layer is not a softmax");
    if (network.classLabels.size() < 2 || network.classLabels.size() != inputs)
        return QStringLiteral("the class labels do not match the outputs");
    return std::nullopt;
}

platform::Expected<NetworkDefinition> validated(NetworkDefinition network) {
    if (const auto problem = problemWith(network))
        return modelError(modelFormatError, QStringLiteral("The model is not valid: %1.").arg(*problem));
    return network;
}

std::optional<std::vector<float>> floatsFrom(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    std::vector<float> result;
    const QJsonArray array = value.toArray();
    result.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& element : array) {
        if (!element.isDouble())
            return std::nullopt;
        result.push_back(static_cast<float>(element.toDouble()));
    }
    return result;
}

QJsonArray jsonFrom(const std::vector<float>& values) {
    QJsonArray array;
    for (float v : values)
        array.append(static_cast<double>(v));
    return array;
}

} // namespace

QByteArray NetworkDefinition::toJson() const {
    QJsonArray layerArray;
    for (const DenseLayer& layer : layers) {
        layerArray.append(QJsonObject{{QStringLiteral("inputs"), layer.inputs},
                                      {QStringLiteral("outputs"), layer.outputs},
                                      {QStringLiteral("activation"), activationName(layer.activation)},
                                      {QStringLiteral("weights"), jsonFrom(layer.weights)},
                                      {QStringLiteral("bias"), jsonFrom(layer.bias)}});
    }
    const QJsonObject root{{QStringLiteral("format"), formatName},
                           {QStringLiteral("formatVersion"), formatVersion},
                           {QStringLiteral("inputWidth"), inputWidth},
                           {QStringLiteral("inputHeight"), inputHeight},
                           {QStringLiteral("classLabels"), QJsonArray::fromStringList(classLabels)},
                           {QStringLiteral("layers"), layerArray}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

platform::Expected<NetworkDefinition> NetworkDefinition::parse(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || root.value(QStringLiteral("format")).toString() != formatName
        || root.value(QStringLiteral("formatVersion")).toInt(-1) != formatVersion) {
        return modelError(modelFormatError, QStringLiteral("The file is not a frame classifier model."));
    }
    NetworkDefinition network;
    network.inputWidth = root.value(QStringLiteral("inputWidth")).toInt();
    network.inputHeight = root.value(QStringLiteral("inputHeight")).toInt();
    for (const QJsonValue& label : root.value(QStringLiteral("classLabels")).toArray())
        network.classLabels << label.toString();
    for (const QJsonValue& value : root.value(QStringLiteral("layers")).toArray()) {
        const QJsonObject object = value.toObject();
        DenseLayer layer;
        layer.inputs = object.value(QStringLiteral("inputs")).toInt();
        layer.outputs = object.value(QStringLiteral("outputs")).toInt();
        const auto activation = activationNamed(object.value(QStringLiteral("activation")).toString());
        auto weights = floatsFrom(object.value(QStringLiteral("weights")));
        auto bias = floatsFrom(object.value(QStringLiteral("bias")));
        if (!activation || !weights || !bias)
            return modelError(modelFormatError, QStringLiteral("The model is not valid: a layer is malformed."));
        layer.activation = *activation;
        layer.weights = std::move(*weights);
        layer.bias = std::move(*bias);
        network.layers.push_back(std::move(layer));
    }
    return validated(std::move(network));
}

QByteArray NetworkDefinition::toBinary() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << binaryMagic << quint32(formatVersion) << quint32(inputWidth) << quint32(inputHeight)
        << quint32(classLabels.size());
    for (const QString& label : classLabels)
        out << label.toUtf8();
    out << quint32(layers.size());
    for (const DenseLayer& layer : layers) {
        out << quint32(layer.inputs) << quint32(layer.outputs) << quint32(layer.activation);
        for (float w : layer.weights)
            out << w;
        for (float b : layer.bias)
            out << b;
    }
    return bytes;
}

platform::Expected<NetworkDefinition> NetworkDefinition::fromBinary(const QByteArray& binary) {
    QDataStream in(binary);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    const auto corrupt = [] { return modelError(modelFormatError, QStringLiteral("The compiled model is corrupt.")); };

    quint32 magic = 0, version = 0, width = 0, height = 0, labelCount = 0, layerCount = 0;
    in >> magic >> version >> width >> height >> labelCount;
    if (in.status() != QDataStream::Ok || magic != binaryMagic || version != formatVersion || labelCount > 64)
        return corrupt();
    NetworkDefinition network;
    network.inputWidth = static_cast<int>(width);
    network.inputHeight = static_cast<int>(height);
    for (quint32 i = 0; i < labelCount; ++i) {
        QByteArray label;
        in >> label;
        network.classLabels << QString::fromUtf8(label);
    }
    in >> layerCount;
    if (in.status() != QDataStream::Ok || layerCount > 16)
        return corrupt();
    for (quint32 i = 0; i < layerCount; ++i) {
        quint32 inputs = 0, outputs = 0, activation = 0;
        in >> inputs >> outputs >> activation;
        const quint64 weightCount = quint64(inputs) * outputs;
        // Never allocate more than the file can hold.
        if (in.status() != QDataStream::Ok || activation > 1
            || (weightCount + outputs) * sizeof(float) > static_cast<quint64>(binary.size()))
            return corrupt();
        DenseLayer layer;
        layer.inputs = static_cast<int>(inputs);
        layer.outputs = static_cast<int>(outputs);
        layer.activation = static_cast<DenseLayer::Activation>(activation);
        layer.weights.resize(weightCount);
        layer.bias.resize(outputs);
        for (float& w : layer.weights)
            in >> w;
        for (float& b : layer.bias)
            in >> b;
        network.layers.push_back(std::move(layer));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return corrupt();
    return validated(std::move(network));
}

std::vector<float> NetworkDefinition::evaluate(const std::vector<float>& features) const {
    std::vector<float> values = features;
    for (const DenseLayer& layer : layers) {
        std::vector<float> next(static_cast<std::size_t>(layer.outputs));
        for (int o = 0; o < layer.outputs; ++o) {
            const float* row = &layer.weights[static_cast<std::size_t>(o) * layer.inputs];
            float sum = layer.bias[static_cast<std::size_t>(o)];
            for (int i = 0; i < layer.inputs; ++i)
                sum += row[i] * values[static_cast<std::size_t>(i)];
            next[static_cast<std::size_t>(o)] = sum;
        }
        if (layer.activation == DenseLayer::Activation::relu) {
            for (float& v : next)
                v = std::max(0.0f, v);
        } else {
            const float largest = *std::max_element(next.begin(), next.end());
            float total = 0;
            for (float& v : next)
                total += (v = std::exp(v - largest));
            for (float& v : next)
                v /= total;
        }
        values = std::move(next);
    }
    return values;
}

platform::Expected<std::vector<vision::FeatureValueObservation>> FrameClassifierModel::evaluate(
    const QImage& image, vision::ImageCropAndScaleOption option) {
    (void)option;  // the features always stretch the whole frame onto the grid
    if (image.isNull())
        return modelError(modelFormatError, QStringLiteral("The frame is empty."));
    const std::vector<float> probabilities = network_.evaluate(frameFeatures(image));
    const auto best = std::max_element(probabilities.begin(), probabilities.end()) - probabilities.begin();

    vision::FeatureValueObservation label;
    label.featureName = QStringLiteral("classLabel");
    label.stringValue = network_.classLabels.value(static_cast<qsizetype>(best));
    vision::FeatureValueObservation classProbability;
    classProbability.featureName = QStringLiteral("classProbability");
    classProbability.multiArrayValue = vision::MultiArray{{1, static_cast<int>(probabilities.size())},
                                                          std::vector<double>(probabilities.begin(), probabilities.end())};
    return std::vector<vision::FeatureValueObservation>{label, classProbability};
}

namespace {

// A process's id and start (clock ticks after boot): together they name one
// process, whose id a later one may reuse.
struct ProcessMark {
    qint64 pid = 0;
    qint64 startTicks = 0;
};

ProcessMark ownProcess() {
    const qint64 pid = ::getpid();
    const auto status = platform::readProcessStatus(pid);
    return {pid, status && status->startTicks > 0 ? status->startTicks : 0};
}

// The process an output folder's name "<prefix><pid>-<start>-<random>" stands
// for; none for a name of another form.
std::optional<ProcessMark> outputFolderOwner(const QString& name) {
    const QStringList parts = name.mid(FrameClassifierModelService::outputFolderPrefix.size()).split(u'-');
    if (parts.size() != 3)
        return std::nullopt;
    bool pidRead = false, startRead = false;
    const ProcessMark mark{parts[0].toLongLong(&pidRead), parts[1].toLongLong(&startRead)};
    if (!pidRead || !startRead || mark.pid <= 0 || mark.startTicks < 0)
        return std::nullopt;
    return mark;
}

bool isRunning(const ProcessMark& mark) {
    const auto status = platform::readProcessStatus(mark.pid);
    // A start of 0 is one that could not be read: the id alone must do.
    return status && !status->hasEnded() && (mark.startTicks == 0 || status->startTicks == mark.startTicks);
}

// Only this user's own folders: the temporary folder may be one that others share.
void removeOutputsOfEndedProcesses(const QDir& temporary) {
    const QStringList names = temporary.entryList({FrameClassifierModelService::outputFolderPrefix + u'*'},
                                                  QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : names) {
        const auto owner = outputFolderOwner(name);
        if (owner && !isRunning(*owner) && QFileInfo(temporary.filePath(name)).ownerId() == ::getuid())
            (void)platform::removeItem(temporary.filePath(name));
    }
}

} // namespace

platform::Expected<vision::CompiledModel> FrameClassifierModelService::compileModel(const QString& modelPath) {
    QFile file(modelPath);
    if (!file.open(QIODevice::ReadOnly))
        return modelError(modelFileError, QStringLiteral("The model file could not be read: %1").arg(file.errorString()));
    const auto network = NetworkDefinition::parse(file.readAll());
    if (!network)
        return network.error();

    // The user's own temporary folder; the process's when that one is refused.
    const auto temporary = platform::Paths::ensure(platform::Paths::Folder::Temporary);
    const QDir temporaryFolder(temporary ? temporary.value() : QDir::tempPath());
    removeOutputsOfEndedProcesses(temporaryFolder);
    const ProcessMark own = ownProcess();
    auto output = std::make_shared<QTemporaryDir>(
        temporaryFolder.filePath(outputFolderPrefix + QStringLiteral("%1-%2-XXXXXX").arg(own.pid).arg(own.startTicks)));
    const QString compiled = output->filePath(QFileInfo(modelPath).completeBaseName() + QStringLiteral(".mlmodelc"));
    QFile binary(QDir(compiled).filePath(compiledFileName));
    const QByteArray bytes = network->toBinary();
    if (!output->isValid() || !QDir().mkpath(compiled) || !binary.open(QIODevice::WriteOnly)
        || binary.write(bytes) != bytes.size() || !binary.flush()) {
        return modelError(modelFileError, QStringLiteral("The compiled model could not be written."));
    }
    return vision::CompiledModel{compiled, std::move(output)};
}

platform::Expected<std::shared_ptr<vision::FrameClassifier>> FrameClassifierModelService::loadModel(
    const QString& compiledPath) {
    QFile file(QDir(compiledPath).filePath(compiledFileName));
    if (!file.open(QIODevice::ReadOnly))
        return modelError(modelFileError, QStringLiteral("The compiled model could not be read: %1").arg(file.errorString()));
    auto network = NetworkDefinition::fromBinary(file.readAll());
    if (!network)
        return network.error();
    return std::shared_ptr<vision::FrameClassifier>(std::make_shared<FrameClassifierModel>(std::move(network.value())));
}

} // namespace kelvane::model
