#include "SearchedTexts.h"

#include "FieldValueText.h"
#include "LargePages.h"
#include "WorkPools.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char kFieldSeparator = '\0';
// Records read by one thread at a time.
constexpr qsizetype kScanChunk = 8192;

bool isAscii(QByteArrayView utf8)
{
    return std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; });
}

char lowerAscii(char c)
{
    return uchar(c - 'A') < 26 ? char(c | 0x20) : c;
}

// Where `haystack` holds `needle` (not empty) from `from` on, or npos: the first byte is looked
// for with the library's vectorised scan, the rest compared where it stands.
size_t findShort(std::string_view haystack, std::string_view needle, size_t from)
{
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    const char first = needle.front();
    const char* const begin = haystack.data();
    const char* const last = begin + (haystack.size() - needle.size());
    for (const char* at = begin + from; at <= last; ++at) {
        at = static_cast<const char*>(std::memchr(at, first, size_t(last - at) + 1));
        if (!at)
            break;
        if (std::memcmp(at + 1, needle.data() + 1, needle.size() - 1) == 0)
            return size_t(at - begin);
    }
    return std::string_view::npos;
}

enum class InPlace { Found, Missing, NotAscii };

// Looks for `needle` (lower-cased ASCII, not empty) in a text's UTF-8 bytes, ASCII case ignored.
// A match whose bytes and all bytes before it are ASCII reads the same once the text is decoded
// and lower-cased, whatever follows; past the first other byte the text is not read in place.
InPlace findInAscii(QByteArrayView text, std::string_view needle)
{
    const char* const p = text.data();
    const auto n = size_t(text.size());
    const size_t m = needle.size();
    const char first = needle.front();
    // An upper-case letter differs from its lower case in this bit only.
    const char fold = first >= 'a' && first <= 'z' ? char(0x20) : char(0);
    const auto matchesAt = [&](size_t at) {
        if (at + m > n)
            return false;
        for (size_t j = 1; j < m; ++j)
            if (lowerAscii(p[at + j]) != needle[j])
                return false;
        return true;
    };
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i firstBytes = _mm_set1_epi8(first);
    const __m128i foldBits = _mm_set1_epi8(fold);
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto high = unsigned(_mm_movemask_epi8(bytes));
        auto starts =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, foldBits), firstBytes)));
        if (high)
            starts &= (1u << std::countr_zero(high)) - 1;
        for (; starts; starts &= starts - 1)
            if (matchesAt(i + size_t(std::countr_zero(starts))))
                return InPlace::Found;
        if (high)
            return InPlace::NotAscii;
    }
#endif
    for (; i < n; ++i) {
        if (uchar(p[i]) >= 0x80)
            return InPlace::NotAscii;
        if (char(p[i] | fold) == first && matchesAt(i))
            return InPlace::Found;
    }
    return InPlace::Missing;
}

// Whether the field's text at `offset` is read where the record keeps it.
bool readInPlace(const SearchedTexts::Field& field, const RecordDict& record, qsizetype offset)
{
    if (field.type == FieldType::Choose)
        return record.integerAt(offset).has_value();
    const auto utf8 = record.utf8TextAt(offset, field.type == FieldType::Password);
    return utf8 && isAscii(*utf8);
}

// Appends the field's text at `offset`, lower-cased, in UTF-8. Lower-casing works character by
// character, so each field may be lower-cased alone.
void appendLowered(std::string& out, const SearchedTexts::Field& field, const RecordDict& record,
                   qsizetype offset)
{
    const auto appendText = [&out](const QByteArray& utf8) {
        out.append(utf8.constData(), size_t(utf8.size()));
    };
    const auto utf8 = field.type == FieldType::Choose
                          ? std::nullopt
                          : record.utf8TextAt(offset, field.type == FieldType::Password);
    if (utf8 && isAscii(*utf8)) {
        for (char c : *utf8)
            out.push_back(lowerAscii(c));
    } else if (utf8) {
        appendText(QString::fromUtf8(*utf8).toLower().toUtf8());
    } else if (const auto index =
                   field.type == FieldType::Choose ? record.integerAt(offset) : std::nullopt) {
        if (*index >= 0 && *index < field.loweredItems.size())
            appendText(field.loweredItems.at(*index));
    } else {
        appendText(
            FieldValueText::plainText(field.type, field.items, record.valueAt(offset, field.id))
                .toLower()
                .toUtf8());
    }
}

