/*
 * Builds small layered models in memory, reads them through LayersModel and checks the predictions
 * against numbers worked by hand. A model is given as two script modules, one exporting a JSON
 * description of layers and weights, the other a base64 string with the weight bytes; SmallModel
 * produces both, and the helpers above it shape the JSON. Tests of refusals change one part of
 * that model, write it back and look for a phrase in the error, so that a refusal for another
 * reason does not pass. The last test loads the shipped classifier from its folder, including the
 * limit on file sizes.
 */
#include "platform/contentanalysis/LayersModel.h"

#include "testing/BuildPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>

namespace {

using platform::LayersModel;

// A list holding one list.
QJsonArray listOf(const QJsonArray& inner) {
    QJsonArray outer;
    outer.append(inner);
    return outer;
}

// Each input becomes a link of the form [name, 0, 0, {}], and all links of a layer go into a
// single node. An Add of two layers therefore has one node with two links, not two nodes.
QJsonObject layerOf(const char* name, const char* kind, QJsonObject config, QJsonArray inputs) {
    QJsonArray links;
    for (const auto& input : inputs)
        links.append(QJsonArray{input, 0, 0, QJsonObject()});
    // One node of links (appended: braces around one array may copy it instead).
    QJsonArray nodes;
    // A layer without inputs, such as the InputLayer, keeps an empty list of nodes rather than a
    // node with no links.
    if (!inputs.isEmpty())
        nodes.append(links);
    return QJsonObject{{"name", name}, {"class_name", kind}, {"config", config}, {"inbound_nodes", nodes}};
}

// A description of these layers, from the first to the last, and of weights
// of these names and shapes, all float32 in one group.
QJsonObject descriptionOf(const QJsonArray& layers, const std::vector<std::pair<QString, QJsonArray>>& weights) {
    // The first layer is named as the model's input and the last as its output, so the order of
    // the layers matters to the caller and the list must not be empty.
    const QJsonObject topology{
        {"model_config",
         QJsonObject{{"class_name", "Model"},
                     {"config", QJsonObject{{"layers", layers},
                                            {"input_layers", listOf(QJsonArray{layers.first()["name"], 0, 0})},
                                            {"output_layers", listOf(QJsonArray{layers.last()["name"], 0, 0})}}}}}};
    // The order of the specs is also the order of the values in the group: the specs carry no
    // offsets, so a weight begins where the one before it ends.
    QJsonArray specs;
    for (const auto& [name, shape] : weights)
        specs.append(QJsonObject{{"name", name}, {"shape", shape}, {"dtype", "float32"}});
    return {{"modelTopology", topology},
            {"weightsManifest", QJsonArray{QJsonObject{{"paths", QJsonArray{"group1-shard1of1"}}, {"weights", specs}}}}};
}

// A small model as its two modules: a 3×3×1 input, a 2×2 convolution with
// "same" padding and stride 2 (the padding goes below and to the right), a
// rectifier, Flatten and a two-unit softmax. Its weights are plain float32.
struct SmallModel {
    // Both members are public and not tied to each other: a test that changes the shapes in the
    // description has to supply weight bytes that fit them, unless the mismatch is what it tests.
    QJsonObject description;
    std::vector<float> weights;

