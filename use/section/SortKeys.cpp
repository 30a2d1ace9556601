#include "SortKeys.h"

#include "FieldValueText.h"
#include "LargePages.h"
#include "WorkPools.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace {

bool isTextKey(FieldType type)
{
    return fieldTypeTraits(type).sortedAs == FieldSortKind::Text;
}

bool isNumberKey(FieldType type)
{
    return fieldTypeTraits(type).sortedAs == FieldSortKind::Number;
}

double textToNumber(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong ||
        value.typeId() == QMetaType::Int)
        return value.toDouble();
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok ? number : 0;
}

bool isKeyDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A plain decimal text: a minus or not, digits, a point with digits after it or not, and short
// enough that reading it can neither overflow nor underflow. Every reader of numbers in the
// program reads such a text to the same nearest double; anything else is read the usual way.
std::optional<double> plainNumber(QByteArrayView text)
{
    constexpr qsizetype kLongest = 24;
    if (text.isEmpty() || text.size() > kLongest)
        return std::nullopt;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin;
    if (*at == '-')
        ++at;
    const char* const whole = at;
    while (at < end && isKeyDigit(*at))
        ++at;
    if (at == whole)
        return std::nullopt;
    if (at < end) {
        if (*at != '.')
            return std::nullopt;
        const char* const fraction = ++at;
        while (at < end && isKeyDigit(*at))
            ++at;
        if (at == fraction || at < end)
            return std::nullopt;
    }
    double value = 0;
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

bool isAsciiKeyText(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return quint8(c) < 0x80; });
}

// A record to read and its row in the list.
struct Visit {
    const RecordDict* record;
    quint32 row;
};

// The records of a list in their order in memory, near enough (records a few kilobytes apart may
// come in either order): a list sorted by another field has its records far from their order in
// memory, and reading them in its order waits for memory at each record. What is read from
// them is written in this order too, one value after another.
// `place(at, record, row)` puts each record at its place `at` in that order.
template <typename Place> void placeInMemoryOrder(const RecordList& records, Place place)
{
    const size_t count = size_t(records.size());
    if (count == 0)
        return;
    quintptr low = ~quintptr(0);
    quintptr high = 0;
    for (const RecordPtr& record : records) {
        low = std::min(low, quintptr(record.get()));
        high = std::max(high, quintptr(record.get()));
    }
    // About eight records to a bucket.
    const size_t buckets = std::max<size_t>(1, count / 8);
    int shift = 0;
    while (((high - low) >> shift) >= buckets)
        ++shift;
    std::vector<quint32> starts(((high - low) >> shift) + 2, 0);
    for (const RecordPtr& record : records)
        ++starts[((quintptr(record.get()) - low) >> shift) + 1];
    for (size_t b = 1; b < starts.size(); ++b)
        starts[b] += starts[b - 1];
    for (size_t row = 0; row < count; ++row) {
        const RecordDict* record = records.at(qsizetype(row)).get();
        place(size_t(starts[(quintptr(record) - low) >> shift]++), record, quint32(row));
    }
}

std::vector<Visit> inMemoryOrder(const RecordList& records)
{
    auto visits = LargePages::vector<Visit>(size_t(records.size()));
    placeInMemoryOrder(records, [&visits](size_t at, const RecordDict* record, quint32 row) {
        visits[at] = {record, row};
    });
    return visits;
}

// Reads the records of visits [first, end) in their order, fetching those a few visits ahead
// into the cache.
template <typename RecordAt, typename Read>
void forEachRecordAt(RecordAt recordAt, size_t first, size_t end, Read read)
{
    constexpr size_t kAhead = 8;
    for (size_t i = first; i < end; ++i) {
        if (i + 2 * kAhead < end) {
            const auto* ahead = reinterpret_cast<const char*>(recordAt(i + 2 * kAhead));
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(RecordDict) - 1);
        }
        if (i + kAhead < end)
            recordAt(i + kAhead)->prefetch();
        read(i, *recordAt(i));
    }
}

template <typename Read>
void forEachRecord(const std::vector<Visit>& visits, size_t first, size_t end, Read read)
{
    forEachRecordAt([&visits](size_t i) { return visits[i].record; }, first, end, read);
}

