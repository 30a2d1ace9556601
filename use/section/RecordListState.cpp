#include "RecordListState.h"

#include "FieldType.h"
#include "FieldValueText.h"
#include "PasswordPrompt.h"

#include <QStringMatcher>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace {

// No search text holds it, so a match never spans two fields.
constexpr QChar kFieldSeparator(0);
// From this length on a skip table pays for itself.
constexpr qsizetype kSkipTableFrom = 6;
// Enough for a word typed and taken back letter by letter.
constexpr size_t kRememberedSearches = 12;

// Whether `haystack` holds `needle` (not empty): the first character is looked for with the
// library's vectorised scan, the rest compared where it stands.
bool holds(QStringView haystack, QStringView needle)
{
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    const qsizetype last = haystack.size() - needle.size();
    for (qsizetype at = haystack.indexOf(first); at >= 0 && at <= last;
         at = haystack.indexOf(first, at + 1))
        if (haystack.sliced(at + 1, rest.size()) == rest)
            return true;
    return false;
}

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

// The item of a stored choice; nothing for an index outside the items.
const QString* chosenItem(const QStringList& items, const QVariant& value)
{
    const qint64 index = FieldValueText::choiceIndex(value);
    if (index < 0 || index >= items.size())
        return nullptr;
    return &items.at(index);
}

