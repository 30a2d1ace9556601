/*
 * Packs a record's field values into one byte block that is read and changed in place, and keeps
 * values that cannot be packed in a side map (extra) whose pointer sits in the block's head. Bytes
 * either owns a malloc'd block (room_ > 0) or borrows another block's bytes (room_ <= 0); a
 * negative room_ names a shared layout whose records carry no keys. Readers walk entries through
 * readEntry, which hides both forms behind one cursor, and the offsets that offsetOf, locateValues
 * and nextValueAt return go back into valueAt, utf8TextAt and integerAt. Edits that rewrite
 * entries call addKeys first, since find, replace and grow work only on keyed bytes.
 */
#include "RecordDict.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

// Packed layout: per value, a key and the payload. The key is the varint of the field ID shifted
// left by three with the value's tag in the low bits (one byte for fields 1 to 15, whose IDs the
// database hands out first); any other ID follows a key of 0 as its own zigzag varint. Records of
// the load leave the keys out and name the values' fields and kinds once, in a layout.
namespace {

// Each tag fits the three low bits of a key, so the format has room for eight kinds at most.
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

// The tag of each RecordDict::Kind.
constexpr Tag kTagOfKind[] = {TagText, TagInt64, TagTextPair, TagRealPair, TagPassword};

// The field and kind of every value of a record of the load, in order.
struct PackedColumn {
    // kGoneField here marks a column whose value is passed over.
    qint64 fieldId;
    char tag;
    bool operator==(const PackedColumn&) const = default;
};
// keyBytes is what appendWithKeys adds to a record's size when it writes the keys back; gone
// columns are not counted.
struct PackedLayout {
    std::vector<PackedColumn> columns;
    qsizetype keyBytes = 0; // what the keys of all columns take
};

// Layouts are kept for the rest of the run, so that records read theirs on any thread without a
// lock; equal ones are shared, and few structures are loaded in a run.
constexpr qint32 kMostPackedLayouts = 1024;
// Slots are filled in order and never changed once stored, so a reader holding a number keptLayout
// returned may load it without the lock.
std::atomic<const PackedLayout*> packedLayouts[kMostPackedLayouts];
std::mutex packedLayoutsLock;
qint32 packedLayoutCount = 0; // under packedLayoutsLock

// Pairs with the release store in keptLayout; number must be one that keptLayout handed out.
const PackedLayout& packedLayoutAt(qint32 number)
{
    return *packedLayouts[number].load(std::memory_order_acquire);
}

// The field of a column whose value a record no longer has: its bytes stay in the block the
// record borrows from, passed over by every reading.
constexpr qint64 kGoneField = std::numeric_limits<qint64>::min();

// The number of a layout equal to `wanted`, kept from now on; -1 when no more can be kept.
qint32 keptLayout(PackedLayout&& wanted)
{
    // The lock makes the search and the publish one step, so two threads asking for the same
    // columns get the same number.
    const std::lock_guard lock(packedLayoutsLock);
    for (qint32 number = 0; number < packedLayoutCount; ++number) {
        // keyBytes follows from the columns, so comparing columns alone is enough.
        if (packedLayoutAt(number).columns == wanted.columns)
            return number;
    }
    // With a full table layoutOf reports -1 and remove falls back to keyed bytes.
    if (packedLayoutCount == kMostPackedLayouts)
        return -1;
    // The slot is stored before the count moves on, and readers only learn the number from the
    // return, after the store.
    packedLayouts[packedLayoutCount].store(new PackedLayout(std::move(wanted)),
                                           std::memory_order_release);
    return packedLayoutCount++;
}

// Positions within values without keys: the column above the byte; the offset of a value is the
// byte where it starts (a value passed over lies before it) and also carries its tag, so that it
// is read without the layout.
constexpr int kColumnShift = 32;
// The byte takes the low 32 bits; the column sits from bit 32 up, at most 24 bits wide, so it
// stays below the tag at bit 56.
constexpr qsizetype kByteMask = (qsizetype(1) << kColumnShift) - 1;
constexpr qsizetype kMostColumns = (qsizetype(1) << 24) - 1;
constexpr int kTagShift = 56;

// The offset of the entry at position `pos`, of tag `tag`.
qsizetype entryOffset(qsizetype pos, char tag, bool withoutKeys)
{
    // Keyed records use the entry's start, where skipKey finds the tag again; keyless ones use the
    // payload byte with the tag at bit 56, so a TagInt64 payload at byte 9 gives 9 | (2 << 56).
    return withoutKeys ? pos | (qsizetype(tag) << kTagShift) : pos;
}

// Keys that name the fixed members recId, created and modified; they are checked before numeric
// keys, so a string key never reaches fields -1 and -2.
const QString kRECID = QStringLiteral("RECID");
const QString kCreated = QStringLiteral("-1");
const QString kModified = QStringLiteral("-2");
const QString kT = QStringLiteral("t");
const QString kS = QStringLiteral("s");

// Seven bits per byte, lowest first, with the high bit set on all but the last: 300 is written
// 0xAC 0x02.
template <typename Out> void putVarint(Out& out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Reads up to the first byte without the high bit and checks no end, so pos must start on a
// complete varint inside data.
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

// Folds the sign into bit 0 so small negatives stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
quint64 zigzag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}

qint64 unzigzag(quint64 v)
{
    // The inverse of zigzag: 3 gives -2, 2 gives 1.
    return qint64(v >> 1) ^ -qint64(v & 1);
}

constexpr qint64 kShortIds = qint64(1) << 60; // IDs 1 up to this shifted by three fit a key

template <typename Out> void putKey(Out& out, qint64 fieldId, Tag tag)
{
    // Field 5 with TagText is the single byte 0x28; field 16 with TagInt64 is 130, written 0x82
    // 0x01.
    if (fieldId > 0 && fieldId < kShortIds) {
        putVarint(out, (quint64(fieldId) << 3) | quint64(tag));
        return;
    }
    // IDs 0, negative or too large take a key of just the tag (ID 0) and then the ID zigzagged, so
    // field -3 with TagInt is 0x01 0x05.
    putVarint(out, quint64(tag));
    putVarint(out, zigzag(fieldId));
}

qint64 getKey(const char* data, qsizetype& pos, char& tag)
{
    const auto first = quint8(data[pos]);
    // A byte below 8 is a key of ID 0 (the long form) and one with the high bit set is a key
    // longer than a byte; both take the varint path below.
    if (first >= 8 && first < 0x80) { // fields 1 to 15
        ++pos;
        tag = char(first & 7);
        return first >> 3;
    }
    const quint64 key = getVarint(data, pos);
    tag = char(key & 7);
    const quint64 id = key >> 3;
    // ID 0 in the key means the real ID follows as a zigzag varint.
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
        // The rest of a key longer than one byte.
        while (quint8(data[pos++]) & 0x80) {
        }
    }
    // The tag is in the low three bits of the first byte in every form, since varints start with
    // their low bits.
    return char(first & 7);
}