    SmallModel() {
        const auto layer = layerOf;
        QJsonArray layers{
            layer("input", "InputLayer", {{"batch_input_shape", QJsonArray{QJsonValue::Null, 3, 3, 1}}}, {}),
            layer("conv", "Conv2D",
                  {{"filters", 1}, {"kernel_size", QJsonArray{2, 2}}, {"strides", QJsonArray{2, 2}}, {"padding", "same"},
                   {"data_format", "channels_last"}, {"dilation_rate", QJsonArray{1, 1}}, {"activation", "linear"},
                   {"use_bias", true}},
                  {"input"}),
            layer("relu", "ReLU", {{"max_value", 6}, {"negative_slope", 0}, {"threshold", 0}}, {"conv"}),
            layer("flat", "Flatten", {{"data_format", "channels_last"}}, {"relu"}),
            layer("drop", "Dropout", {{"rate", 0.5}}, {"flat"}),
            layer("out", "Dense", {{"units", 2}, {"activation", "softmax"}, {"use_bias", true}}, {"drop"}),
        };
        // The convolution turns 3×3 into 2×2 with one channel, so Flatten gives 4 values and the
        // dense kernel is 4×2. Together the shapes take 4 + 1 + 8 + 2 = 15 floats, or 60 bytes.
        description = descriptionOf(layers, {{"conv/kernel", {2, 2, 1, 1}}, {"conv/bias", {1}}, {"out/kernel", {4, 2}},
                                             {"out/bias", {2}}});
        // The dense kernel is stored input by input, two units each: unit 0 adds up inputs 0 and
        // 2, and unit 1 adds up inputs 1 and 3.
        weights = {1, 2, 3, 4, /* bias */ -10, /* dense */ 1, 0, 0, 1, 1, 0, 0, 1, /* bias */ 0, 0.5f};
    }