// The visits go once the keys are read: the sort's own room then takes their place, as the
// records fill most of the memory.
void releaseVisits(std::vector<Visit>& visits)
{
    std::vector<Visit>().swap(visits);
}

constexpr size_t kPart = 32768;

size_t partsOf(size_t count)
{
    return (count + kPart - 1) / kPart;
}

// Calls `read(part, first, end)` for the parts of [0, count), kPart long, on several threads at
// once: reading the keys waits for memory, and the parts wait side by side.
template <typename Read> void inParts(size_t count, Read read)
{
    const size_t parts = partsOf(count);
    if (parts == 0)
        return;
    if (parts == 1) {
        read(size_t(0), size_t(0), count);
        return;
    }
    Background::inParallel(qsizetype(parts), [&](qsizetype i) {
        const size_t part = size_t(i);
        read(part, part * kPart, std::min(count, (part + 1) * kPart));
    });
}

// The rows of `values` (each has its `row`) in the order of `less`, a strict total order: the
// parts sorted in place side by side, then merged into the rows through a tree of losers. No
// room for a copy of the values is needed: a sort runs while the records fill most of the
// memory, and at opening the window's memory peaks here. `changes`, when given, take where
// `sameKey` tells a value from the one before it.
template <typename T, typename Less, typename SameKey>
std::vector<quint32> rowsInOrder(std::vector<T>& values, Less less, SameKey sameKey,
                                 SortKeys::KeyChanges* changes)
{
    const size_t count = values.size();
    inParts(count, [&](size_t, size_t first, size_t end) {
        std::sort(values.begin() + qsizetype(first), values.begin() + qsizetype(end), less);
    });
    auto rows = LargePages::vector<quint32>(count);
    if (changes)
        changes->assign(count, true);
    const size_t parts = partsOf(count);
    if (parts <= 1) {
        for (size_t i = 0; i < count; ++i) {
            rows[i] = values[i].row;
            if (changes && i > 0)
                (*changes)[i] = !sameKey(values[i - 1], values[i]);
        }
        return rows;
    }
    std::vector<size_t> next(parts);
    std::vector<size_t> ends(parts);
    for (size_t p = 0; p < parts; ++p) {
        next[p] = p * kPart;
        ends[p] = std::min(count, (p + 1) * kPart);
    }
    // Whether part a's next value comes before part b's; a part merged whole comes last.
    const auto before = [&](size_t a, size_t b) {
        if (next[a] == ends[a])
            return false;
        return next[b] == ends[b] || less(values[next[a]], values[next[b]]);
    };
    // Leaves at [parts, 2 * parts), the loser of each match at its node, the winner at 0.
    std::vector<size_t> tree(parts);
    std::vector<size_t> winners(2 * parts);
    for (size_t p = 0; p < parts; ++p)
        winners[parts + p] = p;
    for (size_t node = parts - 1; node >= 1; --node) {
        const size_t a = winners[2 * node];
        const size_t b = winners[2 * node + 1];
        const bool aFirst = before(a, b);
        winners[node] = aFirst ? a : b;
        tree[node] = aFirst ? b : a;
    }
    tree[0] = winners[1];
    const T* previous = nullptr;
    for (size_t i = 0; i < count; ++i) {
        size_t winner = tree[0];
        const T& value = values[next[winner]++];
        rows[i] = value.row;
        if (changes && previous)
            (*changes)[i] = !sameKey(*previous, value);
        previous = &value;
        for (size_t node = (parts + winner) / 2; node >= 1; node /= 2) {
            if (before(tree[node], winner))
                std::swap(tree[node], winner);
        }
        tree[0] = winner;
    }
    return rows;
}

// The keys of texts (past their first sixteen bytes, see keepTail), one after another in one
// buffer. A key's bytes compare as its case-folded QString does: each UTF-16 code unit is
// written as UTF-8 writes a code point below U+10000, surrogates too, which keeps the order of
// the code units (ASCII stays as it is).
class TextKeys {
public:
    explicit TextKeys(size_t count)
    {
        // Only what follows a key's first sixteen bytes stays, and most keys are shorter.
        bytes_.reserve(qsizetype(count) * 4);
        LargePages::advise(bytes_.constData(), size_t(bytes_.capacity()));
    }