template <typename Out, typename T> void putRaw(Out& out, T v)
{
    // Host byte order, read back by getRaw the same way.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T> T getRaw(const char* data, qsizetype& pos)
{
    T v;
    // memcpy, since payloads start at any byte and need not be aligned.
    std::memcpy(&v, data + pos, sizeof v);
    pos += sizeof v;
    return v;
}

template <typename Out> void putText(Out& out, const char* utf8, int size)
{
    // The size goes first as a varint, then the bytes.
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
    // Only exact two-string lists pack; any other list goes to the extra map through setValue.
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
    // Exactly the keys t (a string) and s (a bool); a map with other keys or more of them stays
    // unpacked.
    return map.size() == 2 && map.value(kT).typeId() == QMetaType::QString &&
           map.value(kS).typeId() == QMetaType::Bool;
}

// The packed entry of `value`; false (and nothing written) when it is of no packed kind.
bool encode(QByteArray& out, qint64 fieldId, const QVariant& value)
{
    // The key is written only once the kind is known, so on false out is untouched.
    switch (value.typeId()) {
    case QMetaType::QString:
        putKey(out, fieldId, TagText);
        putText(out, value.toString());
        return true;
    // Int keeps its fixed four bytes and reads back as an int, not widened to TagInt64.
    case QMetaType::Int:
        putKey(out, fieldId, TagInt);
        putRaw(out, qint32(value.toInt()));
        return true;
    // LongLong values go out as zigzag varints and decode gives them back as qint64.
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
    // Tags outside the eight give an invalid QVariant.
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
        // Any nonzero byte reads as true.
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
    // Must move exactly as far as decode reads for each tag, or every later entry of the record is
    // misread.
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
        // The varint is read only to move past it.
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
    // Unknown tags move nothing.
    default:
        break;
    }
}

} // namespace