QString valueText(FieldType type, const QStringList& items, const QVariant& value)
{
    switch (type) {
    case FieldType::Choose: {
        const QString* item = chosenItem(items, value);
        return item ? *item : QString();
    }
    case FieldType::Password:
        return FieldValueText::passwordText(value);
    default:
        return value.toString();
    }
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
    searched_.clear();
    searchedIds_.clear();
    for (const FieldDefinition& field : structure_) {
        if (!isSearched(field.type))
            continue;
        if (field.type == FieldType::Password && protected_ &&
            PasswordPrompt::passwordAskFlag(field.structure))
            continue;
        searched_.append({field.id, field.type,
                          field.type == FieldType::Choose ? field.chooseItems() : QStringList()});
        searchedIds_.append(field.id);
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

QString RecordListState::makeSearchText(const QList<SearchedField>& searched,
                                        const QList<qint64>& searchedIds, const RecordDict& record)
{
    QList<qsizetype> offsets;
    record.locateValues(searchedIds, offsets);
    QString joined;
    joined.reserve(64);
    for (qsizetype i = 0; i < searched.size(); ++i) {
        if (offsets.value(i, -1) < 0)
            continue;
        const SearchedField& field = searched.at(i);
        joined += valueText(field.type, field.items, record.valueAt(offsets.at(i), field.id));
        joined += kFieldSeparator;
    }
    // Lower-cased in its own buffer.
    return std::move(joined).toLower();
}

RecordList RecordListState::search(const RecordList& source, const QString& text)
{
    if (searchesNothing(text))
        return source;
    takePreparedTexts();
    if (!(lastSource_ == source)) {
        lastTexts_.assign(size_t(source.size()), QString());
        std::vector<qsizetype> missing;
        for (qsizetype i = 0; i < source.size(); ++i) {
            const auto found = searchTexts_.constFind(source.at(i)->recId);
            if (found != searchTexts_.constEnd())
                lastTexts_[size_t(i)] = *found;
            else
                missing.push_back(i);
        }
        // Reading the records is all the workers do; the records stay as they are meanwhile.
        QtConcurrent::blockingMap(missing, [this, &source](qsizetype i) {
            lastTexts_[size_t(i)] = makeSearchText(searched_, searchedIds_, *source.at(i));
        });
        for (qsizetype i : missing)
            searchTexts_.insert(source.at(i)->recId, lastTexts_[size_t(i)]);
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
    std::vector<qsizetype> hits;
    const auto collect = [&](auto&& found) {
        if (narrowed) {
            for (qsizetype i : narrowed->rows)
                if (found(lastTexts_[size_t(i)]))
                    hits.push_back(i);
        } else {
            for (qsizetype i = 0; i < source.size(); ++i)
                if (found(lastTexts_[size_t(i)]))
                    hits.push_back(i);
        }
    };
    if (needle.size() < kSkipTableFrom) {
        collect([&needle](const QString& haystack) { return holds(haystack, needle); });
    } else {
        // A long search text skips ahead with one table, built once for the whole search.
        const QStringMatcher matcher(needle);
        collect([&matcher](const QString& haystack) { return matcher.indexIn(haystack) >= 0; });
    }
    // Every record found: the source itself, shared rather than copied.
    RecordList kept;
    if (qsizetype(hits.size()) == source.size()) {
        kept = source;
    } else {
        kept.reserve(qsizetype(hits.size()));
        for (qsizetype i : hits)
            kept.append(source.at(i));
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
    dropPreparedTexts();
    // The worker reads copies: a record's values are shared until the main thread changes them.
    auto copies = std::make_shared<std::vector<RecordDict>>();
    copies->reserve(size_t(records.size()));
    for (const RecordPtr& record : records)
        if (!searchTexts_.contains(record->recId))
            copies->push_back(*record);
    if (copies->empty())
        return;
    prepared_ = QtConcurrent::run([copies, searched = searched_, ids = searchedIds_] {
        std::vector<QString> texts(copies->size());
        std::vector<size_t> rows(copies->size());
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = i;
        QtConcurrent::blockingMap(
            rows, [&](size_t i) { texts[i] = makeSearchText(searched, ids, (*copies)[i]); });
        SearchTexts byId;
        byId.reserve(qsizetype(texts.size()));
        for (size_t i = 0; i < texts.size(); ++i)
            byId.insert((*copies)[i].recId, std::move(texts[i]));
        return byId;
    });
}

void RecordListState::takePreparedTexts()
{
    if (!prepared_.isValid())
        return;
    SearchTexts texts = prepared_.takeResult();
    prepared_ = {};
    for (qint64 id : std::as_const(changedWhilePrepared_))
        texts.remove(id);
    changedWhilePrepared_.clear();
    if (searchTexts_.isEmpty()) {
        searchTexts_ = std::move(texts);
        return;
    }
    // Texts read since are as new as the worker's.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        searchTexts_.insert(it.key(), it.value());
}

void RecordListState::dropPreparedTexts()
{
    // A worker still running finishes on its own copies; its texts are not used.
    prepared_ = {};
    changedWhilePrepared_.clear();
}

void RecordListState::forgetListed()
{
    lastSource_.clear();
    lastTexts_.clear();
    found_.clear();
    sortedFrom_.clear();
    sorted_.clear();
    sortedKnown_ = false;
}

void RecordListState::forgetRecords(const QList<qint64>& recordIds)
{
    for (qint64 id : recordIds)
        searchTexts_.remove(id);
    if (prepared_.isValid())
        for (qint64 id : recordIds)
            changedWhilePrepared_.insert(id);
    forgetListed();
}

void RecordListState::forgetAllRecords()
{
    searchTexts_.clear();
    dropPreparedTexts();
    forgetListed();
}

double RecordListState::numberKey(FieldType fieldType, const QVariant& value)
{
    switch (fieldType) {
    case FieldType::Date:
    case FieldType::Time:
        return FieldValueText::secondsFromText(value.toString()).value_or(0);
    case FieldType::DateTime: {
        const QVariantList pair = value.toList();
        const qint64 date = qint64(textToNumber(pair.value(0)));
        const qint64 time = qint64(textToNumber(pair.value(1)));
        return double(date / FieldValueText::kSecondsPerDay * FieldValueText::kSecondsPerDay +
                      time % FieldValueText::kSecondsPerDay);
    }
    default:
        return textToNumber(value);
    }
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
        for (qsizetype i = 0; i < count; ++i)
            keys[size_t(i)] = valueText(type, items, records.at(i)->value(fieldId)).toCaseFolded();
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
