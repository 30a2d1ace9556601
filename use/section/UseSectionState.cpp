/*
 * Keeps the Use section's state without widgets, over one DatabaseDocument. load() takes the
 * structure and sorting from the store. listing() narrows the selected group's members, or all
 * records, through RecordListState, and takeListing() stores the result; row selections are then
 * read against that stored list. Record edits, sorting and password visibility are written through
 * the document. Recent searches live in one function-local static shared by every instance, and a
 * restartable single-shot timer batches their writes, which are flushed at application quit or
 * when the timer is destroyed.
 */
#include "UseSectionState.h"

#include "Clock.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "FormPlan.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace {

// rememberSearch trims the list to this many entries: an eleventh distinct search drops the oldest
// one.
constexpr int kMaximumRecentSearches = 10;
// Writing the settings makes their file durable, which takes longer than a search: searches
// made in quick succession are written once, this long after the last.
constexpr int kRecentSearchesWriteDelayMs = 1000;

// The recent searches not written yet; every window reads them from here meanwhile.
struct UnwrittenRecents {
    // The newest list, newest first, as last handed to keepRecentSearches.
    QStringList recents;
    // True while `recents` has not yet been given to Settings; recentSearches() reads `recents`
    // instead of Settings while this is set.
    bool waiting = false;
    // Created once, parented to the application object; reset to null when it is destroyed, so a
    // later keep builds a new one.
    QTimer* timer = nullptr;
};

UnwrittenRecents& unwrittenRecents()
{
    // A function-local static, built on first use and shared by every UseSectionState.
    static UnwrittenRecents unwritten;
    return unwritten;
}

// `now`: the event loop that would make the settings durable is ending.
void writeRecentSearches(bool now)
{
    UnwrittenRecents& unwritten = unwrittenRecents();
    // The flag makes the write happen at most once per change, so aboutToQuit followed by the
    // timer's destruction writes only once.
    if (!unwritten.waiting)
        return;
    unwritten.waiting = false;
    Settings::instance().setValue(SettingsKey::RecentSearches, unwritten.recents);
    // Syncing is done only at the end, when no later timer tick could still write the settings.
    if (now)
        Settings::instance().sync();
}

void keepRecentSearches(const QStringList& recents)
{
    UnwrittenRecents& unwritten = unwrittenRecents();
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to run the timer, so the list is
    // written at once.
    if (!app) {
        Settings::instance().setValue(SettingsKey::RecentSearches, recents);
        return;
    }
    unwritten.recents = recents;
    unwritten.waiting = true;
    // The timer and its three connections are set up once; later calls only replace the list and
    // restart it.
    if (!unwritten.timer) {
        unwritten.timer = new QTimer(app);
        unwritten.timer->setSingleShot(true);
        unwritten.timer->setInterval(kRecentSearchesWriteDelayMs);
        QTimer* timer = unwritten.timer;
        // The timer is the context object, so this connection ends with the timer.
        QObject::connect(timer, &QTimer::timeout, timer, [] { writeRecentSearches(false); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, timer,
                         [] { writeRecentSearches(true); });
        // The application's end deletes the timer.
        QObject::connect(timer, &QObject::destroyed, [] {
            writeRecentSearches(true);
            unwrittenRecents().timer = nullptr;
        });
    }
    // start() restarts a running timer, so every search within the delay pushes the single write
    // back by another second.
    unwritten.timer->start();
}

// A new record's value of one field.
QVariant defaultValue(FieldType type)
{
    // The value depends on the storage class of the field type, not on the type itself; Text,
    // Number and Password all fall through to the empty string below.
    switch (fieldTypeTraits(type).storage) {
    case FieldStorage::TextPair:
        return QVariantList{QString(""), QString("")};
    case FieldStorage::Picture:
        return QVariantList{0};
    case FieldStorage::Choice:
        return qint64(-1);
    case FieldStorage::NumberPair:
        return QVariantList{0.0, 0.0};
    case FieldStorage::None:
        return {};
    case FieldStorage::Text:
    case FieldStorage::Number:
    case FieldStorage::Password:
        break;
    }
    return QString("");
}

QString stateText(const char* text)
{
    // All strings are looked up in the "UseSectionController" translation context, whichever class
    // shows them.
    return QCoreApplication::translate("UseSectionController", text);
}

} // namespace

UseSectionState::UseSectionState(DatabaseDocument& document, QObject* parent)
    : QObject(parent), document_(document)
{
    // Records changed elsewhere are read again at the next search.
    connect(&document_, &DatabaseDocument::recordsChanged, this,
            [this](const QList<qint64>& ids) { listState_.forgetRecords(ids); });
    connect(&document_, &DatabaseDocument::recordsRemoved, this,
            [this](const QList<qint64>& ids) { listState_.forgetRecords(ids); });
    // Protection follows the setting while this object lives, not only the value passed to load().
    Settings::instance().observe(SettingsKey::Protect, this, [this](const QVariant& value) {
        listState_.setProtected(value.toBool());
    });
}

