// Writes the keyed archive of a fixed host message to standard output, for the
// independent reader in read_keyed_archive.py (which holds the same value).
#include "platform/KeyedArchive.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <cstdio>

namespace {

QVariant integer(qint64 v) {
    return QVariant::fromValue<qint64>(v);
}

QVariantMap message() {
    return {
        {"MESSAGE_ID", integer(1000)},
        {"API_VERSION", "1.0"},
        {"numeric", QVariantMap{{"api", integer(1001)}}},
        {"textual", QVariantMap{{"api", "1052"}}},
        {"flag", true},
        {"off", false},
        {"ratio", 0.25},
        {"whole", 1.0},
        {"negative", integer(-7)},
        {"large", integer(qint64(1) << 62)},
        {"text", QString::fromUtf8("Mises à jour fréquentes — 日本語 😀")},
        {"blob", QByteArray("\x00\x01\xfe\xff", 4)},
        {"when", QDateTime::fromString("2024-05-06T07:08:09.123Z", Qt::ISODateWithMs)},
        {"none", QVariant::fromValue(nullptr)},
        {"EVENT_PARAM", QVariantList{
            QVariantMap{{"LSID", "abc"}, {"SESSION_DURATION", integer(42)}},
            QVariantMap{{"LSID", "def"}, {"mixed", QVariantList{integer(1), 1.0, "1", true}}},
        }},
        {"empty", QVariantMap()},
        {"emptyList", QVariantList()},
    };
}

} // namespace

int main() {
    const QByteArray bytes = platform::keyedArchive(message());
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return bytes.isEmpty() || std::fflush(stdout) != 0 ? 1 : 0;
}
