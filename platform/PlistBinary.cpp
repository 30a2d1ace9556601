// The binary property-list format ("bplist00"): a header, the objects, a table of their
// offsets and a 32-byte trailer. Objects refer to one another by index, so one object may be
// reached many times (or, in a damaged document, from itself).
#include "Plist.h"
#include "PlistFormats.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace PlistFormats {

namespace {

// The smallest document read() accepts is 42 bytes: the 8-byte header, the 32-byte trailer, one
// marker byte and one offset-table byte.
constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

// The high nibble picks the object type and the low nibble holds a size code or count; kFalse,
// kTrue and kDate are matched as whole bytes, and for kReal a low nibble of 2 or 3 means 4 or 8
// payload bytes.
enum Marker : quint8 {
    kFalse = 0x08,
    kTrue = 0x09,
    kInteger = 0x10,
    kReal = 0x20,
    kDate = 0x33,
    kData = 0x40,
    kAsciiString = 0x50,
    kUtf16String = 0x60,
    kUid = 0x80,
    kArray = 0xA0,
    kDict = 0xD0,
};

// Values up to 2^63-1 become qint64, and larger ones stay quint64, as Plist.h describes memory;
// for example 2^63 comes back as a quint64.
QVariant integerVariant(quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value);
    return value;
}

// Keeps a raw pointer into the caller's QByteArray, so the array must outlive the reader;
// readBinary keeps both within one call.
class BinaryReader {
public:
    explicit BinaryReader(const QByteArray& data)
        : bytes_(reinterpret_cast<const quint8*>(data.constData())), size_(quint64(data.size()))
    {
    }

    std::optional<QVariant> read()
    {
        if (size_ < quint64(kHeaderSize + kTrailerSize + 2) ||
            std::memcmp(bytes_, "bplist00", kHeaderSize) != 0)
            return std::nullopt;
        // The trailer is big-endian: byte 6 holds the offset width, byte 7 the reference width,
        // bytes 8–15 the object count, 16–23 the top object's index and 24–31 the offset table's
        // start.
        const quint64 trailer = size_ - kTrailerSize;
        offsetSize_ = bytes_[trailer + 6];
        refSize_ = bytes_[trailer + 7];
        objectCount_ = unsignedAt(trailer + 8, 8);
        const quint64 top = unsignedAt(trailer + 16, 8);
        tableStart_ = unsignedAt(trailer + 24, 8);
        // Widths of 1 to 8 bytes keep unsignedAt within a quint64.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            return std::nullopt;
        // Dividing instead of multiplying avoids overflow. For example, with the trailer at 100,
        // tableStart_ 90 and offsetSize_ 2, at most 5 objects fit, so every table entry decode
        // reads lies before the trailer.
        if (tableStart_ < quint64(kHeaderSize) || tableStart_ >= trailer || objectCount_ == 0 ||
            objectCount_ > (trailer - tableStart_) / offsetSize_ || top >= objectCount_)
            return std::nullopt;
        // With end_ at the table, fits() keeps every object's payload out of the offset table and
        // trailer.
        end_ = tableStart_; // objects lie between the header and the offset table
        const Decoded* root = decode(top, 1);
        if (!root)
            return std::nullopt;
        return root->value;
    }

private:
    // One cache entry per object index; values and height feed the parent's limits, and done stays
    // false while the object is being decoded, which is how a cycle is detected.
    struct Decoded {
        QVariant value;
        qint64 values = 0; // with every shared reference followed
        int height = 0;
        bool done = false;
    };

    // Big-endian and unchecked; callers bound the position first. Bytes 01 02 read with width 2
    // give 258.
    quint64 unsignedAt(quint64 position, int width) const
    {
        quint64 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | bytes_[position + quint64(i)];
        return value;
    }

    // Bounds-checked reads within the objects' area (the offset table and trailer are read
    // directly, after the trailer's own checks).
    bool fits(quint64 position, quint64 length) const
    {
        // Written as a subtraction so that position + length cannot wrap around.
        return position <= end_ && length <= end_ - position;
    }
    bool readUnsigned(quint64 position, int width, quint64& value) const
    {
        if (!fits(position, quint64(width)))
            return false;
        value = unsignedAt(position, width);
        return true;
    }