    // Each adds a key and gives where it starts.
    qsizetype addAscii(QByteArrayView text)
    {
        const qsizetype from = bytes_.size();
        bytes_.append(text);
        char* out = bytes_.data() + from;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (out[i] >= 'A' && out[i] <= 'Z')
                out[i] = char(out[i] + ('a' - 'A'));
        return from;
    }
    qsizetype addFolded(const QString& folded)
    {
        const qsizetype from = bytes_.size();
        for (const QChar c : folded) {
            const char16_t u = c.unicode();
            if (u < 0x80) {
                bytes_.append(char(u));
            } else if (u < 0x800) {
                bytes_.append(char(0xc0 | (u >> 6)));
                bytes_.append(char(0x80 | (u & 0x3f)));
            } else {
                bytes_.append(char(0xe0 | (u >> 12)));
                bytes_.append(char(0x80 | ((u >> 6) & 0x3f)));
                bytes_.append(char(0x80 | (u & 0x3f)));
            }
        }
        return from;
    }
    qsizetype addText(QByteArrayView utf8)
    {
        if (isAsciiKeyText(utf8))
            return addAscii(utf8);
        return addFolded(SortKeys::foldedText(QString::fromUtf8(utf8)));
    }
    qsizetype size() const { return bytes_.size(); }
    void squeeze() { bytes_.squeeze(); }
    // Keeps only what follows the first kPrefix bytes of the last key, which starts at `from`:
    // its entry holds those bytes.
    void keepTail(qsizetype from)
    {
        const qsizetype tail = std::max<qsizetype>(0, bytes_.size() - from - kPrefix);
        if (tail > 0)
            std::memmove(bytes_.data() + from, bytes_.constData() + from + kPrefix, size_t(tail));
        bytes_.resize(from + tail);
    }

    QByteArrayView key(qsizetype from, qsizetype size) const
    {
        return {bytes_.constData() + from, size};
    }
    // Eight bytes of a key from `from` on, big-endian, zeros past its end.
    static quint64 eightBytes(QByteArrayView key, qsizetype from)
    {
        quint64 bytes = 0;
        for (qsizetype i = from; i < from + 8; ++i)
            bytes = (bytes << 8) | (i < key.size() ? quint8(key[i]) : 0);
        return bytes;
    }
    static constexpr qsizetype kPrefix = 16;

private:
    QByteArray bytes_;
};

