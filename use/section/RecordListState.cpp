#include "RecordListState.h"

#include "FieldType.h"
#include "FieldValueText.h"
#include "PasswordPrompt.h"
#include "SortKeys.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Records read by one thread at a time: one block of texts.
constexpr size_t kReadChunk = size_t(SearchedTexts::kBlockRows);
// Enough for a word typed and taken back letter by letter.
constexpr size_t kRememberedSearches = 12;
// Sorted lists of the sources listed before the current one (the groups switched between), and
// how many records they may hold together (16 bytes each).
constexpr size_t kEarlierSortedLists = 3;
constexpr qsizetype kEarlierSortedRecords = qsizetype(1) << 21;

bool isSearched(FieldType type)
{
    return fieldTypeTraits(type).searchable;
}

// The texts of `records`, in their order, read by several threads at once.
SearchedTexts readTexts(const SearchedTexts::Plan& plan,
                        const std::vector<const RecordDict*>& records)
{
    std::vector<SearchedTexts> parts((records.size() + kReadChunk - 1) / kReadChunk);
    std::vector<size_t> indexes(parts.size());
    for (size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = i;
    QtConcurrent::blockingMap(indexes, [&](size_t part) {
        QList<qsizetype> offsets;
        const size_t end = std::min(records.size(), (part + 1) * kReadChunk);
        for (size_t i = part * kReadChunk; i < end; ++i)
            parts[part].append(plan, *records[i], offsets);
        // Kept as long as the window: without the room its text grew into.
        parts[part].squeeze();
    });
    SearchedTexts all;
    for (SearchedTexts& part : parts)
        all.appendAll(std::move(part));
    return all;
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
    if (!(sorting == sorting_)) {
        sortedKnown_ = false;
        earlierSorted_.clear();
    }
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
    takePreparedTexts();
    if (!(lastSource_ == source)) {
        layOutFor(source);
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
        texts_.find(needle, source.size(), sourceInPlace_ ? nullptr : &sourceRows_,
                    narrowed ? &narrowed->rows : nullptr);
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
        const auto earlier =
            std::find_if(earlierSorted_.begin(), earlierSorted_.end(),
                         [&source](const SortedList& list) { return list.from == source; });
        SortedList found;
        if (earlier != earlierSorted_.end()) {
            found = std::move(*earlier);
            earlierSorted_.erase(earlier);
        } else {
            found.from = source;
            found.sorted = source;
            // A sort field that no longer exists leaves the records in their order.
            sort(found.sorted);
        }
        if (sortedKnown_)
            keepSorted({std::exchange(sortedFrom_, {}), std::exchange(sorted_, {})});
        sortedFrom_ = std::move(found.from);
        sorted_ = std::move(found.sorted);
        sortedKnown_ = true;
    }
    // Filtering a stably sorted list gives what sorting the filtered list would.
    return search(sorted_, text);
}

void RecordListState::keepSorted(SortedList list)
{
    earlierSorted_.push_back(std::move(list));
    qsizetype kept = 0;
    for (const SortedList& earlier : earlierSorted_)
        kept += earlier.sorted.size();
    while (earlierSorted_.size() > kEarlierSortedLists || kept > kEarlierSortedRecords) {
        kept -= earlierSorted_.front().sorted.size();
        earlierSorted_.erase(earlierSorted_.begin());
    }
}

void RecordListState::layOutFor(const RecordList& source)
{
    // The texts of records changed since are left where they are; once they are as many as
    // the others, the kept texts are copied afresh.
    if (texts_.size() - textRows_.size() > textRows_.size())
        compactTexts();
    // The worker read the texts in the order of this very list: no record need be looked up.
    if (textsInOrder_ && source == textsOrder_) {
        sourceRows_.clear();
        sourceInPlace_ = true;
        return;
    }
    const qsizetype count = source.size();
    sourceRows_.resize(size_t(count));
    std::vector<qsizetype> missing;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype row = textRows_.value(source.at(i)->recId, -1);
        sourceRows_[size_t(i)] = row;
        if (row < 0)
            missing.push_back(i);
    }
    if (!missing.empty()) {
        std::vector<const RecordDict*> records;
        records.reserve(missing.size());
        for (qsizetype i : missing)
            records.push_back(source.at(i).get());
        // Reading the records is all the workers do; the records stay as they are meanwhile.
        SearchedTexts read = readTexts(plan_, records);
        for (qsizetype i : missing) {
            const qint64 id = source.at(i)->recId;
            sourceRows_[size_t(i)] = qsizetype(textIds_.size());
            textRows_.insert(id, qsizetype(textIds_.size()));
            textIds_.push_back(id);
        }
        texts_.appendAll(std::move(read));
    }
    sourceInPlace_ = true;
    for (qsizetype i = 0; i < count && sourceInPlace_; ++i)
        sourceInPlace_ = sourceRows_[size_t(i)] == i;
}