// The texts of the record's fields not read in place, each followed by a field separator.
std::string keptText(const SearchedTexts::Plan& plan, const RecordDict& record,
                     const QList<qsizetype>& offsets, bool* any)
{
    std::string out;
    *any = false;
    for (qsizetype i = 0; i < plan.fields.size(); ++i) {
        const qsizetype offset = offsets.value(i, -1);
        if (offset < 0 || readInPlace(plan.fields.at(i), record, offset))
            continue;
        *any = true;
        appendLowered(out, plan.fields.at(i), record, offset);
        out.push_back(kFieldSeparator);
    }
    return out;
}

// What one search looks for, made once for every record.
struct Needle {
    QString utf16;
    std::string utf8;
    bool ascii = false;
    // A search text with a NUL may match across a field's end, and one with a surrogate that is
    // not half of a pair has no UTF-8 form: both are looked for in each record's whole text.
    bool whole = false;
    // Per field of the plan: whether each item of a choice holds the search text.
    std::vector<std::vector<char>> itemHolds;
    // The plan's field of each small field ID, -1 for a field not searched.
    std::vector<int> fieldOfId;
};

// Field IDs are small numbers: one looked up in a table, not among the plan's IDs.
constexpr qint64 kTabledIds = 4096;

Needle needleFor(const SearchedTexts::Plan& plan, const QString& text)
{
    Needle needle;
    needle.utf16 = text;
    const QByteArray utf8 = text.toUtf8();
    needle.utf8.assign(utf8.constData(), size_t(utf8.size()));
    needle.ascii = isAscii(utf8);
    needle.whole = !text.isValidUtf16() || needle.utf8.find(kFieldSeparator) != std::string::npos;
    if (needle.whole)
        return needle;
    for (qsizetype i = 0; i < plan.ids.size(); ++i) {
        const qint64 id = plan.ids.at(i);
        if (id < 0 || id >= kTabledIds)
            continue;
        if (qint64(needle.fieldOfId.size()) <= id)
            needle.fieldOfId.resize(size_t(id + 1), -1);
        if (needle.fieldOfId[size_t(id)] < 0)
            needle.fieldOfId[size_t(id)] = int(i);
    }
    needle.itemHolds.resize(size_t(plan.fields.size()));
    for (qsizetype i = 0; i < plan.fields.size(); ++i)
        for (const QByteArray& item : plan.fields.at(i).loweredItems)
            needle.itemHolds[size_t(i)].push_back(
                findShort(std::string_view(item.constData(), size_t(item.size())), needle.utf8,
                          0) != std::string_view::npos);
    return needle;
}

// One thread's part of a search.
struct Part {
    bool whole = false; // every record of the part was found
    std::vector<qsizetype> hits;
    std::vector<std::pair<qint64, std::string>> made; // texts not read in place, made here
};

class Matcher {
public:
    Matcher(const SearchedTexts::Plan& plan, const Needle& needle,
            const QHash<qint64, std::string>& kept)
        : plan_(plan), needle_(needle), kept_(kept)
    {
    }

