#include "RecordDict.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

// Packed layout: per value, a key and the payload. The key is the varint of the field ID shifted
// left by three with the value's tag in the low bits (one byte for fields 1 to 15, whose IDs the
// database hands out first); any other ID follows a key of 0 as its own zigzag varint.
namespace {

enum Tag : char {
    TagText = 0,     // varint length, UTF-8 bytes
    TagInt = 1,      // 4 bytes
    TagInt64 = 2,    // zigzag varint: choices and picture IDs take a byte or two
    TagDouble = 3,   // 8 bytes
    TagBool = 4,     // 1 byte
    TagTextPair = 5, // two texts
    TagRealPair = 6, // two doubles
    TagPassword = 7, // a text and a flag byte: {t, s}
};

const QString kRECID = QStringLiteral("RECID");
const QString kCreated = QStringLiteral("-1");
const QString kModified = QStringLiteral("-2");
const QString kT = QStringLiteral("t");
const QString kS = QStringLiteral("s");

template <typename Out> void putVarint(Out& out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

quint64 getVarint(const char* data, qsizetype& pos)
{
    quint64 v = 0;
    int shift = 0;
    while (true) {
        const auto byte = quint8(data[pos++]);
        v |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return v;
        shift += 7;
    }
}

quint64 zigzag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}

qint64 unzigzag(quint64 v)
{
    return qint64(v >> 1) ^ -qint64(v & 1);
}

constexpr qint64 kShortIds = qint64(1) << 60; // IDs 1 up to this shifted by three fit a key

template <typename Out> void putKey(Out& out, qint64 fieldId, Tag tag)
{
    if (fieldId > 0 && fieldId < kShortIds) {
        putVarint(out, (quint64(fieldId) << 3) | quint64(tag));
        return;
    }
    putVarint(out, quint64(tag));
    putVarint(out, zigzag(fieldId));
}

qint64 getKey(const char* data, qsizetype& pos, char& tag)
{
    const auto first = quint8(data[pos]);
    if (first >= 8 && first < 0x80) { // fields 1 to 15
        ++pos;
        tag = char(first & 7);
        return first >> 3;
    }
    const quint64 key = getVarint(data, pos);
    tag = char(key & 7);
    const quint64 id = key >> 3;
    return id != 0 ? qint64(id) : unzigzag(getVarint(data, pos));
}

// The tag of the entry at `pos`, moving `pos` past its key without reading the field ID.
char skipKey(const char* data, qsizetype& pos)
{
    const auto first = quint8(data[pos++]);
    if (first < 8) { // the ID follows
        while (quint8(data[pos++]) & 0x80) {
        }
    } else if (first & 0x80) {
        while (quint8(data[pos++]) & 0x80) {
        }
    }
    return char(first & 7);
}

template <typename Out, typename T> void putRaw(Out& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T> T getRaw(const char* data, qsizetype& pos)
{
    T v;
    std::memcpy(&v, data + pos, sizeof v);
    pos += sizeof v;
    return v;
}

template <typename Out> void putText(Out& out, const char* utf8, int size)
{
    putVarint(out, quint64(size));
    out.append(utf8, size);
}

void putText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    putText(out, utf8.constData(), int(utf8.size()));
}

QString getText(const char* data, qsizetype& pos)
{
    const auto size = qsizetype(getVarint(data, pos));
    const QString text = QString::fromUtf8(data + pos, size);
    pos += size;
    return text;
}

void skipText(const char* data, qsizetype& pos)
{
    pos += qsizetype(getVarint(data, pos));
}

bool isTextPair(const QVariantList& list)
{
    return list.size() == 2 && list[0].typeId() == QMetaType::QString &&
           list[1].typeId() == QMetaType::QString;
}

bool isRealPair(const QVariantList& list)
{
    return list.size() == 2 && list[0].typeId() == QMetaType::Double &&
           list[1].typeId() == QMetaType::Double;
}

bool isPassword(const QVariantMap& map)
{
    return map.size() == 2 && map.value(kT).typeId() == QMetaType::QString &&
           map.value(kS).typeId() == QMetaType::Bool;
}

// The packed entry of `value`; false (and nothing written) when it is of no packed kind.
bool encode(QByteArray& out, qint64 fieldId, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        putKey(out, fieldId, TagText);
        putText(out, value.toString());
        return true;
    case QMetaType::Int:
        putKey(out, fieldId, TagInt);
        putRaw(out, qint32(value.toInt()));
        return true;
    case QMetaType::LongLong:
        putKey(out, fieldId, TagInt64);
        putVarint(out, zigzag(value.toLongLong()));
        return true;
    case QMetaType::Double:
        putKey(out, fieldId, TagDouble);
        putRaw(out, value.toDouble());
        return true;
    case QMetaType::Bool:
        putKey(out, fieldId, TagBool);
        out.append(char(value.toBool() ? 1 : 0));
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        if (isTextPair(list)) {
            putKey(out, fieldId, TagTextPair);
            putText(out, list[0].toString());
            putText(out, list[1].toString());
            return true;
        }
        if (isRealPair(list)) {
            putKey(out, fieldId, TagRealPair);
            putRaw(out, list[0].toDouble());
            putRaw(out, list[1].toDouble());
            return true;
        }
        return false;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        if (!isPassword(map))
            return false;
        putKey(out, fieldId, TagPassword);
        putText(out, map.value(kT).toString());
        out.append(char(map.value(kS).toBool() ? 1 : 0));
        return true;
    }
    default:
        return false;
    }
}