std::vector<quint32> orderOfTexts(const RecordList& records, qint64 fieldId, FieldType type,
                                  const QStringList& items, bool descending,
                                  SortKeys::KeyChanges* changes)
{
    const size_t count = size_t(records.size());
    const FieldStorage storage = fieldTypeTraits(type).storage;
    std::vector<QString> itemKeys;
    for (const QString& item : items)
        itemKeys.push_back(SortKeys::foldedText(item));
    // A key's first sixteen bytes and its length decide most comparisons without its bytes.
    struct Entry {
        quint64 high;
        quint64 low;
        // The record until its key is read, then where the key's bytes past the first sixteen
        // start among its part's keys, then their address: the entries are the records' order
        // in memory too, and no list of visits or starts is needed.
        quintptr ref;
        quint32 row;
        quint32 size;
    };
    auto entries = LargePages::vector<Entry>(count);
    placeInMemoryOrder(records, [&entries](size_t at, const RecordDict* record, quint32 row) {
        entries[at].ref = quintptr(record);
        entries[at].row = row;
    });
    const auto recordAt = [&entries](size_t i) {
        return reinterpret_cast<const RecordDict*>(entries[i].ref);
    };
    std::vector<std::unique_ptr<TextKeys>> keyParts(partsOf(count));
    inParts(count, [&](size_t part, size_t first, size_t end) {
        auto& keys = keyParts[part];
        keys = std::make_unique<TextKeys>(end - first);
        const QList<qint64> fieldIds{fieldId};
        QList<qsizetype> offsets;
        forEachRecordAt(recordAt, first, end, [&](size_t i, const RecordDict& record) {
            record.locateValues(fieldIds, offsets);
            const qsizetype at = offsets.at(0);
            qsizetype from = -1;
            if (storage == FieldStorage::Choice) {
                if (const auto index = record.integerAt(at)) {
                    if (*index >= 0 && *index < items.size())
                        from = keys->addFolded(itemKeys[size_t(*index)]);
                    else
                        from = keys->addAscii({});
                }
            } else if (const auto text = record.utf8TextAt(at, storage == FieldStorage::Password)) {
                from = keys->addText(*text);
            }
            if (from < 0)
                from = keys->addFolded(SortKeys::foldedText(
                    FieldValueText::plainText(type, items, record.valueAt(at, fieldId))));
            const QByteArrayView key = keys->key(from, keys->size() - from);
            entries[i] = {TextKeys::eightBytes(key, 0), TextKeys::eightBytes(key, 8),
                          quintptr(from), entries[i].row, quint32(key.size())};
            keys->keepTail(from);
        });
        // The part's keys have all their bytes now: they stay where they are, in no more room
        // than they take (most keys leave nothing past their first sixteen bytes).
        keys->squeeze();
        for (size_t i = first; i < end; ++i)
            entries[i].ref = quintptr(keys->key(qsizetype(entries[i].ref), 0).data());
    });
    // What follows the first sixteen bytes of two keys longer than that.
    const auto compareTails = [](const Entry& a, const Entry& b) {
        const QByteArrayView ka(reinterpret_cast<const char*>(a.ref), a.size - TextKeys::kPrefix);
        const QByteArrayView kb(reinterpret_cast<const char*>(b.ref), b.size - TextKeys::kPrefix);
        return std::lexicographical_compare_three_way(
            ka.begin(), ka.end(), kb.begin(), kb.end(),
            [](char x, char y) { return quint8(x) <=> quint8(y); });
    };
    const auto sameKey = [&compareTails](const Entry& a, const Entry& b) {
        return a.high == b.high && a.low == b.low && a.size == b.size &&
               (a.size <= TextKeys::kPrefix || compareTails(a, b) == 0);
    };
    // Rows break ties: no two entries are equal, so the unstable sort gives the stable order.
    const auto less = [descending, &compareTails](const Entry& a, const Entry& b) {
        if (a.high != b.high)
            return (a.high < b.high) != descending;
        if (a.low != b.low)
            return (a.low < b.low) != descending;
        // Equal first bytes: a key that ends within them is the start of the other.
        if (a.size != b.size && std::min(a.size, b.size) <= TextKeys::kPrefix)
            return (a.size < b.size) != descending;
        if (a.size > TextKeys::kPrefix && b.size > TextKeys::kPrefix) {
            const auto c = compareTails(a, b);
            if (c != 0)
                return (c < 0) != descending;
        }
        return a.row < b.row;
    };
    return rowsInOrder(entries, less, sameKey, changes);
}

double numberOf(const RecordDict& record, qint64 fieldId, FieldType type, bool plainText,
                const QList<qint64>& fieldIds, QList<qsizetype>& offsets)
{
    if (type == FieldType::CreationTime)
        return record.created;
    if (type == FieldType::ModificationTime)
        return record.modified;
    record.locateValues(fieldIds, offsets);
    const qsizetype at = offsets.at(0);
    if (plainText) {
        if (const auto text = record.utf8TextAt(at, false)) {
            if (const auto number = plainNumber(*text))
                return *number;
        } else if (const auto integer = record.integerAt(at);
                   integer && !fieldTypeTraits(type).isMoment) {
            return double(*integer);
        }
    }
    return SortKeys::numberKey(type, record.valueAt(at, fieldId));
}

// The bits of a number that compare as unsigned integers as the numbers do (no NaN; 0 and -0
// alike; a NaN keeps its bits).
quint64 orderedBits(double number)
{
    quint64 bits = 0;
    const double value = number == 0 ? 0.0 : number;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (quint64(1) << 63);
}

