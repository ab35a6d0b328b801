#include "PropertyList.h"

#include "PosixError.h"
#include "Value.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {

// The library recurses once per level and copies every shared object of a
// binary list, so both are bounded before it reads anything.
constexpr int MaxNesting = 512;
constexpr quint64 MaxExtraValues = quint64(1) << 20;

const char BinaryMagic[] = "bplist00";
constexpr qsizetype BinaryTrailerSize = 32;

Error readError(const QString& detail) {
    return Error(PropertyListErrorDomain, PropertyListReadCorruptError, QVariantMap{{Error::DebugDescriptionKey, detail}});
}

Error writeError(const QString& detail) {
    return Error(PropertyListErrorDomain, PropertyListWriteInvalidError, QVariantMap{{Error::DebugDescriptionKey, detail}});
}

struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};
using PlistHolder = std::unique_ptr<void, PlistFree>;

// The library reads reals with strtod, which follows the thread's locale; a
// decimal comma there would turn "0.5" into 0. Qt sets the process locale from
// the environment, so every call into the library runs in the C locale.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t cLocale() {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return locale;
    }
    locale_t previous_;
};

// ---- Checking a binary list before the library reads it ----

quint64 bigEndian(const uchar* p, unsigned size) {
    quint64 value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Walks every object reachable from the top object without recursion and
// refuses what the library would crash on, loop on or blow up: references out
// of bounds, cycles, deep nesting, runaway expansion of shared objects, and
// dictionary keys that are not strings or hold U+0000 (the library asserts on
// those).
class BinaryListCheck {
public:
    explicit BinaryListCheck(QByteArrayView bytes)
        : data_(reinterpret_cast<const uchar*>(bytes.data())), size_(quint64(bytes.size())) {}

    std::optional<QString> problem() {
        if (auto trailerProblem = readTrailer())
            return trailerProblem;
        return walk();
    }

private:
    enum class State : quint8 { Unseen, Open, Done };

    struct Object {
        quint8 type = 0;       // high nibble of the marker
        quint64 payload = 0;   // offset of the bytes after the marker and count
        quint64 count = 0;     // entries of a container, units of a string
    };

    struct Frame {
        quint64 index;
        Object object;
        quint64 refs;          // references to follow (keys first for a dictionary)
        quint64 next = 0;
        quint64 values = 1;    // this object plus everything below it
    };

    std::optional<QString> readTrailer() {
        if (size_ < quint64(sizeof(BinaryMagic) - 1) + BinaryTrailerSize)
            return QStringLiteral("binary property list is truncated");
        const uchar* trailer = data_ + size_ - BinaryTrailerSize;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = bigEndian(trailer + 8, 8);
        top_ = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);
        objectsEnd_ = size_ - BinaryTrailerSize;
        const bool sizesValid = offsetSize_ >= 1 && offsetSize_ <= 8 && refSize_ >= 1 && refSize_ <= 8;
        if (!sizesValid || objectCount_ == 0 || top_ >= objectCount_)
            return QStringLiteral("binary property list has a bad trailer");
        if (tableOffset_ < 8 || tableOffset_ > objectsEnd_ || objectCount_ > (objectsEnd_ - tableOffset_) / offsetSize_)
            return QStringLiteral("binary property list has a bad offset table");
        objectsEnd_ = tableOffset_;
        return std::nullopt;
    }

    std::optional<QString> walk() {
        state_.assign(objectCount_, State::Unseen);
        values_.assign(objectCount_, 0);
        const quint64 limit = objectCount_ + MaxExtraValues;
        std::vector<Frame> stack;
        if (auto problem = open(top_, stack))
            return problem;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.refs) {
                values_[frame.index] = frame.values;
                state_[frame.index] = State::Done;
                const quint64 done = frame.values;
                stack.pop_back();
                if (!stack.empty())
                    stack.back().values = std::min(limit + 1, stack.back().values + done);
                else if (done > limit)
                    return QStringLiteral("binary property list expands to too many values");
                continue;
            }
            const bool isKey = frame.object.type == 0xD && frame.next < frame.object.count;
            const quint64 child = bigEndian(data_ + frame.object.payload + frame.next * refSize_, refSize_);
            ++frame.next;
            if (child >= objectCount_)
                return QStringLiteral("binary property list refers to object %1 of %2").arg(child).arg(objectCount_);
            if (isKey) {
                if (auto problem = checkKey(child))
                    return problem;
            }
            if (state_[child] == State::Open)
                return QStringLiteral("binary property list contains a cycle at object %1").arg(child);
            if (state_[child] == State::Done) {
                frame.values = std::min(limit + 1, frame.values + values_[child]);
            } else if (auto problem = open(child, stack)) {
                return problem;
            }
            if (stack.back().values > limit)
                return QStringLiteral("binary property list expands to too many values");
        }
        return std::nullopt;
    }

    // Reads one object; containers are pushed to be walked, others are done.
    std::optional<QString> open(quint64 index, std::vector<Frame>& stack) {
        Object object;
        if (auto problem = parse(index, object))
            return problem;
        if (object.type == 0xA || object.type == 0xD) {
            if (stack.size() >= size_t(MaxNesting))
                return QStringLiteral("binary property list nests deeper than %1 levels").arg(MaxNesting);
            state_[index] = State::Open;
            const quint64 refs = object.type == 0xD ? object.count * 2 : object.count;
            stack.push_back(Frame{index, object, refs});
        } else {
            state_[index] = State::Done;
            values_[index] = 1;
            if (!stack.empty())
                stack.back().values += 1;
        }
        return std::nullopt;
    }

    std::optional<QString> checkKey(quint64 index) {
        Object key;
        if (auto problem = parse(index, key))
            return problem;
        if (key.type != 0x5 && key.type != 0x6)
            return QStringLiteral("binary property list has a dictionary key that is not a string");
        const quint64 unitSize = key.type == 0x6 ? 2 : 1;
        for (quint64 i = 0; i < key.count; ++i) {
            if (bigEndian(data_ + key.payload + i * unitSize, unsigned(unitSize)) == 0)
                return QStringLiteral("binary property list has a dictionary key holding U+0000");
        }
        return std::nullopt;
    }

    quint64 offsetOf(quint64 index) const {
        return bigEndian(data_ + tableOffset_ + index * offsetSize_, offsetSize_);
    }

    std::optional<QString> parse(quint64 index, Object& object) {
        const quint64 offset = offsetOf(index);
        if (offset < 8 || offset >= objectsEnd_)
            return QStringLiteral("binary property list has object %1 out of bounds").arg(index);
        const uchar marker = data_[offset];
        object.type = marker >> 4;
        const unsigned info = marker & 0xF;
        quint64 position = offset + 1;
        const auto fits = [&](quint64 count, quint64 unit) {
            return position <= objectsEnd_ && count <= (objectsEnd_ - position) / unit;
        };
        switch (object.type) {
        case 0x0:
            if (info == 0x8 || info == 0x9)
                return std::nullopt;
            break;
        case 0x1:
            if (info <= 4 && fits(1, quint64(1) << info))
                return std::nullopt;
            break;
        case 0x2:
            if ((info == 2 || info == 3) && fits(1, quint64(1) << info))
                return std::nullopt;
            break;
        case 0x3:
            if (info == 3 && fits(1, 8))
                return std::nullopt;
            break;
        case 0x8:
            if ((info == 0 || info == 1 || info == 3 || info == 7) && fits(1, info + 1))
                return std::nullopt;
            break;
        case 0x4:
        case 0x5:
        case 0x6:
        case 0xA:
        case 0xD: {
            if (!readCount(info, position, object.count))
                break;
            object.payload = position;
            const quint64 unit = object.type == 0x6 ? 2 : object.type == 0xA ? refSize_ : object.type == 0xD ? 2 * refSize_ : 1;
            if (fits(object.count, unit))
                return std::nullopt;
            break;
        }
        default:
            break;
        }
        return QStringLiteral("binary property list has a bad or unsupported object %1").arg(index);
    }

    // A count of 15 or more follows the marker as an integer object.
    bool readCount(unsigned info, quint64& position, quint64& count) const {
        if (info != 0xF) {
            count = info;
            return true;
        }
        if (position >= objectsEnd_ || (data_[position] >> 4) != 0x1)
            return false;
        const unsigned size = 1u << (data_[position] & 0xF);
        if (size > 8 || objectsEnd_ - position - 1 < size)
            return false;
        count = bigEndian(data_ + position + 1, size);
        position += 1 + size;
        return true;
    }

    const uchar* data_;
    quint64 size_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    quint64 objectCount_ = 0;
    quint64 top_ = 0;
    quint64 tableOffset_ = 0;
    quint64 objectsEnd_ = 0;
    std::vector<State> state_;
    std::vector<quint64> values_;
};