// Fails the build if a RecordDict grows past 40 bytes, the limit set by how many records are
// loaded at once.
static_assert(sizeof(RecordDict) <= 40, "a million records are loaded");

// A copy always ends keyed in a block of its own: a keyless source gets its keys written back, and
// the extra map is replaced, not merged.
RecordDict::Bytes& RecordDict::Bytes::operator=(const Bytes& other)
{
    if (this != &other) {
        // clear keeps an owned block and its extra map, which is why the map is emptied before
        // copying other's.
        clear();
        appendWithKeys(other);
        if (QVariantMap* map = extra())
            map->clear();
        copyExtra(other);
    }
    return *this;
}

// release frees an owned block first, so the old bytes and extra map go before other's are taken.
RecordDict::Bytes& RecordDict::Bytes::operator=(Bytes&& other) noexcept
{
    if (this != &other) {
        release();
        take(other);
    }
    return *this;
}

// The block starts kHead bytes before data_ and holds the extra-map pointer there.
void RecordDict::Bytes::freeRoom()
{
    delete head();
    std::free(data_ - kHead);
}

void RecordDict::Bytes::release()
{
    // Borrowed bytes are left alone; only an owned block is freed.
    if (room_ > 0)
        freeRoom();
    data_ = nullptr;
    size_ = 0;
    room_ = 0;
}

void RecordDict::Bytes::copyExtra(const Bytes& other)
{
    if (const QVariantMap* map = other.extra())
        extraForChange() = *map;
}

QVariantMap& RecordDict::Bytes::extraForChange()
{
    // Keyless bytes get their keys first, as grow asserts.
    addKeys();
    // Borrowed bytes move into an owned block, since only such a block has a head for the map; an
    // empty record asks for 1 byte because grow returns at once when nothing is held or asked.
    if (room_ <= 0)
        grow(std::max<qsizetype>(size_, 1));
    QVariantMap*& map = head();
    if (!map)
        map = new QVariantMap;
    return *map;
}

void RecordDict::Bytes::take(Bytes& other)
{
    if (other.room_ <= 0) { // a block's bytes go with the block
        // Borrowed bytes are copied rather than taken, keys added when other has a layout; other
        // keeps borrowing them.
        appendWithKeys(other);
        return;
    }
    // An owned block changes hands whole, extra map included, and other is left empty.
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    room_ = std::exchange(other.room_, 0);
}

// No copy is made, so the bytes must stay unchanged and alive while this record borrows them. A
// layout number is kept as room_ = -1 - layout, so layout 0 is room_ -1, and keyed bytes get room_
// 0.
void RecordDict::Bytes::borrow(const char* bytes, qsizetype size, qint32 layout)
{
    release();
    // Zero bytes leave data_ null, as an empty record has.
    data_ = size > 0 ? const_cast<char*>(bytes) : nullptr;
    size_ = quint32(size);
    room_ = layout >= 0 ? -1 - layout : 0;
}

// With an extra map the record must own its block, so it copies; otherwise it reads other's bytes
// in place, keyless or not, and relies on them lasting.
void RecordDict::borrowValuesOf(const RecordDict& other)
{
    if (other.packed_.extra())
        packed_ = other.packed_;
    else
        packed_.borrow(other.packed_.constData(), other.packed_.size(), other.packed_.layout());
}

// An owned block is kept with its room and extra map for reuse; borrowed bytes and their layout
// are simply dropped.
void RecordDict::Bytes::clear()
{
    size_ = 0;
    if (room_ <= 0) {
        data_ = nullptr;
        room_ = 0;
    }
}