    // The count in a marker's low nibble, or in the integer object after it when that is 0xF.
    bool readCount(quint64& position, quint8 marker, quint64& count) const
    {
        // For example, marker 0x5F followed by 0x10 0x14 gives a length of 20. position then moves
        // past that integer, so the payload is read from the right place.
        count = marker & 0x0F;
        if (count != 0x0F)
            return true;
        if (!fits(position, 1))
            return false;
        const quint8 intMarker = bytes_[position];
        if ((intMarker & 0xF0) != kInteger || (intMarker & 0x0F) > 3)
            return false;
        const int width = 1 << (intMarker & 0x0F);
        if (!readUnsigned(position + 1, width, count))
            return false;
        position += 1 + quint64(width);
        return true;
    }

    const Decoded* decode(quint64 index, int depth)
    {
        // Every visit counts, shared or not: a valid document visits no more references than
        // it has values, and this bounds the work a damaged one can ask for.
        if (++visits_ > Plist::kMaxValues || depth > Plist::kMaxDepth || index >= objectCount_)
            return nullptr;
        // A failure leaves its entry not done, but every failure also reaches read(), which then
        // returns nullopt.
        auto [it, fresh] = decoded_.try_emplace(index);
        Decoded& entry = it->second;
        if (!fresh)
            return entry.done ? &entry : nullptr; // not done yet: the object contains itself
        // In the table: the trailer's checks keep every index's entry before the trailer.
        const quint64 offset = unsignedAt(tableStart_ + index * quint64(offsetSize_), offsetSize_);
        // The offset must point past the header and inside the objects' area; the table itself is
        // not trusted.
        if (offset < quint64(kHeaderSize) || !fits(offset, 1))
            return nullptr;
        if (!decodeObject(offset, depth, entry))
            return nullptr;
        entry.done = true;
        return &entry;
    }

    bool decodeObject(quint64 offset, int depth, Decoded& entry)
    {
        const quint8 marker = bytes_[offset];
        quint64 position = offset + 1;
        // Each object counts as one value of height 1, and decodeContainer adds its children to
        // both.
        entry.values = 1;
        entry.height = 1;
        switch (marker & 0xF0) {
        // Only false and true are accepted here; null (0x00) and fill (0x0F) are refused.
        case 0x00:
            if (marker != kFalse && marker != kTrue)
                return false; // null and fill have no value in memory
            entry.value = marker == kTrue;
            return true;
        case kInteger:
            return decodeInteger(position, marker & 0x0F, entry.value);
        case kReal: {
            quint64 bits = 0;
            // A 4-byte float is widened to double; bits 0x3F800000 give 1.0.
            if ((marker & 0x0F) == 2 && readUnsigned(position, 4, bits)) {
                const auto narrow = quint32(bits);
                float f = 0;
                std::memcpy(&f, &narrow, sizeof f);
                entry.value = double(f);
                return true;
            }
            if ((marker & 0x0F) == 3 && readUnsigned(position, 8, bits)) {
                double d = 0;
                std::memcpy(&d, &bits, sizeof d);
                entry.value = d;
                return true;
            }
            return false;
        }
        case 0x30: {
            quint64 bits = 0;
            // Only the 8-byte date marker is read. A date that dateFromReferenceSeconds rejects
            // fails the whole document and is not dropped.
            if (marker != kDate || !readUnsigned(position, 8, bits))
                return false;
            double seconds = 0;
            std::memcpy(&seconds, &bits, sizeof seconds);
            const QDateTime date = Plist::dateFromReferenceSeconds(seconds);
            if (!date.isValid())
                return false;
            entry.value = date;
            return true;
        }
        case kData: {
            quint64 length = 0;
            if (!readCount(position, marker, length) || !fits(position, length))
                return false;
            entry.value =
                QByteArray(reinterpret_cast<const char*>(bytes_ + position), qsizetype(length));
            return true;
        }
        // Latin-1 maps each byte to one character, and because the length comes from the document,
        // an embedded zero byte survives.
        case kAsciiString: {
            quint64 length = 0;
            if (!readCount(position, marker, length) || !fits(position, length))
                return false;
            entry.value = QString::fromLatin1(reinterpret_cast<const char*>(bytes_ + position),
                                              qsizetype(length));
            return true;
        }
        case kUtf16String: {
            quint64 units = 0;
            // Counts are in 2-byte units, and comparing against half the remaining bytes avoids
            // computing 2 * units, which could overflow.
            if (!readCount(position, marker, units) || units > (end_ - position) / 2)
                return false;
            QString text(qsizetype(units), Qt::Uninitialized);
            QChar* out = text.data();
            for (quint64 i = 0; i < units; ++i)
                out[i] = QChar(char16_t(unsignedAt(position + 2 * i, 2)));
            entry.value = text;
            return true;
        }
        case kUid: {
            // A UID's low nibble plus one gives its byte width. Widths over 8 are refused, and in
            // memory the value is a plain integer that cannot be told from an integer object.
            const int width = (marker & 0x0F) + 1;
            quint64 value = 0;
            if (width > 8 || !readUnsigned(position, width, value))
                return false;
            entry.value = integerVariant(value);
            return true;
        }
        case kArray:
        case kDict:
            return decodeContainer(position, marker, depth, entry);
        default:
            return false;
        }
    }