// ---- Checking an XML list before the library reads it ----

// Counts the nesting of array and dict elements. Text inside comments or
// CDATA is skipped; anything odd is left for the library's own parser.
std::optional<QString> xmlProblem(QByteArrayView bytes) {
    if (bytes.contains('\0'))
        return QStringLiteral("property list text holds a NUL byte");
    int depth = 0;
    qsizetype i = 0;
    const auto skipPast = [&](QByteArrayView end) {
        const qsizetype found = bytes.indexOf(end, i);
        i = found < 0 ? bytes.size() : found + end.size();
    };
    const auto isContainer = [&](qsizetype at) {
        for (QByteArrayView name : {QByteArrayView("array"), QByteArrayView("dict")}) {
            if (bytes.sliced(at).startsWith(name)) {
                const qsizetype after = at + name.size();
                if (after < bytes.size() && (bytes[after] == '>' || bytes[after] == '/' || std::isspace(uchar(bytes[after]))))
                    return true;
            }
        }
        return false;
    };
    while ((i = bytes.indexOf('<', i)) >= 0) {
        const QByteArrayView rest = bytes.sliced(i);
        if (rest.startsWith("<!--")) {
            skipPast("-->");
        } else if (rest.startsWith("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.startsWith("</")) {
            if (isContainer(i + 2))
                --depth;
            ++i;
        } else {
            if (isContainer(i + 1)) {
                if (++depth > MaxNesting)
                    return QStringLiteral("property list nests deeper than %1 levels").arg(MaxNesting);
                const qsizetype close = bytes.indexOf('>', i);
                if (close > 0 && bytes[close - 1] == '/')
                    --depth;
            }
            ++i;
        }
    }
    return std::nullopt;
}

// ---- Library nodes to QVariant ----

QDateTime dateFromReference(qint64 milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(ReferenceDateOffset * 1000 + milliseconds, Qt::UTC);
}

class NodeReader {
public:
    explicit NodeReader(bool xml) : xml_(xml) {}

    std::optional<Error> error;

    QVariant read(plist_t node) {
        switch (plist_get_node_type(node)) {
        case PLIST_DICT: return readDictionary(node);
        case PLIST_ARRAY: return readArray(node);
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return QString::fromUtf8(text, qsizetype(length));
        }
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return QVariant(value != 0);
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return QVariant::fromValue<qint64>(qint64(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return QVariant(value);
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            return QByteArray(bytes, qsizetype(length));
        }
        case PLIST_DATE: return readDate(node);
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return QVariant::fromValue(PlistUid{value});
        }
        default: break;
        }
        fail(QStringLiteral("property list holds a value of no known kind"));
        return {};
    }

private:
    QVariant readDictionary(plist_t node) {
        if (xml_) {
            if (auto uid = xmlUid(node))
                return QVariant::fromValue(*uid);
        }
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        while (!error) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!item)
                break;
            map.insert(QString::fromUtf8(key), read(item));
            std::free(key);
        }
        std::free(iter);
        return map;
    }

    // The platform writes a UID into XML as {"CF$UID": <integer>}.
    static std::optional<PlistUid> xmlUid(plist_t node) {
        if (plist_dict_get_size(node) != 1)
            return std::nullopt;
        plist_t value = plist_dict_get_item(node, "CF$UID");
        if (plist_get_node_type(value) != PLIST_UINT)
            return std::nullopt;
        uint64_t uid = 0;
        plist_get_uint_val(value, &uid);
        return PlistUid{uid};
    }

    QVariant readArray(plist_t node) {
        QVariantList list;
        list.reserve(plist_array_get_size(node));
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        while (!error) {
            plist_t item = nullptr;
            plist_array_next_item(node, iter, &item);
            if (!item)
                break;
            list.append(read(item));
        }
        std::free(iter);
        return list;
    }

    QVariant readDate(plist_t node) {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // The library clamps seconds it cannot hold to INT32_MIN.
        if (seconds == std::numeric_limits<int32_t>::min()) {
            fail(QStringLiteral("property list holds a date outside the years 1932 to 2069"));
            return {};
        }
        // Before the reference date the library truncates toward zero and drops
        // the sign of the fraction: -4.5 s comes back as -4 s and 500000 us.
        // Within the second before the reference date the sign is lost for good.
        const qint64 fraction = seconds < 0 ? -qint64(microseconds) : qint64(microseconds);
        const qint64 milliseconds = qint64(seconds) * 1000 + qint64(std::llround(double(fraction) / 1000.0));
        return dateFromReference(milliseconds);
    }

    void fail(const QString& detail) {
        if (!error)
            error = readError(detail);
    }

    bool xml_;
};