// Hands the caller the owned block, head included, after deleting its map and nulling the head
// pointer; the bytes start kHead past the returned address, and the block came from malloc, so
// std::free releases it. Borrowed records give nullptr, and the record is left empty.
char* RecordDict::Bytes::takeRoom()
{
    if (room_ <= 0)
        return nullptr;
    delete std::exchange(head(), nullptr);
    char* base = data_ - kHead;
    // A smaller size keeps the bytes where they are and gives the rest back.
    if (char* shrunk = static_cast<char*>(std::realloc(base, size_t(kHead + size_))))
        base = shrunk;
    // If realloc fails, the larger block is handed out unchanged.
    data_ = nullptr;
    size_ = 0;
    room_ = 0;
    return base;
}

// Keyed sources are copied as they are; keyless ones are walked column by column, and each value
// not gone gets its key in front again.
void RecordDict::Bytes::appendWithKeys(const Bytes& other)
{
    const qint32 number = other.layout();
    if (number < 0) {
        append(other.data_, other.size_);
        return;
    }
    if (other.size_ == 0)
        return;
    const PackedLayout& layout = packedLayoutAt(number);
    // keyBytes leaves out gone columns while other.size_ still counts their payload, so the room
    // asked is never too small.
    grow(qsizetype(size_) + other.size_ + layout.keyBytes);
    const char* data = other.data_;
    qsizetype pos = 0;
    for (const PackedColumn& column : layout.columns) {
        // A record may end before its layout does; the remaining columns are left out.
        if (pos >= qsizetype(other.size_))
            break;
        const qsizetype begin = pos;
        skipPayload(data, pos, column.tag);
        // A gone value's bytes are passed over but not copied.
        if (column.fieldId == kGoneField)
            continue;
        putKey(*this, column.fieldId, Tag(column.tag));
        append(data + begin, pos - begin);
    }
}

void RecordDict::Bytes::grow(qsizetype size)
{
    // Enough room already, or a record that holds nothing and is asked for nothing: no block is
    // made.
    if (room_ > 0 ? size <= qsizetype(room_) : (size <= 0 && size_ == 0))
        return;
    Q_ASSERT(room_ >= 0); // values without keys are given their keys first
    // size_ and room_ are 32-bit, so asking for more than qint32 max fails as a bad allocation.
    constexpr qsizetype kMost = std::numeric_limits<qint32>::max();
    if (size > kMost)
        qBadAlloc();
    // Records built value by value grow by half; a copy takes just its size.
    const qsizetype room =
        std::min(kMost, std::max({size, qsizetype(size_), qsizetype(room_) + room_ / 2}));
    // With room 100 and 101 asked, room becomes max(101, size_, 150) = 150; from room_ 0 the half
    // adds nothing, so a first block or a copy of borrowed bytes gets max(size, size_). realloc
    // carries the head pointer along with the bytes.
    char* base = static_cast<char*>(room_ > 0 ? std::realloc(data_ - kHead, size_t(kHead + room))
                                              : std::malloc(size_t(kHead + room)));
    if (!base)
        qBadAlloc();
    // Only a fresh block needs its head set and any borrowed bytes copied in; the borrowed bytes
    // themselves are not touched.
    if (room_ == 0) {
        new (base) QVariantMap*(nullptr);
        if (size_ > 0)
            std::memcpy(base + kHead, data_, size_);
    }
    data_ = base + kHead;
    room_ = qint32(room);
}

void RecordDict::Bytes::append(const char* bytes, qsizetype size)
{
    if (size <= 0)
        return;
    // Through grow, borrowed bytes are copied into an owned block before anything is added.
    grow(qsizetype(size_) + size);
    std::memcpy(data_ + size_, bytes, size_t(size));
    size_ += quint32(size);
}

void RecordDict::Bytes::replace(qsizetype pos, qsizetype length, const char* bytes, qsizetype size)
{
    // With size_ 10, pos 2, length 3 and size 5, the 5 bytes after move from 5 to 7, the new ones
    // go at 2 and size_ becomes 12. grow comes first because it may move data_, and the tail moves
    // before the copy so a longer entry does not overwrite it.
    const qsizetype after = qsizetype(size_) - pos - length;
    grow(qsizetype(size_) - length + size);
    if (after > 0)
        std::memmove(data_ + pos + size, data_ + pos + length, size_t(after));
    if (size > 0)
        std::memcpy(data_ + pos, bytes, size_t(size));
    size_ = quint32(pos + size + after);
}