    QByteArray descriptionModule() const {
        // Script before the export and a closing brace after it stand for the surroundings of a
        // bundled module: the reader has to find the export and stop where its literal ends.
        return "!function(){}();a.exports=" + QJsonDocument(description).toJson(QJsonDocument::Compact) + "}";
    }
    QByteArray weightModule() const {
        QByteArray bytes(reinterpret_cast<const char*>(weights.data()), qsizetype(weights.size() * sizeof(float)));
        return "h.exports=\"" + bytes.toBase64() + "\"}";
    }
    // Reads the model with its own weights, or with the given module text in their place. The
    // callback refers to the local group, so it may be called only until this function returns.
    platform::Expected<std::shared_ptr<const LayersModel>> read(std::optional<QByteArray> weightsModule = {}) const {
        const QByteArray group = weightsModule.value_or(weightModule());
        return LayersModel::read(descriptionModule(), [&](const QString& path) -> std::optional<QByteArray> {
            if (path == QLatin1String("group1-shard1of1"))
                return group;
            // A path other than the manifest's usual one has no group, which is how the case of a
            // missing group comes about.
            return std::nullopt;
        });
    }
};

TEST(LayersModel, ComputesASmallModelAsWorkedByHand) {
    const SmallModel small;
    const auto model = small.read();
    ASSERT_TRUE(model) << model.error().localizedDescription().toStdString();
    // All six described layers count, including the input and the Dropout, which leaves the values
    // unchanged when predicting.
    EXPECT_EQ((*model)->layerCount(), 6);
    EXPECT_EQ((*model)->outputCount(), 2);

    platform::Tensor input(3, 3, 1);
    input.values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Windows at (0,0), (0,2), (2,0), (2,2), zeros past the edge, kernel 1 2 / 3 4, bias -10:
    //   1+4+12+20-10 = 27 → 6 (the cap), 3+18-10 = 11 → 6, 7+16-10 = 13 → 6, 9-10 = -1 → 0.
    // Dense: units (6+6, 6+0) + (0, 0.5) = (12, 6.5).
    const auto output = (*model)->predict(input);
    ASSERT_EQ(output.size(), 2u);
    // Softmax of (12, 6.5), divided through by exp(12): e is exp(-5.5), about 0.0041, and the two
    // outputs are about 0.9959 and 0.0041.
    const double e = std::exp(6.5 - 12.0);
    EXPECT_NEAR(output[0], 1 / (1 + e), 1e-6);
    EXPECT_NEAR(output[1], e / (1 + e), 1e-6);

    EXPECT_TRUE((*model)->predict(platform::Tensor(3, 4, 1)).empty()) << "an input of another shape gives nothing";
}

// A normalisation and a rectifier go into the convolution before them only
// where nothing else reads its output, in that order, channel by channel.
TEST(LayersModel, FoldsANormalisationAndARectifierOnlyIntoAConvolutionTheyAloneRead) {
    // On a 1×1 input with two channels, a 1×1 convolution is just a 2×2 matrix product, so each
    // step can be followed by hand. The configuration leaves out use_bias, and layer a has a bias
    // all the same; layer b turns it off explicitly.
    const QJsonObject pointwise{{"filters", 2}, {"kernel_size", QJsonArray{1, 1}}, {"strides", QJsonArray{1, 1}},
                                {"padding", "valid"}, {"activation", "linear"}};
    QJsonObject withoutBias = pointwise;
    withoutBias["use_bias"] = false;
    const QJsonObject normalization{{"epsilon", 0.001}};
    const QJsonArray layers{
        layerOf("input", "InputLayer", {{"batch_input_shape", QJsonArray{QJsonValue::Null, 1, 1, 2}}}, {}),
        layerOf("a", "Conv2D", pointwise, {"input"}),
        layerOf("an", "BatchNormalization", normalization, {"a"}),
        layerOf("ar", "ReLU", {{"max_value", 6}}, {"an"}),
        layerOf("sum", "Add", {}, {"ar", "a"}),  // a is read twice
        layerOf("b", "Conv2D", withoutBias, {"sum"}),
        layerOf("bn", "BatchNormalization", normalization, {"b"}),
        layerOf("br", "ReLU", {}, {"bn"}),
        layerOf("flat", "Flatten", {}, {"br"}),
        layerOf("out", "Dense", {{"units", 2}, {"activation", "linear"}, {"use_bias", false}}, {"flat"}),
    };
    // Names the four weights in the order in which their values stand in the list below; another
    // order here would give, for example, the means to beta.
    const auto normalizationWeights = [](const QString& layer) {
        std::vector<std::pair<QString, QJsonArray>> names;
        for (const char* name : {"gamma", "beta", "moving_mean", "moving_variance"})
            names.push_back({layer + u'/' + QLatin1String(name), QJsonArray{2}});
        return names;
    };
    std::vector<std::pair<QString, QJsonArray>> names{{"a/kernel", {1, 1, 2, 2}}, {"a/bias", {2}}};
    for (const auto& name : normalizationWeights("an"))
        names.push_back(name);
    names.push_back({"b/kernel", {1, 1, 2, 2}});
    for (const auto& name : normalizationWeights("bn"))
        names.push_back(name);
    names.push_back({"out/kernel", {2, 2}});
    // The normalisation scales by gamma / sqrt(variance + epsilon) and shifts by beta - mean ×
    // scale. For the second channel of an that is -1 / sqrt(3.999 + 0.001) = -0.5 and 0 - 1.5 ×
    // -0.5 = 0.75. The kernels are stored input channel by input channel, so a's first output is
    // 1×1 + 2×3 + 0.5 = 7.5.
    const std::vector<float> weights{
        1, 2, 3, 4, 0.5f, -0.5f,                 // a: (1, 2) → (7.5, 9.5)
        2, -1, 1, 0, 0.5f, 1.5f, 0.999f, 3.999f,  // an: scale (2, -0.5), shift (0, 0.75) → (15, -4); ar → (6, 0)
        1, 1, 0, 1,                               // sum (13.5, 9.5); b → (13.5, 23)
        1, -1, -20, 30, 0, 0, 0.999f, 0.999f,     // bn → (-6.5, 7); br → (0, 7)
        1, 0, 0, 1,                               // out: as it is
    };
    const QByteArray description =
        "!function(){}();a.exports=" + QJsonDocument(descriptionOf(layers, names)).toJson(QJsonDocument::Compact) + "}";
    const QByteArray group = "h.exports=\"" + QByteArray(reinterpret_cast<const char*>(weights.data()),
                                                         qsizetype(weights.size() * sizeof(float))).toBase64() + "\"}";
    const auto model = LayersModel::read(description, [&](const QString&) { return std::optional(group); });
    ASSERT_TRUE(model) << model.error().localizedDescription().toStdString();
    // The count is that of the layers described, and folding does not lower it.
    EXPECT_EQ((*model)->layerCount(), 10);
    platform::Tensor input(1, 1, 2);
    input.values = {1, 2};
    const auto output = (*model)->predict(input);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_NEAR(output[0], 0, 1e-4);
    // This value tells whether a was folded although sum reads it too. Add would then get (6, 0)
    // twice and give (12, 0), b would give (12, 12), bn (-8, 18), and the output would be 18
    // instead of 7.
    EXPECT_NEAR(output[1], 7, 1e-4);
}

TEST(LayersModel, ReadsQuantizedWeightsAsMinimumPlusScaleTimesTheByte) {
    SmallModel small;
    // Qt's JSON accessors return copies, so a change deep inside has to be stored back level by
    // level: the kernel into specs, specs into the group, the group into the manifest, and that
    // into the description. Leaving out one step would test the unchanged model.
    QJsonArray manifest = small.description["weightsManifest"].toArray();
    QJsonObject group = manifest[0].toObject();
    QJsonArray specs = group["weights"].toArray();
    QJsonObject kernel = specs[0].toObject();
    kernel["quantization"] = QJsonObject{{"min", -1.0}, {"scale", 0.5}, {"dtype", "uint8"}};
    specs[0] = kernel;
    group["weights"] = specs;
    manifest[0] = group;
    small.description["weightsManifest"] = manifest;
    // The kernel's four bytes 4, 6, 8, 10 are 1, 2, 3, 4: the same model as before.
    QByteArray bytes("\x04\x06\x08\x0a", 4);
    // The four kernel floats give way to four single bytes and the other 11 floats follow
    // directly, without padding: 4 + 44 = 48 bytes. The floats begin at offset 4, so reading them
    // depends on the quantized weight advancing by one byte per value.
    const std::vector<float> rest(small.weights.begin() + 4, small.weights.end());
    bytes.append(reinterpret_cast<const char*>(rest.data()), qsizetype(rest.size() * sizeof(float)));
    const auto model = small.read("h.exports=\"" + bytes.toBase64() + "\"");
    ASSERT_TRUE(model) << model.error().localizedDescription().toStdString();
    platform::Tensor input(3, 3, 1);
    input.values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const auto output = (*model)->predict(input);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_NEAR(output[0], 1 / (1 + std::exp(-5.5)), 1e-6);

    // A scale beyond float's range: every score would be NaN, and so "not
    // sensitive". The model is refused as a float weight that is not finite is.
    kernel["quantization"] = QJsonObject{{"min", -1.0}, {"scale", 1e39}, {"dtype", "uint8"}};
    specs[0] = kernel;
    group["weights"] = specs;
    manifest[0] = group;
    small.description["weightsManifest"] = manifest;
    const auto overflowing = small.read("h.exports=\"" + bytes.toBase64() + "\"");
    ASSERT_FALSE(overflowing);
    EXPECT_TRUE(overflowing.error().localizedDescription().contains(QLatin1String("not finite")))
        << overflowing.error().localizedDescription().toStdString();
}

// A model that reads without error and whose every layer's output is in range,
// but whose convolution's patch matrix (each of 4096 × 4096 output positions
// × a 64 × 64 × 4 window: 2.7e11 values) no memory holds: refused when read,
// before any inference could end the process.
TEST(LayersModel, RefusesAModelWhoseInferenceWouldHoldTooMuch) {
    // The other parts are changed along with the convolution so that shapes and weight counts
    // still agree; otherwise the model would be refused for a mismatch and not for the memory it
    // needs.
    SmallModel small;
    QJsonObject topology = small.description["modelTopology"].toObject();
    QJsonObject modelConfig = topology["model_config"].toObject();
    QJsonObject config = modelConfig["config"].toObject();
    QJsonArray layers = config["layers"].toArray();
    // Both helpers work on the local list of layers. configOf hands out a copy, so a change counts
    // only after setConfig, and the list itself is stored back into the description further down.
    const auto configOf = [&](int at) { return layers[at].toObject()["config"].toObject(); };
    const auto setConfig = [&](int at, const QJsonObject& changed) {
        QJsonObject layer = layers[at].toObject();
        layer["config"] = changed;
        layers[at] = layer;
    };
    setConfig(0, {{"batch_input_shape", QJsonArray{QJsonValue::Null, 4096, 4096, 4}}});
    QJsonObject conv = configOf(1);
    // With "same" padding and stride 1 the output keeps the input's 4096 × 4096 positions, each of
    // which needs a window of 64 × 64 × 4 = 16384 values.
    conv["kernel_size"] = QJsonArray{64, 64};
    conv["strides"] = QJsonArray{1, 1};
    setConfig(1, conv);
    // The rectifier becomes a pooling to 64 × 64 values.
    QJsonObject pooling = layers[2].toObject();
    // Only the kind and the configuration change; the name and the link to conv stay, so Flatten
    // still finds its input. Pooling 4096 by 64 leaves 64 per side, so the dense layer takes 64 ×
    // 64 = 4096 inputs.
    pooling["class_name"] = "AveragePooling2D";
    pooling["config"] = QJsonObject{{"pool_size", QJsonArray{64, 64}}, {"strides", QJsonArray{64, 64}},
                                    {"padding", "valid"}, {"data_format", "channels_last"}};
    layers[2] = pooling;
    config["layers"] = layers;
    modelConfig["config"] = config;
    topology["model_config"] = modelConfig;
    small.description["modelTopology"] = topology;
    QJsonArray manifest = small.description["weightsManifest"].toArray();
    QJsonObject group = manifest[0].toObject();
    QJsonArray specs = group["weights"].toArray();
    specs[0] = QJsonObject{{"name", "conv/kernel"}, {"shape", QJsonArray{64, 64, 4, 1}}, {"dtype", "float32"}};
    specs[2] = QJsonObject{{"name", "out/kernel"}, {"shape", QJsonArray{64 * 64, 2}}, {"dtype", "float32"}};
    group["weights"] = specs;
    manifest[0] = group;
    small.description["weightsManifest"] = manifest;
    // Kernel, bias, dense kernel and dense bias in the manifest's order: 16384 + 1 + 8192 + 2 =
    // 24579 floats, exactly what the changed shapes ask for.
    const std::vector<float> weights(64 * 64 * 4 + 1 + 64 * 64 * 2 + 2, 0.5f);
    const QByteArray bytes(reinterpret_cast<const char*>(weights.data()), qsizetype(weights.size() * sizeof(float)));
    const auto model = small.read("h.exports=\"" + bytes.toBase64() + "\"");
    // The first factor is a double, which makes the whole product one; in int it would overflow.
    ASSERT_FALSE(model) << "a model whose inference needs " << 4096.0 * 4096 * 64 * 64 * 4 << " values";
    EXPECT_TRUE(model.error().localizedDescription().contains(QLatin1String("inference would hold")))
        << model.error().localizedDescription().toStdString();
}

TEST(LayersModel, RefusesAMalformedModelAndSaysWhy) {
    using Change = std::function<void(QJsonArray& layers, QJsonArray& specs, QJsonArray& paths)>;
    // Each change edits the three lists in place, and because is the part of the message that
    // proves the intended check refused the model. The weight of another shape keeps its eight
    // values, 2×4 instead of 4×2, so the byte count still fits and only the shape differs.
    const struct {
        const char* what;
        Change change;
        const char* because;
    } cases[] = {
        {"an unknown kind", [](QJsonArray& l, auto&, auto&) { auto o = l[2].toObject(); o["class_name"] = "LSTM"; l[2] = o; },
         "the kind \"LSTM\" is not supported"},
        {"an unknown activation",
         [](QJsonArray& l, auto&, auto&) {
             auto o = l[5].toObject();
             auto c = o["config"].toObject();
             c["activation"] = "tanh";
             o["config"] = c;
             l[5] = o;
         },
         "the activation \"tanh\" is not supported"},
        {"a weight of another shape",
         [](auto&, QJsonArray& s, auto&) { auto o = s[2].toObject(); o["shape"] = QJsonArray{2, 4}; s[2] = o; },
         "has another shape"},
        {"a weight nobody takes",
         [](auto&, QJsonArray& s, auto&) {
             // Renaming conv's bias leaves that layer without one, and the message names the
             // weight that is missing, not the stray one.
             auto o = s[1].toObject();
             o["name"] = "stray/bias";
             s[1] = o;
         },
         "its weight \"bias\" is missing"},
        {"an input defined later",
         [](QJsonArray& l, auto&, auto&) { const QJsonValue conv = l[1]; l[1] = l[2]; l[2] = conv; }, "takes an input not defined before it"},
        {"an input side of 0",
         [](QJsonArray& l, auto&, auto&) {
             auto o = l[0].toObject();
             o["config"] = QJsonObject{{"batch_input_shape", QJsonArray{QJsonValue::Null, 0, 3, 1}}};
             l[0] = o;
         },
         "side out of range"},
        {"a kernel larger than allowed",
         [](auto&, QJsonArray& s, auto&) { auto o = s[0].toObject(); o["shape"] = QJsonArray{4096, 4096, 64, 64}; s[0] = o; },
         "larger than allowed"},
        {"a quantization not read",
         [](auto&, QJsonArray& s, auto&) {
             auto o = s[0].toObject();
             o["quantization"] = QJsonObject{{"min", 0}, {"scale", 1}, {"dtype", "float16"}};
             s[0] = o;
         },
         "quantization that is not read"},
        {"a path out of its folder",
         [](auto&, auto&, QJsonArray& p) { p = QJsonArray{"../group1-shard1of1"}; },
         "not a plain name"},
        {"a missing group",
         [](auto&, auto&, QJsonArray& p) { p = QJsonArray{"group2"}; },
         "the weight group \"group2\" is missing"},
    };
    for (const auto& c : cases) {
        // A new model for each case, so that the changes do not add up.
        SmallModel small;
        QJsonObject topology = small.description["modelTopology"].toObject();
        QJsonObject modelConfig = topology["model_config"].toObject();
        QJsonObject config = modelConfig["config"].toObject();
        QJsonArray layers = config["layers"].toArray();
        QJsonArray manifest = small.description["weightsManifest"].toArray();
        QJsonObject group = manifest[0].toObject();
        QJsonArray specs = group["weights"].toArray();
        QJsonArray paths = group["paths"].toArray();
        c.change(layers, specs, paths);
        group["weights"] = specs;
        // The path with a folder in it has to fail by its name, before the lookup: the callback
        // would return nothing for it as well, and the message would be that of a missing group.
        group["paths"] = paths;
        manifest[0] = group;
        small.description["weightsManifest"] = manifest;
        config["layers"] = layers;
        modelConfig["config"] = config;
        topology["model_config"] = modelConfig;
        small.description["modelTopology"] = topology;
        // The weight bytes stay as they were. The kernel of 4096 × 4096 × 64 × 64 values, 2^36 of
        // them, must therefore be refused for its size before its bytes are counted, or the
        // message would say that the weights end too early.
        const auto model = small.read();
        // An assertion rather than an expectation, because the next line reads the error, which a
        // model that was read does not have.
        ASSERT_FALSE(model) << c.what;
        EXPECT_TRUE(model.error().localizedDescription().contains(QLatin1String(c.because)))
            << c.what << ": " << model.error().localizedDescription().toStdString();
    }
}

TEST(LayersModel, RefusesWeightsThatDoNotFillTheirManifestExactly) {
    const SmallModel small;
    QByteArray bytes(reinterpret_cast<const char*>(small.weights.data()), qsizetype(small.weights.size() * sizeof(float)));
    // The manifest asks for 60 bytes; the first two cases supply 56 and 64, one float too few and
    // one too many. The other three fail earlier, at the base64 text, at the type of the exported
    // value and at the export itself.
    const struct {
        QByteArray module;
        const char* because;
    } cases[] = {
        {"h.exports=\"" + bytes.left(bytes.size() - 4).toBase64() + "\"", "the weights end before"},
        {"h.exports=\"" + (bytes + QByteArray(4, '\0')).toBase64() + "\"", "where its weights take"},
        {"h.exports=\"not base64!\"", "is not base64"},
        {"h.exports=[1,2]", "exports no text"},
        {"nothing exported", "exports no literal"},
    };
    for (const auto& c : cases) {
        const auto model = small.read(c.module);
        ASSERT_FALSE(model) << c.because;
        EXPECT_TRUE(model.error().localizedDescription().contains(QLatin1String(c.because)))
            << model.error().localizedDescription().toStdString();
    }
    // Replaces the third kernel value by infinity in a copy. The size stays at 60 bytes, so
    // nothing but the check of the values can refuse it.
    const auto nonFinite = [&] {
        std::vector<float> weights = small.weights;
        weights[2] = std::numeric_limits<float>::infinity();
        return QByteArray(reinterpret_cast<const char*>(weights.data()), qsizetype(weights.size() * sizeof(float)));
    }();
    const auto model = small.read("h.exports=\"" + nonFinite.toBase64() + "\"");
    ASSERT_FALSE(model);
    EXPECT_TRUE(model.error().localizedDescription().contains(QLatin1String("not finite")));
}

TEST(LayersModel, ReadsTheShippedClassifier) {
    const auto model = LayersModel::load(QStringLiteral(CLASSIFIER_MODEL_DIR));
    ASSERT_TRUE(model) << model.error().localizedDescription().toStdString();
    // These numbers belong to the shipped model and have to be changed together with it.
    EXPECT_EQ((*model)->layerCount(), 162);
    EXPECT_EQ((*model)->inputHeight(), 224);
    EXPECT_EQ((*model)->inputWidth(), 224);
    EXPECT_EQ((*model)->inputChannels(), 3);
    EXPECT_EQ((*model)->outputCount(), 5);

    const auto missing = LayersModel::load(QStringLiteral("/nonexistent-folder"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().localizedDescription().contains(QLatin1String("there is no description")));

    // Over the limit, the description (then a weight group) is named as too large.
    const QString folder = testing_support::besideProgram(QStringLiteral(CLASSIFIER_MODEL_DIR));
    LayersModel::Limits limits;
    // One byte less than the description's size, the largest limit that still refuses it.
    limits.moduleBytes = QFileInfo(QDir(folder).filePath(QStringLiteral("model.min.js"))).size() - 1;
    const auto large = LayersModel::load(folder, limits);
    ASSERT_FALSE(large);
    EXPECT_TRUE(large.error().localizedDescription().contains(QLatin1String("\"model.min.js\" in")))
        << large.error().localizedDescription().toStdString();
    EXPECT_TRUE(large.error().localizedDescription().contains(QLatin1String("is larger than")));
    // Now the limit equals the description's size, which is not larger than it and passes. The
    // refusal then has to come from a weight group, so the test depends on a shipped group being
    // larger than the description.
    limits.moduleBytes += 1;
    const auto largeWeights = LayersModel::load(folder, limits);
    ASSERT_FALSE(largeWeights);
    EXPECT_TRUE(largeWeights.error().localizedDescription().contains(QLatin1String("is larger than")))
        << largeWeights.error().localizedDescription().toStdString();
}

} // namespace