// The number whose bits these are, as `orderedBits` gave them.
double numberOfBits(quint64 bits)
{
    bits = (bits >> 63) != 0 ? bits & ~(quint64(1) << 63) : ~bits;
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// A row and its number's ordered bits.
struct NumberEntry {
    quint64 key;
    quint32 row;
};

// The rows of `entries`, each at its row, by their numbers' bits, least first (greatest with
// `descending`), equal numbers in the order of their rows: a radix sort of the bits, a byte at a
// time (few enough places written to at once for the cache), passing over bytes that all share.
std::vector<quint32> radixOrder(std::vector<NumberEntry>& entries, bool descending,
                                SortKeys::KeyChanges* changes)
{
    constexpr int kBits = 8;
    constexpr size_t kBuckets = size_t(1) << kBits;
    const size_t count = entries.size();
    if (descending)
        for (NumberEntry& entry : entries)
            entry.key = ~entry.key;
    // Records are mostly listed as they were made: keys already in order need no pass.
    const bool inOrder =
        std::is_sorted(entries.begin(), entries.end(),
                       [](const NumberEntry& a, const NumberEntry& b) { return a.key < b.key; });
    std::vector<NumberEntry> spare;
    const auto pass = [&](int byte) {
        const auto digit = [byte](const NumberEntry& e) {
            return size_t(e.key >> (8 * byte)) & (kBuckets - 1);
        };
        std::array<quint32, kBuckets> starts{};
        for (const NumberEntry& entry : entries)
            ++starts[digit(entry)];
        if (std::find(starts.begin(), starts.end(), quint32(count)) != starts.end())
            return; // one digit for all
        if (spare.empty())
            spare = LargePages::vector<NumberEntry>(count);
        quint32 sum = 0;
        for (quint32& n : starts)
            sum += std::exchange(n, sum);
        for (const NumberEntry& entry : entries)
            spare[starts[digit(entry)]++] = entry;
        entries.swap(spare);
    };
    for (int byte = 0; byte < 8 && !inOrder; ++byte)
        pass(byte);
    auto rows = LargePages::vector<quint32>(count);
    for (size_t i = 0; i < count; ++i)
        rows[i] = entries[i].row;
    if (changes) {
        changes->assign(count, true);
        for (size_t i = 1; i < count; ++i)
            (*changes)[i] = entries[i].key != entries[i - 1].key;
    }
    return rows;
}

std::vector<quint32> orderOfNumbers(std::vector<Visit> visits, qint64 fieldId, FieldType type,
                                    bool descending, SortKeys::KeyChanges* changes)
{
    const size_t count = visits.size();
    // A date and time is two texts: read through its value.
    const bool plainText = fieldTypeTraits(type).storage != FieldStorage::TextPair;
    // Each at its row, so that the radix sort keeps the order of rows for equal numbers.
    auto entries = LargePages::vector<NumberEntry>(count);
    std::atomic<bool> unordered = false;
    inParts(count, [&](size_t, size_t first, size_t end) {
        const QList<qint64> fieldIds{fieldId};
        QList<qsizetype> offsets;
        bool nan = false;
        forEachRecord(visits, first, end, [&](size_t i, const RecordDict& record) {
            const double number = numberOf(record, fieldId, type, plainText, fieldIds, offsets);
            nan = nan || std::isnan(number);
            entries[visits[i].row] = {orderedBits(number), visits[i].row};
        });
        if (nan)
            unordered = true;
    });
    releaseVisits(visits);
    if (!unordered)
        return radixOrder(entries, descending, changes);
    if (changes)
        changes->clear();
    // A NaN is neither before nor after anything: the stable sort of the rows decides where it
    // goes.
    std::vector<double> numbers(count);
    for (size_t row = 0; row < count; ++row)
        numbers[row] = numberOfBits(entries[row].key);
    auto rows = LargePages::vector<quint32>(count);
    for (quint32 row = 0; row < count; ++row)
        rows[row] = row;
    std::stable_sort(rows.begin(), rows.end(), [&](quint32 a, quint32 b) {
        return descending ? numbers[b] < numbers[a] : numbers[a] < numbers[b];
    });
    return rows;
}

// Puts `records` in the order of `rows` (the rows of `records` in their new order). Each row is
// written once, by one thread: the parts wait for memory side by side. `readInOrder`: a shared
// list is read in its own order rather than written in the new one.
void inRowOrder(RecordList& records, const std::vector<quint32>& rows, bool readInOrder)
{
    const size_t count = rows.size();
    auto sorted = LargePages::list<RecordList>(records.size());
    RecordPtr* out = sorted.data();
    if (records.isDetached()) {
        // A list of its own gives its records up: no count of a record's owners changes.
        RecordPtr* in = records.data();
        inParts(count, [&](size_t, size_t first, size_t end) {
            for (size_t i = first; i < end; ++i)
                out[i] = std::move(in[rows[i]]);
        });
    } else if (!readInOrder) {
        const RecordPtr* in = records.constData();
        inParts(count, [&](size_t, size_t first, size_t end) {
            for (size_t i = first; i < end; ++i)
                out[i] = in[rows[i]];
        });
    } else {
        // Each record gains an owner in the order of the list: a list kept elsewhere (the
        // store's, a group's) is in the order of IDs, which is the records' order in memory
        // near enough, so each thread's records share their counts of owners with few others'.
        // Nothing more is asked for than the places, as the sort's memory peaks here too.
        auto places = LargePages::vector<quint32>(count);
        for (size_t i = 0; i < count; ++i)
            places[rows[i]] = quint32(i);
        const RecordPtr* in = records.constData();
        inParts(count, [&](size_t, size_t first, size_t end) {
            for (size_t row = first; row < end; ++row)
                out[places[row]] = in[row];
        });
    }
    records = std::move(sorted);
}

} // namespace