// Byte range [begin, end) of the first entry of fieldId, key included, or the default Slot when
// there is none; keyed bytes only, so callers run addKeys first.
RecordDict::Slot RecordDict::find(qint64 fieldId) const
{
    Q_ASSERT(packed_.layout() < 0);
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

// pos is a cursor: a plain byte offset for keyed bytes, and for keyless ones the column above bit
// 32 and the byte below, so 0 means column 0, byte 0. Gives the field, tag and payload start of
// the next value, moves pos past it, and returns false at the end.
bool RecordDict::readEntry(qsizetype& pos, qint64& fieldId, char& tag, qsizetype& payload) const
{
    const char* data = packed_.constData();
    const qsizetype size = packed_.size();
    const qint32 number = packed_.layout();
    if (number < 0) {
        if (pos < 0 || pos >= size)
            return false;
        fieldId = getKey(data, pos, tag);
        payload = pos;
        skipPayload(data, pos, tag);
        return true;
    }
    const std::vector<PackedColumn>& columns = packedLayoutAt(number).columns;
    qsizetype column = (pos >> kColumnShift) & kMostColumns;
    qsizetype at = pos & kByteMask;
    if (pos < 0)
        return false;
    // Gone columns are skipped, payload and all, while bytes remain.
    for (; column < qsizetype(columns.size()) && at < size &&
           columns[size_t(column)].fieldId == kGoneField;
         ++column)
        skipPayload(data, at, columns[size_t(column)].tag);
    if (column >= qsizetype(columns.size()) || at >= size)
        return false;
    fieldId = columns[size_t(column)].fieldId;
    tag = columns[size_t(column)].tag;
    payload = at;
    skipPayload(data, at, tag);
    // A first value of 3 bytes leaves pos at (1 << 32) | 3.
    pos = ((column + 1) << kColumnShift) | at;
    return true;
}

// offset is what offsetOf, locateValues or nextValueAt gave: an entry start for keyed bytes, or a
// payload byte with the tag at bit 56 for keyless ones; once the bytes change it must be looked up
// again.
bool RecordDict::entryAt(qsizetype offset, char& tag, qsizetype& payload) const
{
    const qint32 number = packed_.layout();
    if (number < 0) {
        if (offset < 0 || offset >= packed_.size())
            return false;
        tag = skipKey(packed_.constData(), offset);
        payload = offset;
        return true;
    }
    const qsizetype at = offset & kByteMask;
    if (offset < 0 || at >= packed_.size())
        return false;
    tag = char((offset >> kTagShift) & 7);
    payload = at;
    return true;
}

// The offset of the field's first packed value, in the form entryAt takes; -1 when it is not
// packed, even if the extra map holds it.
qsizetype RecordDict::offsetOf(qint64 fieldId) const
{
    qsizetype pos = 0;
    qsizetype payload = 0;
    qint64 id = 0;
    char tag = 0;
    // at keeps the entry's start, the offset that keyed bytes use.
    for (qsizetype at = pos; readEntry(pos, id, tag, payload); at = pos) {
        if (id == fieldId)
            return packed_.layout() >= 0 ? entryOffset(payload, tag, true) : at;
    }
    return -1;
}

// A negative number such as -5 is canonical too; +5 is not, since its text differs from
// QString::number.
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

// Packed values come first; the extra map is asked, by decimal key, only when none matches.
QVariant RecordDict::value(qint64 fieldId) const
{
    qsizetype pos = 0;
    qsizetype payload = 0;
    qint64 id = 0;
    char tag = 0;
    while (readEntry(pos, id, tag, payload)) {
        if (id == fieldId)
            return decode(packed_.constData(), payload, tag);
    }
    const QVariantMap* extra = packed_.extra();
    return extra ? extra->value(QString::number(fieldId)) : QVariant();
}

bool RecordDict::contains(qint64 fieldId) const
{
    const QVariantMap* extra = packed_.extra();
    return offsetOf(fieldId) >= 0 || (extra && extra->contains(QString::number(fieldId)));
}

// setValue leaves the field in one place: a packable value replaces the packed entry and drops any
// extra one, any other value drops the packed entry and goes to the extra map.
void RecordDict::setValue(qint64 fieldId, const QVariant& value)
{
    // find and replace need keyed bytes.
    packed_.addKeys();
    // Records are built value by value, a million at a time: the entry's room is kept.
    thread_local QByteArray entry;
    entry.resize(0);
    // encode writes nothing when the value has no packed kind, leaving entry empty.
    const bool packable = encode(entry, fieldId, value);
    const Slot slot = find(fieldId);
    if (packable) {
        if (QVariantMap* extra = packed_.extra())
            extra->remove(QString::number(fieldId));
        if (slot.begin >= 0)
            packed_.replace(slot.begin, slot.end - slot.begin, entry.constData(), entry.size());
        else
            packed_.append(entry.constData(), entry.size());
        return;
    }
    if (slot.begin >= 0)
        packed_.remove(slot.begin, slot.end - slot.begin);
    packed_.extraForChange().insert(QString::number(fieldId), value);
}

// Keyless bytes switch to a layout with the field marked gone instead of being copied; when no
// such layout can be kept, the bytes get keys and the entry is cut out. True when a packed or
// extra value went away.
bool RecordDict::remove(qint64 fieldId)
{
    bool removed = false;
    const qint32 number = packed_.layout();
    if (number >= 0 && offsetOf(fieldId) >= 0) {
        // Borrowed values stay where they are, their field passed over from now on: a field
        // deleted from every record of a load copies none.
        if (const qint32 without = layoutWithout(number, fieldId); without >= 0) {
            packed_.relayout(without);
            return true;
        }
    }
    if (offsetOf(fieldId) >= 0) {
        packed_.addKeys();
        const Slot slot = find(fieldId);
        packed_.remove(slot.begin, slot.end - slot.begin);
        removed = true;
    }
    // The extra map may hold the field too, under its decimal key.
    if (QVariantMap* extra = packed_.extra(); extra && extra->remove(QString::number(fieldId)) > 0)
        removed = true;
    return removed;
}

// Packed fields in order, then the extra map's keys that read as canonical field numbers; other
// extra keys are left out.
QList<qint64> RecordDict::fieldIds() const
{
    QList<qint64> ids;
    qsizetype pos = 0;
    qsizetype payload = 0;
    qint64 id = 0;
    char tag = 0;
    while (readEntry(pos, id, tag, payload))
        ids.append(id);
    if (const QVariantMap* extra = packed_.extra()) {
        for (auto it = extra->cbegin(); it != extra->cend(); ++it) {
            if (fieldIdFromKey(it.key(), &id))
                ids.append(id);
        }
    }
    return ids;
}

// offsets[i] is for fieldIds[i] and stays -1 where the field is not packed; the scan stops once
// every field is found. A field listed twice is set only at its first place, and the scan then
// runs to the end.
void RecordDict::locateValues(const QList<qint64>& fieldIds, QList<qsizetype>& offsets) const
{
    offsets.fill(-1, fieldIds.size());
    qsizetype missing = fieldIds.size();
    qsizetype pos = 0;
    qsizetype payload = 0;
    qint64 id = 0;
    char tag = 0;
    for (qsizetype begin = pos; missing > 0 && readEntry(pos, id, tag, payload); begin = pos) {
        const qsizetype at = fieldIds.indexOf(id);
        if (at >= 0 && offsets.at(at) < 0) {
            // The same form offsetOf gives, ready for valueAt.
            offsets[at] = packed_.layout() >= 0 ? entryOffset(payload, tag, true) : begin;
            --missing;
        }
    }
}

// An offset that leads to no entry, such as -1 from locateValues, falls back to the extra map
// under fieldId.
QVariant RecordDict::valueAt(qsizetype offset, qint64 fieldId) const
{
    char tag = 0;
    qsizetype payload = 0;
    if (entryAt(offset, tag, payload))
        return decode(packed_.constData(), payload, tag);
    const QVariantMap* extra = packed_.extra();
    return extra ? extra->value(QString::number(fieldId)) : QVariant();
}

// A view into the record's own bytes, valid while they stay unchanged; a password's payload starts
// with its text, which orPassword lets through.
std::optional<QByteArrayView> RecordDict::utf8TextAt(qsizetype offset, bool orPassword) const
{
    char tag = 0;
    qsizetype payload = 0;
    if (!entryAt(offset, tag, payload) || (tag != TagText && !(orPassword && tag == TagPassword)))
        return std::nullopt;
    const char* data = packed_.constData();
    const auto size = qsizetype(getVarint(data, payload));
    return QByteArrayView(data + payload, size);
}

// TagInt and TagInt64 only; doubles and other kinds give nullopt.
std::optional<qint64> RecordDict::integerAt(qsizetype offset) const
{
    char tag = 0;
    qsizetype payload = 0;
    if (!entryAt(offset, tag, payload))
        return std::nullopt;
    const char* data = packed_.constData();
    switch (tag) {
    case TagInt:
        return getRaw<qint32>(data, payload);
    case TagInt64:
        return unzigzag(getVarint(data, payload));
    default:
        return std::nullopt;
    }
}

// Steps like readEntry, starting from pos 0, but returns the value's offset for valueAt; -1 at the
// end.
qsizetype RecordDict::nextValueAt(qsizetype& pos, qint64& fieldId) const
{
    const qsizetype offset = pos;
    qsizetype payload = 0;
    char tag = 0;
    if (!readEntry(pos, fieldId, tag, payload))
        return -1;
    return packed_.layout() >= 0 ? entryOffset(payload, tag, true) : offset;
}

// Fixed keys first, then canonical numbers through value(qint64), then any other key in the extra
// map.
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
    const QVariantMap* extra = packed_.extra();
    return extra ? extra->value(key) : QVariant();
}