// ---- QVariant to library nodes ----

class NodeWriter {
public:
    std::optional<Error> error;

    plist_t write(const QVariant& value) {
        if (value.userType() == qMetaTypeId<PlistUid>())
            return plist_new_uid(value.value<PlistUid>().value);
        switch (kindOf(value)) {
        case ValueKind::Dictionary: return writeDictionary(value);
        case ValueKind::Array: return writeArray(value);
        case ValueKind::String: return writeString(value.toString());
        case ValueKind::Integer: return writeInteger(value);
        case ValueKind::Real: return plist_new_real(value.toDouble());
        case ValueKind::Boolean: return plist_new_bool(value.toBool());
        case ValueKind::Data: {
            const QByteArray bytes = value.toByteArray();
            return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
        }
        case ValueKind::Date: return writeDate(value.toDateTime());
        case ValueKind::Absent: return fail(QStringLiteral("an absent value"));
        case ValueKind::Null: return fail(QStringLiteral("a null value"));
        case ValueKind::Other: break;
        }
        return fail(QStringLiteral("a value of type %1").arg(QLatin1String(value.typeName())));
    }

private:
    // Where the writer is, kept as parts and spelled out only for an error.
    struct PathPart {
        const QString* key;
        qsizetype index;
    };

    template <typename Map>
    plist_t writeEntries(const Map& map) {
        plist_t dict = plist_new_dict();
        for (auto it = map.cbegin(); it != map.cend() && !error; ++it) {
            if (it.key().contains(QChar(0))) {
                fail(QStringLiteral("a key holding U+0000"));
                break;
            }
            path_.push_back({&it.key(), 0});
            plist_t item = write(it.value());
            path_.pop_back();
            if (item)
                plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
        }
        return dict;
    }

