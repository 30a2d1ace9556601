#include "SearchedTexts.h"

#include "FieldValueText.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// No search text holds it, so a match never spans two fields.
constexpr char kFieldSeparator = '\0';

bool isAscii(QByteArrayView utf8)
{
    return std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; });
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

} // namespace

std::string_view SearchedTexts::at(qsizetype row) const
{
    const Block& block = blocks_[size_t(row / kBlockRows)];
    const auto inBlock = size_t(row % kBlockRows);
    const quint32 begin = inBlock == 0 ? 0 : block.ends[inBlock - 1];
    return std::string_view(block.bytes).substr(begin, block.ends[inBlock] - begin);
}

void SearchedTexts::clear()
{
    blocks_.clear();
    size_ = 0;
}

SearchedTexts::Block& SearchedTexts::lastBlock()
{
    if (blocks_.empty() || qsizetype(blocks_.back().ends.size()) == kBlockRows) {
        const size_t guess = blocks_.empty() ? 0 : blocks_.back().bytes.size() + 1024;
        blocks_.emplace_back();
        blocks_.back().bytes.reserve(guess);
        blocks_.back().ends.reserve(size_t(kBlockRows));
    }
    return blocks_.back();
}

void SearchedTexts::endRow()
{
    Block& block = blocks_.back();
    block.ends.push_back(quint32(block.bytes.size()));
    ++size_;
}

void SearchedTexts::append(const Plan& plan, const RecordDict& record, QList<qsizetype>& offsets)
{
    std::string& out = lastBlock().bytes;
    const auto appendText = [&out](const QByteArray& utf8) {
        out.append(utf8.constData(), size_t(utf8.size()));
    };
    record.locateValues(plan.ids, offsets);
    // Lower-casing works character by character, so each field may be lower-cased alone.
    for (qsizetype i = 0; i < plan.fields.size(); ++i) {
        const qsizetype offset = offsets.value(i, -1);
        if (offset < 0)
            continue;
        const Field& field = plan.fields.at(i);
        const auto utf8 = field.type == FieldType::Choose
                              ? std::nullopt
                              : record.utf8TextAt(offset, field.type == FieldType::Password);
        if (utf8 && isAscii(*utf8)) {
            for (char c : *utf8)
                out.push_back(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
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
        out.push_back(kFieldSeparator);
    }
    endRow();
}

void SearchedTexts::appendRow(const SearchedTexts& other, qsizetype row)
{
    lastBlock().bytes.append(other.at(row));
    endRow();
}

void SearchedTexts::appendAll(SearchedTexts&& other)
{
    if (blocks_.empty() || qsizetype(blocks_.back().ends.size()) == kBlockRows) {
        for (Block& block : other.blocks_)
            blocks_.push_back(std::move(block));
        size_ += other.size_;
    } else {
        for (qsizetype row = 0; row < other.size(); ++row)
            appendRow(other, row);
    }
    other.clear();
}

void SearchedTexts::squeeze()
{
    for (Block& block : blocks_)
        block.bytes.shrink_to_fit();
}

template <typename Found>
void SearchedTexts::scanBlocks(std::string_view wanted, qsizetype count, Found found) const
{
    // One pass over each block: each match names its record, and the scan goes on after it.
    for (qsizetype first = 0; first < count; first += kBlockRows) {
        const Block& block = blocks_[size_t(first / kBlockRows)];
        const auto rows = size_t(std::min(kBlockRows, count - first));
        const std::string_view bytes =
            std::string_view(block.bytes).substr(0, block.ends[rows - 1]);
        auto rowEnd = block.ends.begin();
        const auto lastEnd = block.ends.begin() + qsizetype(rows);
        size_t from = 0;
        while (from < bytes.size()) {
            const size_t at = findShort(bytes, wanted, from);
            if (at == std::string_view::npos)
                break;
            rowEnd = std::upper_bound(rowEnd, lastEnd, quint32(at));
            found(first + qsizetype(rowEnd - block.ends.begin()));
            from = *rowEnd;
        }
    }
}

std::vector<qsizetype> SearchedTexts::find(const QString& needle, qsizetype count,
                                           const std::vector<qsizetype>* rowOf,
                                           const std::vector<qsizetype>* among) const
{
    std::vector<qsizetype> hits;
    const auto rowAt = [rowOf](qsizetype position) {
        return rowOf ? (*rowOf)[size_t(position)] : position;
    };
    const auto each = [&](const std::function<bool(std::string_view)>& found) {
        if (among) {
            for (qsizetype position : *among)
                if (found(at(rowAt(position))))
                    hits.push_back(position);
        } else {
            for (qsizetype position = 0; position < count; ++position)
                if (found(at(rowAt(position))))
                    hits.push_back(position);
        }
    };
    // A search text with a surrogate that is not half of a pair has no UTF-8 form: it is looked
    // for in each text's UTF-16 form.
    if (!needle.isValidUtf16()) {
        each([&needle](std::string_view text) {
            return QString::fromUtf8(text.data(), qsizetype(text.size())).contains(needle);
        });
        return hits;
    }
    const QByteArray utf8 = needle.toUtf8();
    const std::string_view wanted(utf8.constData(), size_t(utf8.size()));
    const auto holds = [wanted](std::string_view text) {
        return findShort(text, wanted, 0) != std::string_view::npos;
    };
    // Among the rows an earlier search found, or a search text that might span fields: record
    // by record.
    if (among || wanted.find(kFieldSeparator) != std::string_view::npos) {
        each(holds);
        return hits;
    }
    hits.reserve(size_t(count));
    if (!rowOf) {
        scanBlocks(wanted, count, [&hits](qsizetype row) { hits.push_back(row); });
        return hits;
    }
    // The records in another order: every text is scanned in the order it is kept, then each
    // position looks up whether its row was found.
    std::vector<bool> holding(size_t(size_), false);
    scanBlocks(wanted, size_, [&holding](qsizetype row) { holding[size_t(row)] = true; });
    for (qsizetype position = 0; position < count; ++position)
        if (holding[size_t((*rowOf)[size_t(position)])])
            hits.push_back(position);
    return hits;
}