    bool holds(const RecordDict& record, Part& part)
    {
        if (needle_.whole)
            return holdsWhole(record);
        if (passesOver(record))
            return false;
        // Each field's first value counts, as where the record is read by field.
        seen_.assign(size_t(plan_.fields.size()), 0);
        bool elsewhere = false;
        qsizetype pos = 0;
        qint64 id = 0;
        for (qsizetype offset; (offset = record.nextValueAt(pos, id)) >= 0;) {
            const qsizetype i = fieldOf(id);
            if (i < 0 || seen_[size_t(i)])
                continue;
            seen_[size_t(i)] = 1;
            const SearchedTexts::Field& field = plan_.fields.at(i);
            if (field.type == FieldType::Choose) {
                if (const auto index = record.integerAt(offset)) {
                    const std::vector<char>& items = needle_.itemHolds[size_t(i)];
                    if (*index >= 0 && *index < qint64(items.size()) && items[size_t(*index)])
                        return true;
                } else {
                    elsewhere = true;
                }
                continue;
            }
            const auto utf8 = record.utf8TextAt(offset, field.type == FieldType::Password);
            if (!utf8) {
                elsewhere = true;
            } else if (!needle_.ascii) {
                // A text of ASCII lower-cases to ASCII: it cannot hold this search text.
                elsewhere = elsewhere || !isAscii(*utf8);
            } else {
                switch (findInAscii(*utf8, needle_.utf8)) {
                case InPlace::Found:
                    return true;
                case InPlace::NotAscii:
                    elsewhere = true;
                    break;
                case InPlace::Missing:
                    break;
                }
            }
        }
        if (!elsewhere)
            return false;
        if (const auto it = kept_.constFind(record.recId); it != kept_.cend())
            return findShort(*it, needle_.utf8, 0) != std::string_view::npos;
        bool any = false;
        record.locateValues(plan_.ids, offsets_);
        std::string text = keptText(plan_, record, offsets_, &any);
        const bool found = findShort(text, needle_.utf8, 0) != std::string_view::npos;
        part.made.emplace_back(record.recId, std::move(text));
        return found;
    }

private:
    // Whether the record cannot hold the search text, seen from all its bytes at once: when each
    // searched value of its layout is a text or a choice none of whose items holds the search
    // text, a record whose bytes are all ASCII and nowhere hold the search text holds it in no
    // field. Most records are passed over so, without being read value by value.
    bool passesOver(const RecordDict& record)
    {
        const qint32 layout = record.packedLayout();
        if (layout < 0)
            return false;
        if (qsizetype(quickLayouts_.size()) <= layout)
            quickLayouts_.resize(size_t(layout) + 1, kUnknown);
        char& quick = quickLayouts_[size_t(layout)];
        if (quick == kUnknown)
            quick = layoutIsQuick(layout) ? kQuick : kSlow;
        if (quick != kQuick)
            return false;
        const QByteArrayView bytes = record.packedBytes();
        if (!needle_.ascii)
            return isAscii(bytes); // an ASCII text lower-cases to ASCII
        return findInAscii(bytes, needle_.utf8) == InPlace::Missing;
    }

    bool layoutIsQuick(qint32 layout) const
    {
        for (const RecordDict::LayoutColumn& column : RecordDict::layoutColumns(layout)) {
            const qsizetype i = column.fieldId ? fieldOf(*column.fieldId) : -1;
            if (i < 0)
                continue;
            const SearchedTexts::Field& field = plan_.fields.at(i);
            if (field.type == FieldType::Choose) {
                const std::vector<char>& items = needle_.itemHolds[size_t(i)];
                if (!column.integer || std::find(items.cbegin(), items.cend(), 1) != items.cend())
                    return false;
            } else if (!column.text && !(column.password && field.type == FieldType::Password)) {
                return false;
            }
        }
        return true;
    }

    qsizetype fieldOf(qint64 id) const
    {
        if (id >= 0 && id < kTabledIds)
            return id < qint64(needle_.fieldOfId.size()) ? needle_.fieldOfId[size_t(id)] : -1;
        return plan_.ids.indexOf(id);
    }

    bool holdsWhole(const RecordDict& record)
    {
        const std::string text = SearchedTexts::joinedText(plan_, record, offsets_);
        if (!needle_.utf16.isValidUtf16())
            return QString::fromUtf8(text.data(), qsizetype(text.size())).contains(needle_.utf16);
        return findShort(text, needle_.utf8, 0) != std::string_view::npos;
    }

    const SearchedTexts::Plan& plan_;
    const Needle& needle_;
    const QHash<qint64, std::string>& kept_;
    // Reused from record to record.
    QList<qsizetype> offsets_;
    std::vector<char> seen_;
    // Per layout number: whether passesOver() may read its records whole.
    static constexpr char kUnknown = 0, kQuick = 1, kSlow = 2;
    std::vector<char> quickLayouts_;
};

// Calls `work(part, first, end)` for contiguous ranges of [0, count) on several threads at once
// and gives back the parts in their order.
template <typename Work> std::vector<Part> inParts(qsizetype count, Work work)
{
    std::vector<Part> parts(size_t((count + kScanChunk - 1) / kScanChunk));
    if (parts.size() == 1) {
        work(parts.front(), 0, count);
        return parts;
    }
    Background::inParallel(qsizetype(parts.size()), [&](qsizetype index) {
        const qsizetype first = index * kScanChunk;
        work(parts[size_t(index)], first, std::min(count, first + kScanChunk));
    });
    return parts;
}

} // namespace