    plist_t writeDictionary(const QVariant& value) {
        return settled(value.typeId() == QMetaType::QVariantHash ? writeEntries(value.toHash()) : writeEntries(value.toMap()));
    }

    plist_t writeArray(const QVariant& value) {
        plist_t array = plist_new_array();
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size() && !error; ++i) {
            path_.push_back({nullptr, i});
            plist_t item = write(list[i]);
            path_.pop_back();
            if (item)
                plist_array_append_item(array, item);
        }
        return settled(array);
    }

    plist_t writeString(const QString& text) {
        if (text.contains(QChar(0)))
            return fail(QStringLiteral("a string holding U+0000"));
        return plist_new_string(text.toUtf8().constData());
    }

    plist_t writeInteger(const QVariant& value) {
        const bool unsignedWide = value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong;
        if (unsignedWide && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return fail(QStringLiteral("an unsigned integer above %1").arg(std::numeric_limits<qint64>::max()));
        return plist_new_uint(uint64_t(integerValue(value)));
    }

    plist_t writeDate(const QDateTime& date) {
        if (!date.isValid())
            return fail(QStringLiteral("an invalid date"));
        const qint64 milliseconds = date.toMSecsSinceEpoch() - ReferenceDateOffset * 1000;
        const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
        if (seconds <= std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
            return fail(QStringLiteral("a date outside the years 1932 to 2069"));
        return plist_new_date(int32_t(seconds), int32_t((milliseconds - seconds * 1000) * 1000));
    }

    // A container whose contents failed is dropped whole.
    plist_t settled(plist_t container) {
        if (!error)
            return container;
        plist_free(container);
        return nullptr;
    }

    QString pathText() const {
        QString text;
        for (const PathPart& part : path_) {
            if (part.key)
                text += (text.isEmpty() ? QString() : QStringLiteral(".")) + *part.key;
            else
                text += QStringLiteral("[%1]").arg(part.index);
        }
        return text;
    }

    plist_t fail(const QString& what) {
        if (!error) {
            const QString where = path_.empty() ? QStringLiteral("the top level") : QStringLiteral("key path %1").arg(pathText());
            error = writeError(QStringLiteral("Property list invalid for format: %1 at %2").arg(what, where));
        }
        return nullptr;
    }

    std::vector<PathPart> path_;
};

Expected<QVariant> readChecked(QByteArrayView bytes, bool binary) {
    if (auto problem = binary ? BinaryListCheck(bytes).problem() : xmlProblem(bytes))
        return readError(*problem);
    plist_t root = nullptr;
    {
        CLocaleScope locale;
        if (binary)
            plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
        else
            plist_from_xml(bytes.data(), uint32_t(bytes.size()), &root);
    }
    if (!root)
        return readError(binary ? QStringLiteral("bytes are not a valid binary property list")
                                : QStringLiteral("bytes are not a property list"));
    PlistHolder holder(root);
    NodeReader reader(!binary);
    QVariant value = reader.read(root);
    if (reader.error)
        return *reader.error;
    return value;
}

} // namespace