void RecordListState::compactTexts()
{
    textsInOrder_ = false;
    SearchedTexts texts;
    std::vector<qint64> ids;
    QHash<qint64, qsizetype> rows;
    rows.reserve(textRows_.size());
    for (qsizetype row = 0; row < texts_.size(); ++row) {
        const qint64 id = textIds_[size_t(row)];
        if (id < 0 || textRows_.value(id, -1) != row)
            continue;
        texts.appendRow(texts_, row);
        rows.insert(id, qsizetype(ids.size()));
        ids.push_back(id);
    }
    texts_ = std::move(texts);
    textIds_ = std::move(ids);
    textRows_ = std::move(rows);
}

void RecordListState::prepareSearch(const RecordList& records)
{
    dropPreparedTexts();
    // Read in the order of the list shown when it is of these records, so that the first
    // search finds them in place.
    const RecordList& order = sortedKnown_ && sortedFrom_ == records ? sorted_ : records;
    // The worker reads copies: a record's values are shared until the main thread changes them.
    auto copies = std::make_shared<std::vector<RecordDict>>();
    copies->reserve(size_t(order.size()));
    for (const RecordPtr& record : order)
        if (!textRows_.contains(record->recId))
            copies->push_back(*record);
    if (copies->empty())
        return;
    preparedOrder_ = qsizetype(copies->size()) == order.size() ? order : RecordList();
    prepared_ = QtConcurrent::run([copies, plan = plan_] {
        std::vector<const RecordDict*> records;
        records.reserve(copies->size());
        ReadTexts read;
        read.ids.reserve(copies->size());
        read.rows.reserve(qsizetype(copies->size()));
        for (const RecordDict& record : *copies) {
            records.push_back(&record);
            read.rows.insert(record.recId, qsizetype(read.ids.size()));
            read.ids.push_back(record.recId);
        }
        read.texts = readTexts(plan, records);
        return read;
    });
}

void RecordListState::takePreparedTexts()
{
    if (!prepared_.isValid())
        return;
    ReadTexts read = prepared_.takeResult();
    prepared_ = {};
    for (qint64 id : std::as_const(changedWhilePrepared_)) {
        const qsizetype row = read.rows.value(id, -1);
        if (row >= 0) {
            read.ids[size_t(row)] = -1;
            read.rows.remove(id);
        }
    }
    const bool allCurrent = changedWhilePrepared_.isEmpty();
    changedWhilePrepared_.clear();
    if (texts_.isEmpty()) {
        texts_ = std::move(read.texts);
        textIds_ = std::move(read.ids);
        textRows_ = std::move(read.rows);
        textsInOrder_ = allCurrent && !preparedOrder_.isEmpty();
        textsOrder_ = std::exchange(preparedOrder_, {});
        return;
    }
    preparedOrder_.clear();
    // Texts read since are as new as the worker's; the kept ones stay where they are.
    for (qsizetype row = 0; row < read.texts.size(); ++row) {
        const qint64 id = read.ids[size_t(row)];
        if (id < 0 || textRows_.contains(id))
            continue;
        textRows_.insert(id, texts_.size());
        textIds_.push_back(id);
        texts_.appendRow(read.texts, row);
    }
}

void RecordListState::dropPreparedTexts()
{
    // A worker still running finishes on its own copies; its texts are not used.
    prepared_ = {};
    preparedOrder_.clear();
    changedWhilePrepared_.clear();
}

void RecordListState::forgetListed()
{
    lastSource_.clear();
    found_.clear();
    sortedFrom_.clear();
    sorted_.clear();
    sortedKnown_ = false;
    earlierSorted_.clear();
}

void RecordListState::forgetRecords(const QList<qint64>& recordIds)
{
    textsInOrder_ = false;
    for (qint64 id : recordIds) {
        const qsizetype row = textRows_.value(id, -1);
        if (row >= 0) {
            textIds_[size_t(row)] = -1;
            textRows_.remove(id);
        }
    }
    if (prepared_.isValid())
        for (qint64 id : recordIds)
            changedWhilePrepared_.insert(id);
    forgetListed();
}

void RecordListState::forgetAllRecords()
{
    textsInOrder_ = false;
    textsOrder_.clear();
    texts_.clear();
    textIds_.clear();
    textRows_.clear();
    dropPreparedTexts();
    forgetListed();
}

double RecordListState::numberKey(FieldType fieldType, const QVariant& value)
{
    return SortKeys::numberKey(fieldType, value);
}

bool RecordListState::sort(RecordList& records) const
{
    const qint64 fieldId = sorting_.fieldId;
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
    SortKeys::sort(records, fieldId, type, items, sorting_.order != 0);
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