// The value whose payload starts at `pos`.
QVariant decode(const char* data, qsizetype pos, char tag)
{
    switch (tag) {
    case TagText:
        return getText(data, pos);
    case TagInt:
        return getRaw<qint32>(data, pos);
    case TagInt64:
        return unzigzag(getVarint(data, pos));
    case TagDouble:
        return getRaw<double>(data, pos);
    case TagBool:
        return data[pos] != 0;
    case TagTextPair: {
        const QString first = getText(data, pos);
        const QString second = getText(data, pos);
        return QVariantList{first, second};
    }
    case TagRealPair: {
        const auto first = getRaw<double>(data, pos);
        const auto second = getRaw<double>(data, pos);
        return QVariantList{first, second};
    }
    case TagPassword: {
        const QString text = getText(data, pos);
        return QVariantMap{{kT, text}, {kS, data[pos] != 0}};
    }
    default:
        return {};
    }
}

// Moves `pos` from a payload to the next entry.
void skipPayload(const char* data, qsizetype& pos, char tag)
{
    switch (tag) {
    case TagText:
        skipText(data, pos);
        break;
    case TagInt:
        pos += 4;
        break;
    case TagDouble:
        pos += 8;
        break;
    case TagBool:
        pos += 1;
        break;
    case TagInt64:
        getVarint(data, pos);
        break;
    case TagTextPair:
        skipText(data, pos);
        skipText(data, pos);
        break;
    case TagRealPair:
        pos += 16;
        break;
    case TagPassword:
        skipText(data, pos);
        pos += 1;
        break;
    default:
        break;
    }
}

// The value of the entry at `pos`.
QVariant decodeEntry(const char* data, qsizetype pos)
{
    const char tag = skipKey(data, pos);
    return decode(data, pos, tag);
}

} // namespace

RecordDict::Bytes& RecordDict::Bytes::operator=(const Bytes& other)
{
    if (this != &other) {
        clear();
        append(other.data_, other.size_);
    }
    return *this;
}

RecordDict::Bytes& RecordDict::Bytes::operator=(Bytes&& other) noexcept
{
    if (this != &other) {
        if (room_ > 0)
            std::free(data_);
        data_ = nullptr;
        size_ = room_ = 0;
        take(other);
    }
    return *this;
}

RecordDict::Bytes::~Bytes()
{
    if (room_ > 0)
        std::free(data_);
}

void RecordDict::Bytes::take(Bytes& other)
{
    if (other.room_ == 0) { // a block's bytes go with the block
        append(other.data_, other.size_);
        return;
    }
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    room_ = std::exchange(other.room_, 0);
}

void RecordDict::Bytes::borrow(const char* bytes, qsizetype size)
{
    if (room_ > 0)
        std::free(data_);
    data_ = size > 0 ? const_cast<char*>(bytes) : nullptr;
    size_ = quint32(size);
    room_ = 0;
}

void RecordDict::Bytes::clear()
{
    size_ = 0;
    if (room_ == 0)
        data_ = nullptr;
}

void RecordDict::Bytes::grow(qsizetype size)
{
    if (room_ > 0 ? size <= qsizetype(room_) : (size <= 0 && size_ == 0))
        return;
    constexpr qsizetype kMost = std::numeric_limits<quint32>::max();
    if (size > kMost)
        qBadAlloc();
    // Records built value by value grow by half; a copy takes just its size.
    const qsizetype room =
        std::min(kMost, std::max({size, qsizetype(size_), qsizetype(room_) + room_ / 2}));
    char* data = static_cast<char*>(room_ > 0 ? std::realloc(data_, size_t(room))
                                              : std::malloc(size_t(room)));
    if (!data)
        qBadAlloc();
    if (room_ == 0 && size_ > 0)
        std::memcpy(data, data_, size_);
    data_ = data;
    room_ = quint32(room);
}

