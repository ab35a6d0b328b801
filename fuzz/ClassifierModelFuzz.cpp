// The classifier's model files: a description module, then (after a NUL byte)
// its weight group's module. Whatever the bytes, reading ends in a model or an
// error, never a crash; a model read has one input and a positive output, and
// its inference runs to a score for each output.
#include "platform/contentanalysis/LayersModel.h"
#include "platform/contentanalysis/ScriptLiteral.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\0');
    const QByteArray description = split < 0 ? bytes : bytes.left(split);
    const QByteArray weights = split < 0 ? QByteArray() : bytes.mid(split + 1);

    qsizetype end = -1;
    const auto literal = platform::scriptLiteral(description, &end);
    if (literal && (end < 0 || end > description.size()))
        std::abort();

    platform::LayersModel::Limits limits;
    limits.tensorValues = 1 << 22;
    limits.inferenceValues = 1 << 24;
    const auto model = platform::LayersModel::read(
        description, [&](const QString&) -> std::optional<QByteArray> { return weights; }, limits);
    if (!model)
        return 0;
    if ((*model)->layerCount() < 2 || (*model)->outputCount() < 1 || (*model)->inputChannels() < 1)
        std::abort();
    // A model read is one that inference runs: whatever it describes, an
    // input of its shape gives one score for each of its outputs.
    const platform::Tensor input((*model)->inputHeight(), (*model)->inputWidth(), (*model)->inputChannels());
    if ((*model)->predict(input).size() != size_t((*model)->outputCount()))
        std::abort();
    return 0;
}
