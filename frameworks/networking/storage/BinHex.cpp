#include "frameworks/networking/storage/BinHex.h"

#include "platform/Format.h"

#include <QFile>
#include <QSaveFile>

namespace ostromfs {

namespace {

constexpr char Alphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr unsigned char RunMarker = 0x90;
// Files of several hundred megabytes are not sent encoded.
constexpr qsizetype LargestDecoded = 256 * 1024 * 1024;

platform::Error binHexError(const QString& description) {
    return platform::Error(BinHexErrorDomain, 1, description);
}

quint16 crc16(const char* data, qsizetype length) {
    quint16 crc = 0;
    for (qsizetype i = 0; i < length; ++i) {
        crc ^= quint16(quint8(data[i])) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

quint32 bigEndian(const QByteArray& bytes, qsizetype at, int width) {
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

void appendBigEndian(QByteArray& bytes, quint32 value, int width) {
    for (int i = width - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// The encoded section: after the colon that follows the format's banner (or
// the first colon that starts a line), up to the next colon.
std::optional<QByteArray> encodedSection(const QByteArray& text) {
    qsizetype from = text.indexOf("(This file must be converted with BinHex");
    qsizetype start = -1;
    if (from >= 0) {
        start = text.indexOf(':', from);
    } else {
        for (qsizetype at = text.indexOf(':'); at >= 0; at = text.indexOf(':', at + 1)) {
            if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') {
                start = at;
                break;
            }
        }
    }
    if (start < 0)
        return std::nullopt;
    const qsizetype end = text.indexOf(':', start + 1);
    if (end < 0)
        return std::nullopt;
    return text.mid(start + 1, end - start - 1);
}

} // namespace

platform::Expected<QByteArray> decodeBinHex(const QByteArray& text) {
    const auto section = encodedSection(text);
    if (!section)
        return binHexError(QStringLiteral("No BinHex 4.0 section was found."));
    signed char values[256];
    std::fill(std::begin(values), std::end(values), -1);
    for (int i = 0; i < 64; ++i)
        values[quint8(Alphabet[i])] = static_cast<signed char>(i);

    // Six bits per character, then the run-length coding.
    QByteArray packed;
    quint32 bits = 0;
    int bitCount = 0;
    for (const char c : *section) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            continue;
        const int value = values[quint8(c)];
        if (value < 0)
            return binHexError(platform::format("The BinHex text holds a character outside its alphabet (%d).", int(quint8(c))));
        bits = (bits << 6) | quint32(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            packed.append(char((bits >> bitCount) & 0xff));
        }
    }
    QByteArray bytes;
    char last = 0;
    for (qsizetype i = 0; i < packed.size(); ++i) {
        if (quint8(packed[i]) != RunMarker) {
            last = packed[i];
            bytes.append(last);
            continue;
        }
        if (++i >= packed.size())
            break;
        const int count = quint8(packed[i]);
        if (count == 0) {
            last = char(RunMarker);
            bytes.append(last);
        } else if (bytes.size() + count - 1 > LargestDecoded) {
            return binHexError(QStringLiteral("The BinHex text decodes to more than can be held."));
        } else {
            bytes.append(QByteArray(count - 1, last));
        }
    }

    // Header: name length and name, version, type, creator, flags, the two
    // fork lengths, and the header's CRC; then each fork with its CRC.
    if (bytes.isEmpty())
        return binHexError(QStringLiteral("The BinHex section is empty."));
    const qsizetype nameLength = quint8(bytes[0]);
    const qsizetype headerLength = 1 + nameLength + 1 + 4 + 4 + 2 + 4 + 4;
    if (bytes.size() < headerLength + 2)
        return binHexError(QStringLiteral("The BinHex header is incomplete."));
    if (bigEndian(bytes, headerLength, 2) != crc16(bytes.constData(), headerLength))
        return binHexError(QStringLiteral("The BinHex header does not match its CRC."));
    const quint32 dataLength = bigEndian(bytes, headerLength - 8, 4);
    const quint32 resourceLength = bigEndian(bytes, headerLength - 4, 4);
    const qsizetype dataStart = headerLength + 2;
    if (qint64(bytes.size()) < qint64(dataStart) + dataLength + 2 + resourceLength + 2)
        return binHexError(QStringLiteral("The BinHex forks are incomplete."));
    if (bigEndian(bytes, dataStart + dataLength, 2) != crc16(bytes.constData() + dataStart, dataLength))
        return binHexError(QStringLiteral("The BinHex data fork does not match its CRC."));
    const qsizetype resourceStart = dataStart + dataLength + 2;
    if (bigEndian(bytes, resourceStart + resourceLength, 2) != crc16(bytes.constData() + resourceStart, resourceLength))
        return binHexError(QStringLiteral("The BinHex resource fork does not match its CRC."));
    return bytes.mid(dataStart, dataLength);
}

platform::Expected<void> decodeBinHexFile(const QString& source, const QString& destination) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return binHexError(platform::format("%@ cannot be read.", source));
    const auto data = decodeBinHex(input.readAll());
    if (!data)
        return data.error();
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly) || output.write(*data) != data->size() || !output.commit())
        return binHexError(platform::format("%@ cannot be written.", destination));
    return {};
}

QByteArray encodeBinHex(const QByteArray& data, const QByteArray& name) {
    QByteArray bytes;
    bytes.append(char(name.size()));
    bytes.append(name);
    bytes.append('\0');
    bytes.append("????????");  // type and creator
    bytes.append(2, '\0');     // flags
    appendBigEndian(bytes, quint32(data.size()), 4);
    appendBigEndian(bytes, 0, 4);
    appendBigEndian(bytes, crc16(bytes.constData(), bytes.size()), 2);
    bytes.append(data);
    appendBigEndian(bytes, crc16(data.constData(), data.size()), 2);
    appendBigEndian(bytes, crc16(nullptr, 0), 2);
    // A literal marker byte is escaped; no runs are made.
    QByteArray escaped;
    for (const char c : bytes) {
        escaped.append(c);
        if (quint8(c) == RunMarker)
            escaped.append('\0');
    }
    QByteArray text = "(This file must be converted with BinHex 4.0)\r\n:";
    quint32 bits = 0;
    int bitCount = 0;
    int column = 1;
    auto put = [&](int value) {
        text.append(Alphabet[value]);
        if (++column == 64) {
            text.append("\r\n");
            column = 0;
        }
    };
    for (const char c : escaped) {
        bits = (bits << 8) | quint8(c);
        bitCount += 8;
        while (bitCount >= 6) {
            bitCount -= 6;
            put(int((bits >> bitCount) & 0x3f));
        }
    }
    if (bitCount > 0)
        put(int((bits << (6 - bitCount)) & 0x3f));
    text.append(":\r\n");
    return text;
}

} // namespace ostromfs