void RecordDict::Bytes::append(const char* bytes, qsizetype size)
{
    if (size <= 0)
        return;
    grow(qsizetype(size_) + size);
    std::memcpy(data_ + size_, bytes, size_t(size));
    size_ += quint32(size);
}

void RecordDict::Bytes::replace(qsizetype pos, qsizetype length, const char* bytes, qsizetype size)
{
    const qsizetype after = qsizetype(size_) - pos - length;
    grow(qsizetype(size_) - length + size);
    if (after > 0)
        std::memmove(data_ + pos + size, data_ + pos + length, size_t(after));
    if (size > 0)
        std::memcpy(data_ + pos, bytes, size_t(size));
    size_ = quint32(pos + size + after);
}

RecordDict::Slot RecordDict::find(qint64 fieldId) const
{
    const char* data = packed_.constData();
    const qsizetype size = packed_.size();
    qsizetype pos = 0;
    while (pos < size) {
        const qsizetype begin = pos;
        char tag = 0;
        const qint64 id = getKey(data, pos, tag);
        skipPayload(data, pos, tag);
        if (id == fieldId)
            return {begin, pos};
    }
    return {};
}

bool RecordDict::fieldIdFromKey(const QString& key, qint64* fieldId)
{
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    // Only the canonical decimal text names a field: "007" is a key of its own.
    if (!ok || QString::number(id) != key)
        return false;
    *fieldId = id;
    return true;
}

QVariant RecordDict::value(qint64 fieldId) const
{
    const Slot slot = find(fieldId);
    if (slot.begin >= 0)
        return decodeEntry(packed_.constData(), slot.begin);
    if (extra_.isEmpty())
        return {};
    return extra_.value(QString::number(fieldId));
}

bool RecordDict::contains(qint64 fieldId) const
{
    return find(fieldId).begin >= 0 ||
           (!extra_.isEmpty() && extra_.contains(QString::number(fieldId)));
}

void RecordDict::setValue(qint64 fieldId, const QVariant& value)
{
    QByteArray entry;
    const bool packable = encode(entry, fieldId, value);
    const Slot slot = find(fieldId);
    if (packable) {
        if (!extra_.isEmpty())
            extra_.remove(QString::number(fieldId));
        if (slot.begin >= 0)
            packed_.replace(slot.begin, slot.end - slot.begin, entry.constData(), entry.size());
        else
            packed_.append(entry.constData(), entry.size());
        return;
    }
    if (slot.begin >= 0)
        packed_.remove(slot.begin, slot.end - slot.begin);
    extra_.insert(QString::number(fieldId), value);
}

bool RecordDict::remove(qint64 fieldId)
{
    const Slot slot = find(fieldId);
    bool removed = false;
    if (slot.begin >= 0) {
        packed_.remove(slot.begin, slot.end - slot.begin);
        removed = true;
    }
    if (!extra_.isEmpty() && extra_.remove(QString::number(fieldId)) > 0)
        removed = true;
    return removed;
}

QList<qint64> RecordDict::fieldIds() const
{
    QList<qint64> ids;
    const char* data = packed_.constData();
    qsizetype pos = 0;
    while (pos < packed_.size()) {
        char tag = 0;
        ids.append(getKey(data, pos, tag));
        skipPayload(data, pos, tag);
    }
    for (auto it = extra_.cbegin(); it != extra_.cend(); ++it) {
        qint64 id = 0;
        if (fieldIdFromKey(it.key(), &id))
            ids.append(id);
    }
    return ids;
}

void RecordDict::locateValues(const QList<qint64>& fieldIds, QList<qsizetype>& offsets) const
{
    offsets.fill(-1, fieldIds.size());
    qsizetype missing = fieldIds.size();
    const char* data = packed_.constData();
    qsizetype pos = 0;
    while (pos < packed_.size() && missing > 0) {
        const qsizetype begin = pos;
        char tag = 0;
        const qint64 id = getKey(data, pos, tag);
        const qsizetype at = fieldIds.indexOf(id);
        if (at >= 0 && offsets.at(at) < 0) {
            offsets[at] = begin;
            --missing;
        }
        skipPayload(data, pos, tag);
    }
}