    // Size code n means 2^n bytes. Widths of 1, 2 and 4 bytes are unsigned, so their qint64 is
    // never negative.
    bool decodeInteger(quint64 position, int sizeCode, QVariant& value) const
    {
        quint64 bits = 0;
        switch (sizeCode) {
        case 0:
        case 1:
        case 2:
            if (!readUnsigned(position, 1 << sizeCode, bits))
                return false;
            value = qint64(bits);
            return true;
        case 3: // eight-byte integers are signed
            if (!readUnsigned(position, 8, bits))
                return false;
            // Eight bytes are two's complement: FF repeated eight times reads as -1.
            value = qint64(bits);
            return true;
        case 4: { // sixteen bytes: taken when the value fits in 64 bits
            quint64 high = 0;
            if (!readUnsigned(position, 8, high) || !readUnsigned(position + 8, 8, bits))
                return false;
            // A zero high half means an unsigned 64-bit value, so high 0 with low 2^63 gives a
            // quint64.
            if (high == 0) {
                value = integerVariant(bits);
                return true;
            }
            // An all-ones high half with the low half's top bit set is a negative value that fits
            // in qint64; any other sixteen-byte value is out of range and refused.
            if (high == ~quint64(0) && (bits >> 63) != 0) {
                value = qint64(bits);
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

    // An array holds count references; a dictionary holds 2 * count, all keys first and then all
    // values.
    bool decodeContainer(quint64 position, quint8 marker, int depth, Decoded& entry)
    {
        const bool isDict = (marker & 0xF0) == kDict;
        quint64 count = 0;
        if (!readCount(position, marker, count))
            return false;
        const quint64 refs = isDict ? 2 : 1;
        // The references must fit before end_; for example, with 10 bytes left, refSize_ 2 and a
        // dictionary, at most 2 pairs fit.
        if (count > (end_ - std::min(position, end_)) / refSize_ / refs)
            return false;
        // A cached child may first have been decoded at a shallower depth, so its height is
        // checked again here. For example, a child of height 10 reached from depth 505 gives 515,
        // which is over kMaxDepth.
        auto child = [&](quint64 slot) -> const Decoded* {
            const Decoded* c = decode(unsignedAt(position + slot * refSize_, refSize_), depth + 1);
            if (!c || depth + c->height > Plist::kMaxDepth)
                return nullptr;
            entry.values += c->values;
            entry.height = std::max(entry.height, c->height + 1);
            // Shared children are added every time they are reached, so a small document that
            // repeats one large array many times is refused once its expansion passes kMaxValues.
            return entry.values > Plist::kMaxValues ? nullptr : c;
        };
        if (!isDict) {
            QVariantList list;
            // Reserving is bounded, since count was checked against the bytes that remain.
            list.reserve(qsizetype(count));
            for (quint64 i = 0; i < count; ++i) {
                const Decoded* item = child(i);
                if (!item)
                    return false;
                list.append(item->value);
            }
            entry.value = list;
            return true;
        }
        QVariantMap map;
        for (quint64 i = 0; i < count; ++i) {
            const Decoded* key = child(i);
            // Keys must decode to strings. A duplicate key replaces the earlier pair in the map.
            if (!key || key->value.typeId() != QMetaType::QString)
                return false;
            const Decoded* value = child(count + i);
            if (!value)
                return false;
            map.insert(key->value.toString(), value->value);
        }
        entry.value = map;
        return true;
    }

    const quint8* bytes_;
    quint64 size_;
    // End of the objects' area; set to tableStart_ by read().
    quint64 end_ = 0;
    int offsetSize_ = 0;
    int refSize_ = 0;
    quint64 objectCount_ = 0;
    quint64 tableStart_ = 0;
    // Counts every decode() call, including cache hits and failed attempts.
    qint64 visits_ = 0;
    // Each object once: a shared object is read once and its value shared in memory.
    std::unordered_map<quint64, Decoded> decoded_;
};

// Bytes enough for `value` among 1, 2, 4 and 8.
int widthFor(quint64 value)
{
    // For example, 300 needs 2 bytes and 70000 needs 4.
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFF)
        return 4;
    return 8;
}

// Writes the low `width` bytes big-endian; 258 with width 2 gives 01 02.
void appendUnsigned(QByteArray& out, quint64 value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.append(char(quint8(value >> shift)));
}

// Objects are numbered depth-first in pre-order: a container takes its slot before its children,
// so the root is index 0, which matches the trailer's top of 0. Equal scalars share one object.
class BinaryWriter {
public:
    QByteArray write(const QVariant& root)
    {
        if (add(root, 1) < 0)
            return {};
        const quint64 count = objects_.size();
        // The reference width comes from the largest index; 300 objects have a largest index of
        // 299 and so need 2 bytes. References can only be written once the final count is known.
        const int refSize = widthFor(count - 1);
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        offsets.reserve(count);
        for (const Object& object : objects_) {
            offsets.push_back(quint64(out.size()));
            out.append(object.head);
            for (qint64 ref : object.refs)
                appendUnsigned(out, quint64(ref), refSize);
        }
        const quint64 tableStart = quint64(out.size());
        // Offsets grow, so the last one is the largest.
        const int offsetSize = widthFor(offsets.back());
        for (quint64 offset : offsets)
            appendUnsigned(out, offset, offsetSize);
        // The trailer follows the layout that BinaryReader::read expects.
        out.append(6, '\0'); // unused, sort version
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendUnsigned(out, count, 8);
        appendUnsigned(out, 0, 8); // the top object is the first
        appendUnsigned(out, tableStart, 8);
        return out;
    }

private:
    struct Object {
        QByteArray head; // marker, count and, for scalars, the payload
        std::vector<qint64> refs;
    };

    // For example, a count of 20 becomes 0x?F followed by the integer object 0x10 0x14, which is
    // the form readCount reads.
    static void appendMarker(QByteArray& out, quint8 marker, quint64 count)
    {
        if (count < 0x0F) {
            out.append(char(marker | count));
            return;
        }
        out.append(char(marker | 0x0F));
        appendInteger(out, count);
    }

    static void appendInteger(QByteArray& out, quint64 value)
    {
        const int width = widthFor(value);
        // Widths 1, 2 and 4 map to size codes 0, 1 and 2, and width 8 needs code 3; 300 is written
        // as 0x11 01 2C.
        out.append(char(kInteger | (width == 8 ? 3 : width / 2)));
        appendUnsigned(out, value, width);
    }

    // Readers take 1-, 2- and 4-byte integers as unsigned, so negative values always use 8 bytes:
    // -1 becomes 0x13 followed by eight FF bytes.
    static void appendSignedInteger(QByteArray& out, qint64 value)
    {
        if (value >= 0) {
            appendInteger(out, quint64(value));
            return;
        }
        out.append(char(kInteger | 3));
        appendUnsigned(out, quint64(value), 8);
    }

    // Called with kReal | 3 and with kDate, and both take 8 big-endian bytes.
    static void appendDouble(QByteArray& out, quint8 marker, double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        out.append(char(marker));
        appendUnsigned(out, bits, 8);
    }

    // The scalar's encoding; false when a property list cannot carry the value.
    static bool encodeScalar(const QVariant& value, QByteArray& out)
    {
        switch (value.typeId()) {
        case QMetaType::QString: {
            const QString text = value.toString();
            // All code units below 0x80 give one byte each. Otherwise the text is written as
            // big-endian UTF-16 units, and the count is QString's size in UTF-16 units.
            const bool ascii =
                std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
            appendMarker(out, ascii ? kAsciiString : kUtf16String, quint64(text.size()));
            for (QChar c : text) {
                if (ascii)
                    out.append(char(c.unicode()));
                else
                    appendUnsigned(out, c.unicode(), 2);
            }
            return true;
        }
        case QMetaType::Bool:
            out.append(char(value.toBool() ? kTrue : kFalse));
            return true;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            appendSignedInteger(out, value.toLongLong());
            return true;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const quint64 u = value.toULongLong();
            // Values above qint64's range take sixteen bytes with a zero high half, which
            // BinaryReader's case 4 reads back as quint64.
            if (u <= quint64(std::numeric_limits<qint64>::max())) {
                appendInteger(out, u);
            } else { // sixteen bytes, so that readers take it as unsigned
                out.append(char(kInteger | 4));
                appendUnsigned(out, 0, 8);
                appendUnsigned(out, u, 8);
            }
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            // Float is widened, and every real is written in 8 bytes.
            appendDouble(out, kReal | 3, value.toDouble());
            return true;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            appendMarker(out, kData, quint64(bytes.size()));
            out.append(bytes);
            return true;
        }
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            // An invalid date, or any type handled by the default case, makes the whole write
            // return an empty array.
            if (!date.isValid())
                return false;
            appendDouble(out, kDate, Plist::referenceSecondsFromDate(date));
            return true;
        }
        default:
            return false;
        }
    }

    // The index of the value's object; -1 when it cannot be written.
    qint64 add(const QVariant& value, int depth)
    {
        if (depth > Plist::kMaxDepth)
            return -1;
        const int type = value.typeId();
        // A QStringList is turned into a list of string values.
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            const QVariantList list = value.toList();
            // The slot is taken before the children so that the container's index comes before
            // theirs.
            const qint64 index = reserve(kArray, quint64(list.size()));
            std::vector<qint64> refs;
            refs.reserve(size_t(list.size()));
            for (const QVariant& item : list) {
                refs.push_back(add(item, depth + 1));
                if (refs.back() < 0)
                    return -1;
            }
            // Assigned through the index rather than a reference held across the loop, because the
            // children's push_back calls can reallocate objects_.
            objects_[size_t(index)].refs = std::move(refs);
            return index;
        }
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            const qint64 index = reserve(kDict, quint64(map.size()));
            // Keys fill the first half and values the second, in the map's key order, which
            // matches decodeContainer's key slot i and value slot count + i.
            std::vector<qint64> refs(size_t(map.size()) * 2);
            size_t i = 0;
            for (auto it = map.begin(); it != map.end(); ++it, ++i) {
                refs[i] = add(it.key(), depth + 1);
                refs[i + size_t(map.size())] = add(it.value(), depth + 1);
                if (refs[i] < 0 || refs[i + size_t(map.size())] < 0)
                    return -1;
            }
            objects_[size_t(index)].refs = std::move(refs);
            return index;
        }
        QByteArray encoded;
        if (!encodeScalar(value, encoded))
            return -1;
        // Equal scalars (dictionary keys above all) are written once.
        const auto found = scalars_.constFind(encoded);
        if (found != scalars_.constEnd())
            return *found;
        const auto index = qint64(objects_.size());
        scalars_.insert(encoded, index);
        objects_.push_back({encoded, {}});
        return index;
    }

    qint64 reserve(quint8 marker, quint64 count)
    {
        Object object;
        appendMarker(object.head, marker, count);
        objects_.push_back(std::move(object));
        return qint64(objects_.size()) - 1;
    }

    std::vector<Object> objects_;
    // Keyed by encoded bytes, so two scalars that encode alike map to one index.
    QHash<QByteArray, qint64> scalars_;
};

} // namespace

std::optional<QVariant> readBinary(const QByteArray& data)
{
    return BinaryReader(data).read();
}

QByteArray writeBinary(const QVariant& value)
{
    return BinaryWriter().write(value);
}

} // namespace PlistFormats