void UseSectionState::normaliseCheckboxCaptions()
{
    // Only the section's copy: a load reads the database and leaves it as it is.
    for (FieldDefinition& field : structure_) {
        if (field.type != FieldType::Checkbox)
            continue;
        // A field whose structure cannot be converted keeps its structure unchanged.
        if (const auto options = FormPlan::checkboxStructureToStore(field.structure))
            field.structure = *options;
    }
}

void UseSectionState::load(bool protectedOn)
{
    // The order matters: the captions are normalised before setStructure, so the list state
    // searches the normalised copy. load() does not set loaded_; the caller does that through
    // setLoaded.
    const DBManager& store = document_.store();
    structure_ = store.structure().dbStructure();
    normaliseCheckboxCaptions();
    listState_.setProtected(protectedOn);
    listState_.setStructure(structure_);
    // The group count may differ from that of the last database. For example, with 3 groups the
    // valid positions are 0 to 3, and 4 resets to "All".
    if (groupPosition_ < 0 || groupPosition_ > store.groupTable().groups().size())
        groupPosition_ = 0;
    listState_.setSorting(store.appearance().sortingParameters());
    // When FormPlan gives no title, the previous sortTitle_ stays.
    if (const auto title = FormPlan::sortTitle(listState_.sorting().fieldId, structure_))
        sortTitle_ = *title;
}

// --- Listing ---------------------------------------------------------------------------------

RecordList UseSectionState::sourceRecords() const
{
    const DBManager& store = document_.store();
    // For example, position 2 takes groups().at(1); 0 or an out-of-range position gives all
    // records.
    if (groupPosition_ > 0 && groupPosition_ <= store.groupTable().groups().size())
        return store.groupTable().groups().at(groupPosition_ - 1).records;
    return store.records().dbData();
}

bool UseSectionState::groupIsSmart() const
{
    const GroupList& groups = document_.store().groupTable().groups();
    return groupPosition_ > 0 && groupPosition_ <= groups.size() &&
           groups.at(groupPosition_ - 1).smart;
}

RecordList UseSectionState::listing(const QString& searchText)
{
    // The result is not stored; the caller passes it to takeListing.
    return listState_.list(sourceRecords(), searchText);
}

bool UseSectionState::takeListing(RecordList listed, bool anew)
{
    // Returning false lets the caller skip a redraw when the records are unchanged; `anew` forces
    // the replacement.
    if (!anew && listed == listed_)
        return false;
    listed_ = std::move(listed);
    return true;
}

void UseSectionState::setGroupPosition(int position)
{
    // For example, with 2 groups a position of 5 or -1 becomes 0, meaning "All".
    if (position < 0 || position > document_.store().groupTable().groups().size())
        position = 0;
    groupPosition_ = position;
}

// --- Selection -------------------------------------------------------------------------------

void UseSectionState::setSelectedRows(RowSelection rows)
{
    selectedRows_ = std::move(rows);
}

RecordList UseSectionState::selectedRecords() const
{
    // Every row selected: the listing itself, shared rather than copied.
    if (selectedRows_ == RowSelection::all(int(listed_.size())))
        return listed_;
    RecordList records;
    records.reserve(selectedRows_.size());
    // Rows past the end of the listing are skipped. For example, a run from 3 to 7 with 5 listed
    // records yields rows 3 and 4.
    for (const RowSelection::Run& run : selectedRows_.runs())
        for (int row = run.first; row <= run.last && row < listed_.size(); ++row)
            records.append(listed_.at(row));
    return records;
}

QPair<qint64, int> UseSectionState::rememberedSelection() const
{
    const RowSelection& rows = selectedRows_;
    const int row = RecordListState::rememberedRow(rows);
    // When the remembered row is past the listing's end, or nothing is selected, the record is -1
    // and only the row is returned.
    const qint64 keep = row < listed_.size() && !rows.isEmpty() ? listed_.at(row)->recId : -1;
    return {keep, row};
}

// --- Search ----------------------------------------------------------------------------------

QStringList UseSectionState::recentSearches()
{
    // A pending list has not reached Settings yet, so it wins over the stored value.
    if (const UnwrittenRecents& unwritten = unwrittenRecents(); unwritten.waiting)
        return unwritten.recents;
    return Settings::instance().value(SettingsKey::RecentSearches).toStringList();
}

void UseSectionState::rememberSearch(const QString& text)
{
    // Texts that RecordListState treats as no search are never kept.
    if (RecordListState::searchesNothing(text))
        return;
    QStringList recents = recentSearches();
    // Removing and prepending moves a repeated search to the front without duplicating it. For
    // example, [b, a, c] followed by a search for a gives [a, b, c].
    recents.removeAll(text);
    recents.prepend(text);
    while (recents.size() > kMaximumRecentSearches)
        recents.removeLast();
    keepRecentSearches(recents);
}

void UseSectionState::clearRecentSearches()
{
    // Dropping the pending flag makes a timer that is still running do nothing when it fires.
    unwrittenRecents().waiting = false;
    Settings::instance().setValue(SettingsKey::RecentSearches, QStringList());
}

// --- Sort ------------------------------------------------------------------------------------