QVariant RecordDict::valueAt(qsizetype offset, qint64 fieldId) const
{
    if (offset >= 0 && offset < packed_.size())
        return decodeEntry(packed_.constData(), offset);
    if (extra_.isEmpty())
        return {};
    return extra_.value(QString::number(fieldId));
}

std::optional<QByteArrayView> RecordDict::utf8TextAt(qsizetype offset, bool orPassword) const
{
    if (offset < 0 || offset >= packed_.size())
        return std::nullopt;
    const char* data = packed_.constData();
    const char tag = skipKey(data, offset);
    if (tag != TagText && !(orPassword && tag == TagPassword))
        return std::nullopt;
    const auto size = qsizetype(getVarint(data, offset));
    return QByteArrayView(data + offset, size);
}

std::optional<qint64> RecordDict::integerAt(qsizetype offset) const
{
    if (offset < 0 || offset >= packed_.size())
        return std::nullopt;
    const char* data = packed_.constData();
    const char tag = skipKey(data, offset);
    switch (tag) {
    case TagInt:
        return getRaw<qint32>(data, offset);
    case TagInt64:
        return unzigzag(getVarint(data, offset));
    default:
        return std::nullopt;
    }
}

qsizetype RecordDict::nextValueAt(qsizetype& pos, qint64& fieldId) const
{
    if (pos < 0 || pos >= packed_.size())
        return -1;
    const char* data = packed_.constData();
    const qsizetype offset = pos;
    char tag = 0;
    fieldId = getKey(data, pos, tag);
    skipPayload(data, pos, tag);
    return offset;
}

QVariant RecordDict::value(const QString& key) const
{
    if (key == kRECID)
        return recId;
    if (key == kCreated)
        return created;
    if (key == kModified)
        return modified;
    qint64 id = 0;
    if (fieldIdFromKey(key, &id))
        return value(id);
    return extra_.value(key);
}

bool RecordDict::contains(const QString& key) const
{
    if (key == kRECID || key == kCreated || key == kModified)
        return true;
    qint64 id = 0;
    if (fieldIdFromKey(key, &id))
        return contains(id);
    return extra_.contains(key);
}

void RecordDict::setValue(const QString& key, const QVariant& value)
{
    qint64 id = 0;
    if (key == kRECID)
        recId = value.toLongLong();
    else if (key == kCreated)
        created = value.toDouble();
    else if (key == kModified)
        modified = value.toDouble();
    else if (fieldIdFromKey(key, &id))
        setValue(id, value);
    else
        extra_.insert(key, value);
}

bool RecordDict::remove(const QString& key)
{
    qint64 id = 0;
    if (fieldIdFromKey(key, &id))
        return remove(id);
    return extra_.remove(key) > 0;
}

QVariantMap RecordDict::toMap() const
{
    QVariantMap map = extra_;
    map.insert(kRECID, recId);
    map.insert(kCreated, created);
    map.insert(kModified, modified);
    const char* data = packed_.constData();
    qsizetype pos = 0;
    while (pos < packed_.size()) {
        char tag = 0;
        const qint64 id = getKey(data, pos, tag);
        map.insert(QString::number(id), decode(data, pos, tag));
        skipPayload(data, pos, tag);
    }
    return map;
}

RecordDict RecordDict::fromMap(const QVariantMap& map)
{
    RecordDict record;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        record.setValue(it.key(), it.value());
    return record;
}

bool RecordDict::operator==(const RecordDict& other) const
{
    return recId == other.recId && created == other.created && modified == other.modified &&
           toMap() == other.toMap();
}

void RecordDict::appendText(qint64 fieldId, const char* utf8, int size)
{
    putKey(packed_, fieldId, TagText);
    putText(packed_, utf8, size);
}

void RecordDict::appendInteger(qint64 fieldId, qint64 value)
{
    putKey(packed_, fieldId, TagInt64);
    putVarint(packed_, zigzag(value));
}

void RecordDict::appendTextPair(qint64 fieldId, const char* first, int firstSize,
                                const char* second, int secondSize)
{
    putKey(packed_, fieldId, TagTextPair);
    putText(packed_, first, firstSize);
    putText(packed_, second, secondSize);
}

void RecordDict::appendRealPair(qint64 fieldId, double first, double second)
{
    putKey(packed_, fieldId, TagRealPair);
    putRaw(packed_, first);
    putRaw(packed_, second);
}

void RecordDict::appendPassword(qint64 fieldId, const char* utf8, int size, bool shown)
{
    putKey(packed_, fieldId, TagPassword);
    putText(packed_, utf8, size);
    packed_.append(char(shown ? 1 : 0));
}
