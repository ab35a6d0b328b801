// The classifier's model files: a description module, then (after a NUL byte)
// its weight group's module. Whatever the bytes, reading ends in a model or an
// error, never a crash, and a model read has one input and a positive output.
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
    const auto model = platform::LayersModel::read(
        description, [&](const QString&) -> std::optional<QByteArray> { return weights; }, limits);
    if (model && ((*model)->layerCount() < 2 || (*model)->outputCount() < 1 || (*model)->inputChannels() < 1))
        std::abort();
    return 0;
}