bool UseSectionState::setSorting(const SortingParameters& sorting)
{
    // When the document refuses the sorting, the list state keeps the old sorting.
    if (!document_.setSortingParameters(sorting))
        return false;
    listState_.setSorting(sorting);
    return true;
}

void UseSectionState::takeSortTitle(qint64 fieldId)
{
    // For -1 and -2 the title comes from FormPlan; for any other ID it is the name of the matching
    // field. An ID not in the structure leaves sortTitle_ as it was.
    const auto title = FormPlan::sortTitle(fieldId, structure_);
    if (fieldId == -1 || fieldId == -2)
        sortTitle_ = *title;
    else if (const auto field =
                 std::find_if(structure_.begin(), structure_.end(),
                              [id = fieldId](const FieldDefinition& f) { return f.id == id; });
             field != structure_.end())
        sortTitle_ = field->name;
}

QList<QPair<QString, qint64>> UseSectionState::sortFields() const
{
    // The two date entries always come first, with the fixed IDs -1 and -2 that takeSortTitle and
    // sortMenu also test for.
    QList<QPair<QString, qint64>> fields{{stateText("Date Created"), -1},
                                         {stateText("Date Modified"), -2}};
    for (const FieldDefinition& field : structure_) {
        // Images, separators and passwords are never offered as sort fields.
        if (field.type == FieldType::Image || field.type == FieldType::Separator ||
            field.type == FieldType::Password)
            continue;
        fields.append({field.name, field.id});
    }
    return fields;
}

// --- Records ---------------------------------------------------------------------------------

bool UseSectionState::canAddRecord() const
{
    // Records cannot be added while the section is unloaded, has no fields, or shows a smart
    // group.
    return loaded_ && !structure_.isEmpty() && !groupIsSmart();
}

bool UseSectionState::canDeleteRecords() const
{
    return loaded_ && !listed_.isEmpty();
}

RecordValues UseSectionState::newRecordValues(double now) const
{
    // One value per field, in structure order, then the creation time `now` and a modification
    // time of 0.
    RecordValues values;
    for (const FieldDefinition& field : structure_)
        values.append(FieldValue(field, defaultValue(field.type)));
    values.append(FieldValue::creationTime(now));
    values.append(FieldValue::modificationTime(0));
    return values;
}

QString UseSectionState::emptyText(const QString& databaseName) const
{
    QString text = FormPlan::welcomeText(databaseName);
    if (listed_.isEmpty()) {
        // When a group is shown, an empty group and a search that matches nothing get different
        // texts.
        if (groupPosition_ > 0)
            text = sourceRecords().isEmpty() ? stateText("No records in this group.")
                                             : stateText("No records found.");
        else if (!document_.store().records().dbData().isEmpty())
            text = stateText("No records found.");
    }
    return text;
}

QString UseSectionState::databaseName() const
{
    QString name = document_.store().dbName();
    // chop(8) removes exactly the eight characters of ".cardexo".
    if (name.endsWith(QLatin1String(".cardexo")))
        name.chop(8);
    return name;
}

// --- Writes ----------------------------------------------------------------------------------

void UseSectionState::stampEditDate()
{
    // The change itself is saved: only the library's order and the next sync miss the date.
    if (!document_.setEditDate(Clock::currentDateTime()))
        qWarning("The edit date of %s could not be written", qPrintable(databaseName()));
}

bool UseSectionState::saveRecordFields(qint64 recordId, const QList<qint64>& fieldIds,
                                       const RecordValues& values)
{
    // The order matters: write, stamp the database, then forget the record so that the next search
    // reads it again.
    if (!document_.modifyRecordFields(fieldIds, values, recordId))
        return false;
    stampEditDate();
    listState_.forgetRecords({recordId});
    return true;
}

QPair<QList<qint64>, RecordValues>
UseSectionState::recordStepValues(const QList<QPair<qint64, QVariant>>& fieldValues) const
{
    QList<qint64> ids;
    RecordValues values;
    for (const auto& [fieldId, value] : fieldValues) {
        const auto field =
            std::find_if(structure_.begin(), structure_.end(),
                         [id = fieldId](const FieldDefinition& f) { return f.id == id; });
        // Fields no longer in the structure are skipped for both lists, so the IDs and the values
        // stay pairwise aligned.
        if (field == structure_.end())
            continue;
        ids.append(fieldId);
        values.append(FieldValue(*field, value));
    }
    return {ids, values};
}

bool UseSectionState::setPasswordShown(qint64 recordId, qint64 fieldId, bool shown)
{
    const RecordPtr record = document_.store().records().recordDataForID(recordId);
    if (!record)
        return false;
    QVariantMap value;
    // Key "t" holds the field's password text as FieldValueText reads it, and key "s" holds the
    // shown flag.
    value.insert(QStringLiteral("t"), FieldValueText::passwordText(record->value(fieldId)));
    value.insert(QStringLiteral("s"), shown);
    document_.setRecordValue(recordId, fieldId, value);
    // True only says that the record was found; the result of setRecordValue is not checked.
    return true;
}

#include "moc_UseSectionState.cpp"
