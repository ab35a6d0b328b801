// Downloads marked encoded: the BinHex reader never crashes, and what it
// accepts is never larger than its bound.
#include "frameworks/networking/storage/BinHex.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto decoded = ostromfs::decodeBinHex(bytes);
    if (decoded && decoded->size() > 256 * 1024 * 1024)
        std::abort();
    return 0;
}