Expected<QVariant> readPropertyList(const QByteArray& bytes, PlistFormat* detected) {
    if (bytes.isEmpty())
        return readError(QStringLiteral("property list is empty"));
    if (quint64(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return readError(QStringLiteral("property list is larger than 4 GiB"));
    const bool binary = bytes.startsWith(BinaryMagic);
    if (detected)
        *detected = binary ? PlistFormat::Binary : PlistFormat::Xml;
    return readChecked(bytes, binary);
}

Expected<QVariant> readPropertyListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const int code = file.exists() ? FileReadUnknownError : FileReadNoSuchFileError;
        return Error(PropertyListErrorDomain, code,
                     QVariantMap{{FilePathErrorKey, path}, {Error::DebugDescriptionKey, file.errorString()}});
    }
    return readPropertyList(file.readAll());
}

namespace {

// Readers need no document type declaration and nothing fetches its DTD, so our
// files go without the one libplist writes.
QByteArray withoutDocumentType(QByteArray xml) {
    const qsizetype start = xml.indexOf("<!DOCTYPE");
    if (start < 0)
        return xml;
    const qsizetype end = xml.indexOf('>', start);
    if (end < 0)
        return xml;
    qsizetype next = end + 1;
    if (next < xml.size() && xml.at(next) == '\n')
        ++next;
    return xml.remove(start, next - start);
}

} // namespace

Expected<QByteArray> writePropertyList(const QVariant& value, PlistFormat format) {
    NodeWriter writer;
    PlistHolder root(writer.write(value));
    if (writer.error)
        return *writer.error;
    char* bytes = nullptr;
    uint32_t length = 0;
    CLocaleScope locale;
    if (format == PlistFormat::Binary) {
        plist_to_bin(root.get(), &bytes, &length);
        QByteArray result(bytes, qsizetype(length));
        plist_to_bin_free(bytes);
        return result;
    }
    plist_to_xml(root.get(), &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    plist_to_xml_free(bytes);
    return withoutDocumentType(result);
}

Expected<void> writePropertyListFile(const QString& path, const QVariant& value, PlistFormat format) {
    const auto bytes = writePropertyList(value, format);
    if (!bytes)
        return bytes.error();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        return Error(PropertyListErrorDomain, FileWriteUnknownError,
                     QVariantMap{{FilePathErrorKey, path}, {Error::DebugDescriptionKey, file.errorString()}});
    }
    return {};
}

} // namespace platform