bool RecordDict::contains(const QString& key) const
{
    // The three fixed keys always exist.
    if (key == kRECID || key == kCreated || key == kModified)
        return true;
    qint64 id = 0;
    if (fieldIdFromKey(key, &id))
        return contains(id);
    const QVariantMap* extra = packed_.extra();
    return extra && extra->contains(key);
}

// Keys that are neither fixed nor canonical numbers can only live in the extra map.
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
        packed_.extraForChange().insert(key, value);
}

bool RecordDict::remove(const QString& key)
{
    qint64 id = 0;
    if (fieldIdFromKey(key, &id))
        return remove(id);
    QVariantMap* extra = packed_.extra();
    return extra && extra->remove(key) > 0;
}

// Later inserts win, so a packed field replaces an extra entry of the same key.
QVariantMap RecordDict::toMap() const
{
    const QVariantMap* extra = packed_.extra();
    QVariantMap map = extra ? *extra : QVariantMap();
    map.insert(kRECID, recId);
    map.insert(kCreated, created);
    map.insert(kModified, modified);
    const char* data = packed_.constData();
    qsizetype pos = 0;
    qsizetype payload = 0;
    qint64 id = 0;
    char tag = 0;
    while (readEntry(pos, id, tag, payload))
        map.insert(QString::number(id), decode(data, payload, tag));
    return map;
}

