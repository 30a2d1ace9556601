#include "RecordListState.h"

#include "FieldType.h"
#include "FieldValueText.h"
#include "PasswordPrompt.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Enough for a word typed and taken back letter by letter.
constexpr size_t kRememberedSearches = 12;

bool isSearched(FieldType type)
{
    return fieldTypeTraits(type).searchable;
}

bool isTextSorted(FieldType type)
{
    return fieldTypeTraits(type).sortedAs == FieldSortKind::Text;
}

bool isNumberSorted(FieldType type)
{
    return fieldTypeTraits(type).sortedAs == FieldSortKind::Number;
}

// A text's sort key: case-folded, in place when the text is not shared; ASCII, the usual case,
// folds without the Unicode tables.
QString foldedSortKey(QString text)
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

double textToNumber(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong ||
        value.typeId() == QMetaType::Int)
        return value.toDouble();
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok ? number : 0;
}

} // namespace

void RecordListState::setStructure(const FieldStructure& structure)
{
    structure_ = structure;
    plan_ = {};
    for (const FieldDefinition& field : structure_) {
        if (!isSearched(field.type))
            continue;
        if (field.type == FieldType::Password && protected_ &&
            PasswordPrompt::passwordAskFlag(field.structure))
            continue;
        SearchedTexts::Field searched{field.id, field.type, {}, {}};
        if (field.type == FieldType::Choose) {
            searched.items = field.chooseItems();
            for (const QString& item : std::as_const(searched.items))
                searched.loweredItems.append(item.toLower().toUtf8());
        }
        plan_.fields.append(searched);
        plan_.ids.append(field.id);
    }
    forgetAllRecords();
}

void RecordListState::setSorting(const SortingParameters& sorting)
{
    if (!(sorting == sorting_))
        sortedKnown_ = false;
    sorting_ = sorting;
}

void RecordListState::setProtected(bool on)
{
    if (on == protected_)
        return;
    protected_ = on;
    setStructure(FieldStructure(structure_));
}

bool RecordListState::searchesNothing(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

RecordList RecordListState::search(const RecordList& source, const QString& text)
{
    if (searchesNothing(text))
        return source;
    if (!(lastSource_ == source)) {
        lastSource_ = source;
        found_.clear();
    }
    const QString needle = text.toLower();
    // What a text finds is among what any text it holds found; the longest such is the fewest.
    const Found* narrowed = nullptr;
    for (auto it = found_.begin(); it != found_.end(); ++it) {
        if (it->needle == needle) {
            std::rotate(it, it + 1, found_.end()); // the newest last
            return found_.back().records;
        }
        if (needle.contains(it->needle) && (!narrowed || narrowed->rows.size() > it->rows.size()))
            narrowed = &*it;
    }
    std::vector<qsizetype> hits =
        texts_.find(plan_, source, needle, narrowed ? &narrowed->rows : nullptr);
    // Every record found: the source itself, shared rather than copied.
    RecordList kept;
    if (qsizetype(hits.size()) == source.size()) {
        kept = source;
    } else {
        kept = SearchedTexts::recordsAt(source, hits);
    }
    if (found_.size() >= kRememberedSearches)
        found_.erase(found_.begin());
    found_.push_back({needle, std::move(hits), kept});
    return kept;
}

RecordList RecordListState::list(const RecordList& source, const QString& text)
{
    if (!sortedKnown_ || !(sortedFrom_ == source)) {
        RecordList sorted = source;
        // A sort field that no longer exists leaves the records in their order.
        sort(sorted);
        sortedFrom_ = source;
        sorted_ = std::move(sorted);
        sortedKnown_ = true;
    }
    // Filtering a stably sorted list gives what sorting the filtered list would.
    return search(sorted_, text);
}

void RecordListState::prepareSearch(const RecordList& records)
{
    texts_.prepare(plan_, records);
}

void RecordListState::forgetListed()
{
    lastSource_.clear();
    found_.clear();
    sortedFrom_.clear();
    sorted_.clear();
    sortedKnown_ = false;
}

void RecordListState::forgetRecords(const QList<qint64>& recordIds)
{
    for (qint64 id : recordIds)
        texts_.forget(id);
    forgetListed();
}

void RecordListState::forgetAllRecords()
{
    texts_.clear();
    forgetListed();
}

double RecordListState::numberKey(FieldType fieldType, const QVariant& value)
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

bool RecordListState::sort(RecordList& records) const
{
    const qint64 fieldId = sorting_.fieldId;
    const bool descending = sorting_.order != 0;
    FieldType type = FieldType::CreationTime;
    QStringList items;
    if (fieldId == -2) {
        type = FieldType::ModificationTime;
    } else if (fieldId != -1) {
        const auto field =
            std::find_if(structure_.begin(), structure_.end(),
                         [fieldId](const FieldDefinition& f) { return f.id == fieldId; });
        if (field == structure_.end())
            return false;
        type = field->type;
        if (type == FieldType::Choose)
            items = field->chooseItems();
    }
    const qsizetype count = records.size();
    std::vector<qsizetype> order(size_t(count), 0);
    for (qsizetype i = 0; i < count; ++i)
        order[size_t(i)] = i;

    if (isNumberSorted(type)) {
        std::vector<double> keys(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i) {
            const RecordDict& record = *records.at(i);
            if (type == FieldType::CreationTime)
                keys[size_t(i)] = record.created;
            else if (type == FieldType::ModificationTime)
                keys[size_t(i)] = record.modified;
            else
                keys[size_t(i)] = numberKey(type, record.value(fieldId));
        }
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return descending ? keys[size_t(b)] < keys[size_t(a)]
                              : keys[size_t(a)] < keys[size_t(b)];
        });
    } else if (isTextSorted(type)) {
        std::vector<QString> keys(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i) {
            // The value goes before the key is folded: the text is then the key's alone.
            QString text = FieldValueText::plainText(type, items, records.at(i)->value(fieldId));
            keys[size_t(i)] = foldedSortKey(std::move(text));
        }
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return descending ? keys[size_t(b)] < keys[size_t(a)]
                              : keys[size_t(a)] < keys[size_t(b)];
        });
    } else {
        return true;
    }
    RecordList sorted;
    sorted.reserve(count);
    for (qsizetype i : order)
        sorted.append(records.at(i));
    records = std::move(sorted);
    return true;
}

int RecordListState::rowAfterChange(const RecordList& records, qint64 recordId, int previousRow)
{
    if (records.isEmpty())
        return -1;
    // No record has a negative ID: a list need not be read through for one.
    if (recordId >= 0)
        for (qsizetype row = 0; row < records.size(); ++row)
            if (records.at(row)->recId == recordId)
                return int(row);
    return previousRow < 2 ? 0 : std::min(previousRow - 1, int(records.size()) - 1);
}

int RecordListState::rowAfterDelete(const QList<int>& selectedRows)
{
    if (selectedRows.size() == 1 && selectedRows.first() > 0)
        return selectedRows.first() - 1;
    return 0;
}

int RecordListState::rememberedRow(const QList<int>& selectedRows)
{
    return selectedRows.size() == 1 ? selectedRows.first() : 0;
}