namespace SortKeys {

void sort(RecordList& records, qint64 fieldId, FieldType type, const QStringList& items,
          bool descending, KeyChanges* changes)
{
    if (changes)
        changes->clear();
    const bool number = isNumberKey(type);
    if (!number && !isTextKey(type))
        return;
    const std::vector<quint32> rows =
        number ? orderOfNumbers(inMemoryOrder(records), fieldId, type, descending, changes)
               : orderOfTexts(records, fieldId, type, items, descending, changes);
    // A list already in order (sorted by when the records were made, say) stays as it is.
    quint32 row = 0;
    if (std::all_of(rows.begin(), rows.end(), [&row](quint32 r) { return r == row++; }))
        return;
    inRowOrder(records, rows, true);
}

void reverseOrder(RecordList& records, KeyChanges& changes)
{
    const size_t count = size_t(records.size());
    Q_ASSERT(changes.size() == count);
    auto rows = LargePages::vector<quint32>(count);
    KeyChanges reversed(count);
    size_t at = 0;
    for (size_t end = count; end > 0;) {
        size_t start = end - 1;
        while (start > 0 && !changes[start])
            --start;
        reversed[at] = true;
        for (size_t row = start; row < end; ++row)
            rows[at++] = quint32(row);
        end = start;
    }
    changes.swap(reversed);
    // A sorted list is not in the records' order in memory: read in its order, it would gain
    // nothing over the rows' order, which needs no places.
    inRowOrder(records, rows, false);
}

double numberKey(FieldType fieldType, const QVariant& value)
{
    const FieldTypeTraits& traits = fieldTypeTraits(fieldType);
    if (!traits.isMoment)
        return textToNumber(value);
    if (traits.storage != FieldStorage::TextPair)
        return FieldValueText::secondsFromText(value.toString()).value_or(0);
    const QVariantList pair = value.toList();
    const qint64 date = qint64(textToNumber(pair.value(0)));
    const qint64 time = qint64(textToNumber(pair.value(1)));
    return double(date / FieldValueText::kSecondsPerDay * FieldValueText::kSecondsPerDay +
                  time % FieldValueText::kSecondsPerDay);
}

QString foldedText(QString text)
{
    bool upper = false;
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() >= 0x80)
            return std::move(text).toCaseFolded();
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (upper)
        for (QChar& c : text)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

} // namespace SortKeys