// Every key goes through setValue(QString), so numeric keys are packed where their kind allows.
RecordDict RecordDict::fromMap(const QVariantMap& map)
{
    RecordDict record;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        record.setValue(it.key(), it.value());
    return record;
}

bool RecordDict::operator==(const RecordDict& other) const
{
    // The fixed members are compared first for a quick answer; toMap holds them too, and equal
    // maps make records equal however their bytes are laid out.
    return recId == other.recId && created == other.created && modified == other.modified &&
           toMap() == other.toMap();
}

// Keys first, so the room is for keyed bytes.
void RecordDict::reserve(qsizetype bytes)
{
    packed_.addKeys();
    packed_.reserve(bytes);
}

// Unlike setValue, no existing entry of the field is looked for, so a repeated field gets a second
// entry and readers see the first.
void RecordDict::appendText(qint64 fieldId, const char* utf8, int size)
{
    packed_.addKeys();
    packKey(fieldId, Kind::Text);
    packText(utf8, size);
}

void RecordDict::appendInteger(qint64 fieldId, qint64 value)
{
    packed_.addKeys();
    packKey(fieldId, Kind::Integer);
    packInteger(value);
}

void RecordDict::appendTextPair(qint64 fieldId, const char* first, int firstSize,
                                const char* second, int secondSize)
{
    packed_.addKeys();
    packKey(fieldId, Kind::TextPair);
    packTextPair(first, firstSize, second, secondSize);
}