std::string SearchedTexts::joinedText(const Plan& plan, const RecordDict& record,
                                      QList<qsizetype>& offsets)
{
    std::string out;
    record.locateValues(plan.ids, offsets);
    for (qsizetype i = 0; i < plan.fields.size(); ++i) {
        const qsizetype offset = offsets.value(i, -1);
        if (offset < 0)
            continue;
        appendLowered(out, plan.fields.at(i), record, offset);
        out.push_back(kFieldSeparator);
    }
    return out;
}

SearchedTexts::Hits SearchedTexts::find(const Plan& plan, const RecordList& records,
                                        const QString& needle, const std::vector<qsizetype>* among)
{
    const Needle wanted = needleFor(plan, needle);
    const qsizetype count = among ? qsizetype(among->size()) : records.size();
    const auto positionAt = [among](qsizetype i) { return among ? (*among)[size_t(i)] : i; };
    const auto partFirst = [](size_t part) { return qsizetype(part) * kScanChunk; };
    const auto partEnd = [count](size_t part) {
        return std::min(count, qsizetype(part + 1) * kScanChunk);
    };
    std::vector<Part> parts = inParts(count, [&](Part& part, qsizetype first, qsizetype end) {
        Matcher matcher(plan, wanted, kept_);
        // Gathered in room of the thread's own, which the thread's next part takes again: the
        // parts lie side by side, and new memory costs more than the search when first written.
        std::vector<qsizetype> hits;
        hits.reserve(size_t(end - first));
        for (qsizetype i = first; i < end; ++i) {
            const qsizetype position = positionAt(i);
            if (matcher.holds(*records.at(position), part))
                hits.push_back(position);
        }
        part.whole = qsizetype(hits.size()) == end - first;
        if (!part.whole)
            part.hits.assign(hits.cbegin(), hits.cend());
    });
    for (Part& part : parts)
        for (auto& [id, text] : part.made)
            kept_.insert(id, std::move(text));
    Hits found;
    found.all =
        std::all_of(parts.cbegin(), parts.cend(), [](const Part& part) { return part.whole; });
    if (found.all)
        return found;
    size_t total = 0;
    for (size_t i = 0; i < parts.size(); ++i)
        total += parts[i].whole ? size_t(partEnd(i) - partFirst(i)) : parts[i].hits.size();
    found.positions.reserve(total);
    LargePages::advise(found.positions.data(), total * sizeof(qsizetype));
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].whole) {
            found.positions.insert(found.positions.end(), parts[i].hits.cbegin(),
                                   parts[i].hits.cend());
            continue;
        }
        for (qsizetype at = partFirst(i); at < partEnd(i); ++at)
            found.positions.push_back(positionAt(at));
    }
    return found;
}

RecordList SearchedTexts::recordsAt(const RecordList& records,
                                    const std::vector<qsizetype>& positions)
{
    auto out = LargePages::list<RecordList>(qsizetype(positions.size()));
    RecordPtr* const to = out.data();
    inParts(out.size(), [&](Part&, qsizetype first, qsizetype end) {
        for (qsizetype i = first; i < end; ++i)
            to[i] = records.at(positions[size_t(i)]);
    });
    return out;
}

void SearchedTexts::prepare(const Plan& plan, const RecordList& records)
{
    std::vector<Part> parts =
        inParts(records.size(), [&](Part& part, qsizetype first, qsizetype end) {
            QList<qsizetype> offsets;
            for (qsizetype i = first; i < end; ++i) {
                const RecordDict& record = *records.at(i);
                if (kept_.contains(record.recId))
                    continue;
                record.locateValues(plan.ids, offsets);
                bool any = false;
                std::string text = keptText(plan, record, offsets, &any);
                if (any)
                    part.made.emplace_back(record.recId, std::move(text));
            }
        });
    for (Part& part : parts)
        for (auto& [id, text] : part.made)
            kept_.insert(id, std::move(text));
}

qsizetype SearchedTexts::keptBytes() const
{
    qsizetype bytes = 0;
    for (const std::string& text : kept_)
        bytes += qsizetype(text.size());
    return bytes;
}