void RecordDict::appendRealPair(qint64 fieldId, double first, double second)
{
    packed_.addKeys();
    packKey(fieldId, Kind::RealPair);
    packRealPair(first, second);
}

void RecordDict::appendPassword(qint64 fieldId, const char* utf8, int size, bool shown)
{
    packed_.addKeys();
    packKey(fieldId, Kind::Password);
    packPassword(utf8, size, shown);
}

// (5, Text) and (20, Integer) give tags 0 and 2 and keys 0x28 and 162 (two bytes), so keyBytes is
// 3. -1 when there are more columns than the 24-bit column field holds, or when the table is full.
qint32 RecordDict::layoutOf(const QList<std::pair<qint64, Kind>>& columns)
{
    PackedLayout wanted;
    QByteArray key;
    for (const auto& [fieldId, kind] : columns) {
        const Tag tag = kTagOfKind[int(kind)];
        wanted.columns.push_back({fieldId, tag});
        key.clear();
        putKey(key, fieldId, tag);
        wanted.keyBytes += key.size();
    }
    if (qsizetype(wanted.columns.size()) > kMostColumns)
        return -1;
    return keptLayout(std::move(wanted));
}

// Gone columns keep their place with fieldId left as LayoutColumn has it by default; numbers
// outside the table give an empty list.
std::vector<RecordDict::LayoutColumn> RecordDict::layoutColumns(qint32 number)
{
    std::vector<LayoutColumn> out;
    if (number < 0 || number >= kMostPackedLayouts)
        return out;
    for (const PackedColumn& column : packedLayoutAt(number).columns) {
        LayoutColumn read;
        if (column.fieldId != kGoneField)
            read.fieldId = column.fieldId;
        read.text = column.tag == TagText;
        read.password = column.tag == TagPassword;
        read.integer = column.tag == TagInt || column.tag == TagInt64;
        out.push_back(read);
    }
    return out;
}

// The layout of number with every column of fieldId marked gone and each of their keys taken off
// keyBytes; -1 when it cannot be kept.
qint32 RecordDict::layoutWithout(qint32 number, qint64 fieldId)
{
    // A field deleted from a million records asks the same question a million times.
    thread_local qint32 lastFrom = -1;
    thread_local qint64 lastField = 0;
    thread_local qint32 lastTo = -1;
    // One answer per thread is remembered, -1 included; kept layouts never change, so the answer
    // stays right.
    if (number == lastFrom && fieldId == lastField)
        return lastTo;
    // A copy: the kept layout stays as it is for the records still using it.
    PackedLayout wanted = packedLayoutAt(number);
    for (PackedColumn& column : wanted.columns) {
        if (column.fieldId == fieldId) {
            QByteArray key;
            putKey(key, fieldId, Tag(column.tag));
            wanted.keyBytes -= key.size();
            column.fieldId = kGoneField;
        }
    }
    // A field not in the layout leaves the columns equal, so keptLayout returns number itself.
    const qint32 to = keptLayout(std::move(wanted));
    lastFrom = number;
    lastField = fieldId;
    lastTo = to;
    return to;
}

// Writes straight into packed_, which must be keyed; the append methods call addKeys before any
// pack method.
void RecordDict::packKey(qint64 fieldId, Kind kind)
{
    putKey(packed_, fieldId, kTagOfKind[int(kind)]);
}

void RecordDict::packText(const char* utf8, int size)
{
    putText(packed_, utf8, size);
}

void RecordDict::packInteger(qint64 value)
{
    putVarint(packed_, zigzag(value));
}

void RecordDict::packTextPair(const char* first, int firstSize, const char* second, int secondSize)
{
    putText(packed_, first, firstSize);
    putText(packed_, second, secondSize);
}

void RecordDict::packRealPair(double first, double second)
{
    putRaw(packed_, first);
    putRaw(packed_, second);
}

void RecordDict::packPassword(const char* utf8, int size, bool shown)
{
    putText(packed_, utf8, size);
    // The flag byte follows the text, where decode and skipPayload read it for TagPassword.
    packed_.append(char(shown ? 1 : 0));
}
