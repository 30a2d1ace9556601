// Records: loading (the rows are read by RecordTableReader), adding, changing and deleting,
// with their pictures.
#include "RecordStore.h"

#include "GroupTable.h"
#include "RecordTableReader.h"
#include "SmartGroupStore.h"
#include "StoreCore.h"
#include "StructureStore.h"

#include "Clock.h"
#include "FaultPoint.h"
#include "FieldType.h"
#include "ImageCache.h"
#include "Pictures.h"
#include "SQLiteHelper.h"
#include "SqlLiteral.h"
#include "ValueConversions.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

namespace {

const QString kDataTable = QStringLiteral("data_table");
constexpr double kAddedPictureFactor = 0.8;    // TIFF with JPEG strips
constexpr double kChangedPictureFactor = 0.75; // JPEG

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The real a number text stands for, read from its leading number in the C locale.
double numericValue(const QVariant& value)
{
    if (isNumber(value))
        return value.toDouble();
    return ValueConversions::doubleNumberFromString(value.toString());
}

QString numberText(const QVariant& value)
{
    return isNumber(value) ? SqlLiteral::exactReal(value.toDouble()) : value.toString();
}

// "a,b" from a two-element list; missing elements are empty.
QString joinedPair(const QVariant& value, bool numbers)
{
    const QVariantList list = value.toList();
    const auto part = [&](int i) -> QString {
        if (i >= list.size())
            return {};
        return numbers ? numberText(list.at(i)) : list.at(i).toString();
    };
    return part(0) + QLatin1Char(',') + part(1);
}

QString passwordText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap().value(QStringLiteral("t")).toString();
    return value.toString();
}

QVariant timeValue(double seconds)
{
    return RecordStore::writtenTime(seconds);
}

struct PictureFile {
    QString path;
    QByteArray bytes;
};

// Every row of `path`'s record table, with the values of `fields` (none: IDs and times only).
bool readRows(const QString& path, const FieldStructure& fields, RecordList& into,
              RecordRowCopy::SourceRead* read = nullptr, const QList<qint64>* keptFields = nullptr)
{
    SqlConnection db = SQLiteHelper::openDbToScanForThisThread(path);
    return db && RecordTableReader::readAllInParts(db, path, fields, into, read, keptFields);
}

// The rows of the row numbers `ids` (rising), rows next to each other read by one range.
bool readRowsNumbered(const QString& path, const FieldStructure& fields, const QList<qint64>& ids,
                      RecordList& into)
{
    QList<std::pair<qint64, qint64>> ranges;
    for (const qint64 id : ids) {
        if (!ranges.isEmpty() && ranges.last().second + 1 == id)
            ranges.last().second = id;
        else
            ranges.append({id, id});
    }
    SqlConnection db = SQLiteHelper::openDbAtPathForThisThread(path);
    into.reserve(into.size() + ids.size());
    return db && RecordTableReader::readRanges(db, fields, ranges, into);
}

// Times compare bit for bit: a time that is no number is still the same time.
bool sameRow(const RecordDict& a, const RecordDict& b)
{
    return a.recId == b.recId &&
           std::bit_cast<quint64>(a.created) == std::bit_cast<quint64>(b.created) &&
           std::bit_cast<quint64>(a.modified) == std::bit_cast<quint64>(b.modified);
}

} // namespace

RecordStore::RecordStore(const StoreCore& core, const StructureStore& structure, GroupTable& groups,
                         SmartGroupStore& smartGroups)
    : core_(core), structure_(structure), groups_(groups), smartGroups_(smartGroups)
{
}

// --- Loading -----------------------------------------------------------------------------------

bool RecordStore::loadDbData(bool noteHowStored)
{
    return loadRows(true, noteHowStored);
}

bool RecordStore::loadTimesOnly(bool noteHowStored, const QList<qint64>& valuesOf)
{
    return loadRows(false, noteHowStored, valuesOf);
}

bool RecordStore::loadRows(bool values, bool noteHowStored, const QList<qint64>& valuesOf)
{
    if (!core_.structureLoaded())
        return false;
    RecordList loaded;
    RecordRowCopy::SourceRead read;
    // How the rows are stored is seen in their values, whether they are kept or not.
    const bool columns = values || noteHowStored || !valuesOf.isEmpty();
    if (!readRows(core_.dbPath(), columns ? structure_.dbStructure() : FieldStructure{}, loaded,
                  noteHowStored ? &read : nullptr, values ? nullptr : &valuesOf))
        return false;

    dbData_ = std::move(loaded);
    lastRead_.reset();
    if (noteHowStored)
        lastRead_ = read;
    valuesLoaded_ = values;
    valuesOfFields_ = values ? QList<qint64>{} : valuesOf;
    valueOwners_.clear();
    groups_.loadGroupsTable();
    return true;
}

bool RecordStore::loadValues(bool noteHowStored)
{
    if (valuesLoaded_)
        return true;
    if (!readValuesAgain(structure_.dbStructure(), noteHowStored))
        return false;
    valuesLoaded_ = true;
    groups_.loadGroupsTable();
    return true;
}

bool RecordStore::loadValuesOfFields(const QList<qint64>& fieldIds)
{
    if (valuesLoaded_)
        return true;
    if (std::all_of(fieldIds.cbegin(), fieldIds.cend(),
                    [this](qint64 id) { return valuesOfFields_.contains(id); }))
        return true;
    FieldStructure fields;
    for (const FieldDefinition& field : structure_.dbStructure())
        if (fieldIds.contains(field.id))
            fields.append(field);
    if (!readValuesAgain(fields, false))
        return false;
    valuesOfFields_ = fieldIds;
    return true;
}

bool RecordStore::readValuesAgain(const FieldStructure& fields, bool noteHowStored)
{
    if (!core_.structureLoaded())
        return false;
    RecordList loaded;
    RecordRowCopy::SourceRead read;
    if (!readRows(core_.dbPath(), fields, loaded, noteHowStored ? &read : nullptr))
        return false;
    if (!lendValues(std::move(loaded), dbData_))
        return false;
    if (noteHowStored)
        lastRead_ = read;
    return true;
}

bool RecordStore::loadValuesOfRecords(const QList<qint64>& recordIds)
{
    if (valuesLoaded_ || recordIds.isEmpty())
        return true;
    if (!core_.structureLoaded())
        return false;
    // The records in memory of those IDs, found along the list (both rise).
    RecordList wanted;
    wanted.reserve(recordIds.size());
    qsizetype next = 0;
    for (const RecordPtr& record : std::as_const(dbData_)) {
        if (next < recordIds.size() && recordIds.at(next) == record->recId) {
            wanted.append(record);
            ++next;
        }
    }
    if (wanted.size() != recordIds.size())
        return false;
    // A table made by this program numbers its rows by their IDs; where it does not, the rows
    // read are not the ones asked for, and nothing is taken.
    RecordList loaded;
    return readRowsNumbered(core_.dbPath(), structure_.dbStructure(), recordIds, loaded) &&
           lendValues(std::move(loaded), wanted);
}

bool RecordStore::lendValues(RecordList loaded, const RecordList& records)
{
    if (loaded.size() != records.size())
        return false;
    for (qsizetype i = 0; i < loaded.size(); ++i)
        if (!sameRow(*loaded.at(i), *records.at(i)))
            return false;
    // The objects others already point at take the values; the loaded ones keep their memory,
    // and so do those of an earlier read, which a record copied meanwhile may still borrow.
    for (qsizetype i = 0; i < loaded.size(); ++i)
        records.at(i)->borrowValuesOf(*loaded.at(i));
    valueOwners_.append(std::move(loaded));
    return true;
}

void RecordStore::takeWrittenRecords(RecordList records)
{
    dbData_ = std::move(records);
    lastRead_.reset();
    groups_.loadGroupsTable();
}

bool RecordStore::takeWrittenRecords(RecordList known, const QList<qint64>& readIds)
{
    if (!core_.structureLoaded())
        return false;
    RecordList read;
    if (!readRowsNumbered(core_.dbPath(), structure_.dbStructure(), readIds, read))
        return false;
    // Merged into `known` from its end: the rows read are few beside it, and a list of its own
    // would be fresh room faulted in page by page.
    qsizetype from = known.size();
    qsizetype next = read.size();
    known.resize(from + next);
    for (qsizetype to = known.size(); next > 0;) {
        if (from > 0 && known.at(from - 1)->recId > read.at(next - 1)->recId)
            known[--to] = std::move(known[--from]);
        else
            known[--to] = std::move(read[--next]);
    }
    takeWrittenRecords(std::move(known));
    return true;
}

// --- Lookups -----------------------------------------------------------------------------------

QList<qint64> RecordStore::recordIDs() const
{
    QList<qint64> ids;
    ids.reserve(dbData_.size());
    for (const RecordPtr& record : dbData_)
        ids.append(record->recId);
    return ids;
}

qsizetype RecordStore::recordIndexForID(qint64 recordId) const
{
    for (qsizetype i = 0; i < dbData_.size(); ++i) {
        if (dbData_.at(i)->recId == recordId)
            return i;
    }
    return -1;
}

RecordPtr RecordStore::recordDataForID(qint64 recordId) const
{
    const qsizetype i = recordIndexForID(recordId);
    return i < 0 ? nullptr : dbData_.at(i);
}

QVariant RecordStore::dataForField(qint64 fieldId, const RecordDict& record)
{
    return record.value(fieldId);
}

QVariant RecordStore::dataForField(qint64 fieldId, qint64 recordId) const
{
    const RecordPtr record = recordDataForID(recordId);
    return record ? record->value(fieldId) : QVariant();
}

void RecordStore::setData(const QVariant& value, qint64 fieldId, RecordDict& record)
{
    record.setValue(fieldId, value);
}

void RecordStore::setData(const QVariant& value, qint64 fieldId, qint64 recordId)
{
    if (const RecordPtr record = recordDataForID(recordId))
        record->setValue(fieldId, value);
}

FieldStructure RecordStore::recordStructure(const RecordValues& record)
{
    FieldStructure structure;
    for (const FieldValue& value : record)
        structure.append(value.definition);
    return structure;
}

QList<qint64> RecordStore::fieldsIDsForRecord(const RecordValues& record)
{
    QList<qint64> ids;
    for (const FieldValue& value : record)
        ids.append(value.definition.id);
    return ids;
}

qsizetype RecordStore::indexOfFieldID(qint64 fieldId, const RecordValues& record)
{
    for (qsizetype i = 0; i < record.size(); ++i) {
        if (record.at(i).definition.id == fieldId)
            return i;
    }
    return -1;
}

int RecordStore::fieldTypeForFieldAtIndex(qsizetype position, const RecordValues& record)
{
    return position >= 0 && position < record.size()
               ? fieldTypeCode(record.at(position).definition.type)
               : -1;
}

QVariant RecordStore::dataForField(qint64 fieldId, const RecordValues& record)
{
    const qsizetype i = indexOfFieldID(fieldId, record);
    return i < 0 ? QVariant() : record.at(i).value;
}

QImage RecordStore::imageForFieldID(qint64 fieldId, const RecordValues& record)
{
    return FieldValue::pictureAt(dataForField(fieldId, record), 0);
}

QImage RecordStore::hiResImageForFieldID(qint64 fieldId, const RecordValues& record)
{
    return FieldValue::pictureAt(dataForField(fieldId, record), 1);
}

qint64 RecordStore::uniqueImageID() const
{
    constexpr quint64 kLimit = (quint64(1) << 31) - 1;
    while (true) {
        const qint64 id = qint64(RandomSource::bounded(kLimit)) + 1;
        if (!QFile::exists(core_.imagePath(id)))
            return id;
    }
}

// --- Adding --------------------------------------------------------------------------------

namespace {

// The value bound for a field of `type`, but for a picture to write and the record's times;
// invalid (NULL) for a type that stores nothing.
QVariant boundValue(FieldType type, const QVariant& rv)
{
    switch (fieldTypeTraits(type).storage) {
    case FieldStorage::Text:
        return rv.toString();
    case FieldStorage::Number:
        return numericValue(rv);
    case FieldStorage::TextPair:
        return joinedPair(rv, false);
    case FieldStorage::NumberPair:
        return joinedPair(rv, true);
    case FieldStorage::Choice:
        return rv.toLongLong();
    case FieldStorage::Password:
        return passwordText(rv);
    case FieldStorage::Picture:
        return isNumber(rv) ? QVariant(rv.toLongLong()) : QVariant(QStringLiteral("0"));
    case FieldStorage::None:
        break;
    }
    return {};
}

// A creation time of 0 stands for now.
double creationSeconds(double seconds)
{
    return seconds == 0 ? Clock::now() : seconds;
}

// Every value is bound, so one statement serves every record; `withIds`: the first is its ID.
QString insertSql(const FieldStructure& fields, bool withIds = false)
{
    QStringList columns;
    if (withIds)
        columns.append(QStringLiteral("id"));
    for (const FieldDefinition& field : fields)
        columns.append(field.columnName());
    columns << QStringLiteral("`create_date`") << QStringLiteral("`edit_date`");
    return QStringLiteral("INSERT INTO data_table (%1) VALUES (%2)")
        .arg(columns.join(QStringLiteral(", ")),
             QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
}

// A transaction on the bundle's database and the statement that adds one record; `ownThread`:
// the connection stays on this thread, and goes without SQLite's locks on every call.
bool beginInserts(const QString& bundlePath, const FieldStructure& fields, bool withIds,
                  SqlConnection& db, SqlStatement& insert, bool ownThread = false)
{
    db = ownThread ? SQLiteHelper::openDbAtPathForThisThread(bundlePath)
                   : SQLiteHelper::openDbAtPath(bundlePath);
    if (!db || !SQLiteHelper::executeSql(QStringLiteral("begin transaction"), db))
        return false;
    insert = SQLiteHelper::prepareSql(insertSql(fields, withIds), db);
    return bool(insert);
}

// About the room a record's packed values take (texts mostly one byte a character): a record
// built value by value then seldom grows, not at every value.
qsizetype packedRoom(const RecordValues& values)
{
    qsizetype room = 0;
    for (const FieldValue& entry : values)
        room += 12 + (entry.value.typeId() == QMetaType::QString
                          ? static_cast<const QString*>(entry.value.constData())->size()
                          : 16);
    return room;
}

} // namespace

// A "%f" time as the bound real that the literal would have stored; without allocating, as a
// merge asks it of every record.
double RecordStore::storedTime(double seconds)
{
    // The text holds the whole number of microseconds nearest the time: when that number is sure
    // (the product's rounding error is under a quarter away from a half) and exact in a double,
    // reading the text back is dividing it by a million, which rounds the same way.
    constexpr double kExact = 4503599627370496.0; // 2^52: steps of at most a half above
    const double micros = seconds * 1e6;
    if (std::abs(micros) < kExact) {
        const double whole = std::nearbyint(micros);
        if (std::abs(micros - whole) < 0.25)
            return whole / 1e6;
    }
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
    double stored = 0;
    if (error == std::errc())
        std::from_chars(text, end, stored);
    return stored;
}

double RecordStore::writtenTime(double seconds)
{
    // A whole number of seconds is written as itself.
    if (std::trunc(seconds) == seconds && std::abs(seconds) < 9007199254740992.0)
        return seconds;
    return storedTime(seconds);
}

std::optional<QList<qsizetype>> RecordStore::copyRecordRows(
    const QString& sourceBundle, const QList<RecordRowCopy::Column>& columns,
    const QList<RecordRowCopy::Row>& rows, const RecordRowCopy::SourceRead* read)
{
    SqlConnection db = SQLiteHelper::openDbAtPathForThisThread(core_.dbPath());
    std::optional<QList<qsizetype>> left =
        RecordRowCopy::copy(db, sourceBundle, columns, rows, read);
    if (db)
        db.close();
    return left;
}

bool RecordStore::restoreRowsAsHeld(const QString& sourceBundle,
                                    const QList<RecordRowCopy::Column>& columns,
                                    const QList<RecordRowCopy::Row>& rows)
{
    SqlConnection db = SQLiteHelper::openDbAtPathForThisThread(core_.dbPath());
    if (!db || !RecordRowCopy::restoreAsHeld(db, sourceBundle, columns, rows))
        return false;
    db.close();
    return true;
}

bool RecordStore::addRecordsToDb(const QList<RecordValues>& records, const QList<qint64>& ids,
                                 bool* joinedGroups)
{
    const qsizetype n = structure_.dbStructure().size();
    if (!ids.isEmpty() && ids.size() != records.size())
        return false;
    SqlConnection db;
    SqlStatement insert;
    if (!beginInserts(core_.dbPath(), structure_.dbStructure(), !ids.isEmpty(), db, insert))
        return false;

    QStringList written; // picture files of this add, removed again if it fails
    const auto failed = [&written] {
        for (const QString& path : std::as_const(written))
            QFile::remove(path);
        return false;
    };
    QSet<qint64> drawn;
    RecordList added;
    added.reserve(records.size());

    for (qsizetype r = 0; r < records.size(); ++r) {
        const RecordValues& values = records.at(r);
        if (values.size() != n + 2 || values.at(n).definition.type != FieldType::CreationTime ||
            values.at(n + 1).definition.type != FieldType::ModificationTime)
            return failed();
        auto memory = std::make_shared<RecordDict>();
        memory->reserve(packedRoom(values));
        QList<PictureFile> pictures;
        int parameter = 1;
        bool ok = ids.isEmpty() || insert.bind(parameter++, ids.at(r));
        for (qsizetype i = 0; i < n + 2 && ok; ++i) {
            const FieldValue& entry = values.at(i);
            const QVariant& rv = entry.value;
            const qint64 fieldId = i < n ? structure_.dbStructure().at(i).id : 0;
            const FieldType type = entry.definition.type;
            const FieldStorage storage = fieldTypeTraits(type).storage;
            QVariant bound;
            if (i >= n) {
                // The record's own times, last in every record.
                const double seconds = i == n ? creationSeconds(rv.toDouble()) : rv.toDouble();
                bound = timeValue(seconds);
                (i == n ? memory->created : memory->modified) = seconds;
            } else if (storage == FieldStorage::Picture) {
                qint64 imageId = 0;
                const QImage picture = FieldValue::pictureAt(rv, 0);
                if (!picture.isNull()) {
                    do {
                        imageId = uniqueImageID();
                    } while (drawn.contains(imageId));
                    drawn.insert(imageId);
                    bound = QString::number(imageId); // stored as text, as added pictures are
                    pictures.append({core_.imagePath(imageId),
                                     Pictures::encodeTiffJpeg(picture, kAddedPictureFactor)});
                    const QImage full = FieldValue::pictureAt(rv, 1);
                    if (!full.isNull())
                        pictures.append({core_.fullResolutionImagePath(imageId),
                                         Pictures::encodeTiffJpeg(full, kAddedPictureFactor)});
                } else {
                    bound = boundValue(type, rv);
                    imageId = isNumber(rv) ? rv.toLongLong() : 0;
                }
                memory->setValue(fieldId, QVariant(imageId));
            } else {
                bound = boundValue(type, rv);
                if (storage == FieldStorage::Password)
                    memory->setValue(fieldId, QVariantMap{{QStringLiteral("t"), bound.toString()},
                                                          {QStringLiteral("s"), false}});
                else if (bound.isValid())
                    memory->setValue(fieldId, rv);
                // else no stored value: NULL
            }
            ok = insert.bind(parameter++, bound);
        }
        if (!ok || insert.step() != SqlStatement::Step::Done || !insert.reset())
            return failed();
        memory->recId = ids.isEmpty() ? SQLiteHelper::lastInsertRowId(db) : ids.at(r);
        // The pictures' names are new: written before the commit, they are there when the
        // rows naming them are, and a failed write fails the add with nothing committed.
        for (const PictureFile& picture : std::as_const(pictures)) {
            if (picture.bytes.isEmpty() ||
                !Pictures::writeFileAtomically(picture.path, picture.bytes))
                return failed();
            written.append(picture.path);
        }
        added.append(std::move(memory));
    }
    insert.finalize();
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return failed();
    db.close();

    dbData_.append(added);
    bool joined = false;
    for (const RecordPtr& record : std::as_const(added))
        joined = smartGroups_.checkRecordForAllSmartGroups(record) || joined;
    if (joinedGroups)
        *joinedGroups = joined;
    return true;
}

bool RecordStore::appendRecordsUnloaded(
    qsizetype count, const std::function<void(qsizetype, QVariantList&, double&)>& fill)
{
    const qsizetype n = structure_.dbStructure().size();
    SqlConnection db;
    SqlStatement insert;
    if (!beginInserts(core_.dbPath(), structure_.dbStructure(), false, db, insert, true))
        return false;
    QList<FieldType> types;
    QList<bool> textStored;
    for (const FieldDefinition& field : std::as_const(structure_.dbStructure())) {
        types.append(field.type);
        textStored.append(fieldTypeTraits(field.type).storage == FieldStorage::Text ||
                          fieldTypeTraits(field.type).storage == FieldStorage::TextPair);
    }
    const QVariant neverModified = timeValue(0);
    QVariantList values(n);
    for (qsizetype r = 0; r < count; ++r) {
        double created = 0;
        fill(r, values, created);
        bool ok = true;
        for (qsizetype i = 0; i < n && ok; ++i) {
            const QVariant& value = values.at(i);
            // The bytes stay in `values` until the statement has run.
            if (value.typeId() == QMetaType::QByteArray && textStored.at(i))
                ok =
                    insert.bindText(int(i) + 1, *static_cast<const QByteArray*>(value.constData()));
            else
                ok = insert.bind(int(i) + 1, boundValue(types.at(i), value));
        }
        ok = ok && insert.bind(int(n) + 1, timeValue(creationSeconds(created))) &&
             insert.bind(int(n) + 2, neverModified);
        if (!ok || insert.step() != SqlStatement::Step::Done || !insert.reset())
            return false;
    }
    insert.finalize();
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    return true;
}

qint64 RecordStore::addRecordToDb(const RecordValues& record, bool* joinedGroups)
{
    if (!addRecordsToDb({record}, {}, joinedGroups))
        return -1;
    return dbData_.last()->recId;
}

// --- Changing ------------------------------------------------------------------------------

namespace {

struct PictureChange {
    qint64 oldId = 0;
    qint64 newId = 0;
    QByteArray picture;        // JPEG, empty when there is none or it could not be encoded
    QByteArray fullResolution; // JPEG, empty when there is none
};

// Picture files written beside the names they replace before the change is committed, and
// moved into place after: a failed write fails the change with nothing committed, and the old
// files stay until the new ones are whole.
class StagedPictures {
public:
    StagedPictures() = default;
    StagedPictures(const StagedPictures&) = delete;
    StagedPictures& operator=(const StagedPictures&) = delete;
    ~StagedPictures()
    {
        for (const auto& [staged, path] : std::as_const(files_))
            QFile::remove(staged);
    }

    bool write(const QString& path, const QByteArray& bytes)
    {
        const QString staged = path + QStringLiteral(".saving");
        if (bytes.isEmpty() || !Pictures::writeFileAtomically(staged, bytes)) {
            QFile::remove(staged);
            return false;
        }
        files_.append({staged, path});
        return true;
    }

    // Moves every file into place, replacing what is there; false when one could not be.
    bool place()
    {
        bool ok = true;
        for (const auto& [staged, path] : std::as_const(files_)) {
            if (std::rename(QFile::encodeName(staged).constData(),
                            QFile::encodeName(path).constData()) != 0) {
                QFile::remove(staged);
                ok = false;
            }
        }
        files_.clear();
        return ok;
    }

private:
    QList<QPair<QString, QString>> files_; // staged name, final name
};

} // namespace

bool RecordStore::modifyRecordFields(const QList<qint64>& fieldIds, const RecordValues& record,
                                     qint64 recordId)
{
    const FieldsSave save = saveRecordFields(fieldIds, record, recordId);
    return save.saved && save.picturesPlaced;
}

RecordStore::FieldsSave RecordStore::saveRecordFields(const QList<qint64>& fieldIds,
                                                      const RecordValues& record, qint64 recordId)
{
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return {};

    QList<QPair<qint64, QVariant>> changed; // field ID, value in memory
    QList<PictureChange> pictures;
    QSet<qint64> drawn;
    for (const qint64 fieldId : fieldIds) {
        const qsizetype position = indexOfFieldID(fieldId, record);
        if (position < 0)
            continue;
        const FieldValue& entry = record.at(position);
        const QVariant& rv = entry.value;
        QVariant bound;
        QVariant memory = rv;
        const FieldTypeTraits& traits = fieldTypeTraits(entry.definition.type);
        if (!traits.writtenOnChange)
            continue;
        switch (traits.changedAsNumber ? FieldStorage::Number : traits.storage) {
        case FieldStorage::Number:
            bound = numericValue(rv);
            break;
        case FieldStorage::Choice:
            bound = rv.toDouble(); // a change writes the item's index as a real
            break;
        case FieldStorage::TextPair:
            bound = joinedPair(rv, false);
            break;
        case FieldStorage::NumberPair:
            bound = joinedPair(rv, true);
            break;
        case FieldStorage::Password:
            bound = passwordText(rv);
            break;
        case FieldStorage::Picture: {
            // The ID on file decides whether there is an old picture.
            SqlStatement select = SQLiteHelper::prepareSelectSqlInTable(
                kDataTable, QStringList{SQLiteHelper::fieldColumn(fieldId)},
                SqlConditions{
                    {QStringLiteral("id"), QStringLiteral("="), SqlValue::integer(recordId)}},
                db);
            if (!select)
                return {};
            const SqlStatement::Step step = select.step();
            if (step == SqlStatement::Step::Failed)
                return {};
            PictureChange change;
            change.oldId =
                step == SqlStatement::Step::Row ? SQLiteHelper::integer64FromColumn(0, select) : 0;
            select.finalize();
            const QImage picture = FieldValue::pictureAt(rv, 0);
            if (!picture.isNull()) {
                change.picture = Pictures::encodeJpeg(picture, kChangedPictureFactor);
                const QImage full = FieldValue::pictureAt(rv, 1);
                if (!full.isNull())
                    change.fullResolution = Pictures::encodeJpeg(full, kChangedPictureFactor);
                if (change.oldId > 0) {
                    change.newId = change.oldId;
                } else {
                    do {
                        change.newId = uniqueImageID();
                    } while (drawn.contains(change.newId));
                    drawn.insert(change.newId);
                }
            }
            if (change.oldId > 0) {
                ImageCache::sharedCache().releaseImage(core_.imagePath(change.oldId));
                ImageCache::sharedCache().releaseImage(core_.fullResolutionImagePath(change.oldId));
            }
            bound = change.newId;
            memory = change.newId;
            pictures.append(change);
            break;
        }
        case FieldStorage::Text:
            bound = rv.toString();
            break;
        case FieldStorage::None:
            continue; // the record's times and unknown types are not written
        }
        if (!SQLiteHelper::updateRecordWithID(recordId, kDataTable,
                                              SQLiteHelper::fieldColumn(fieldId),
                                              SqlValue::bound(bound), db))
            return {};
        changed.append({fieldId, memory});
    }
    StagedPictures staged;
    for (const PictureChange& change : std::as_const(pictures)) {
        if (change.newId == 0)
            continue;
        if (!staged.write(core_.imagePath(change.newId), change.picture) ||
            (!change.fullResolution.isEmpty() &&
             !staged.write(core_.fullResolutionImagePath(change.newId), change.fullResolution)))
            return {};
    }
    const double now = Clock::now();
    if (!SQLiteHelper::updateRecordWithID(recordId, kDataTable, QStringLiteral("edit_date"),
                                          SqlValue::real(now), db) ||
        !SQLiteHelper::commitTransactionForDatabase(db))
        return {};
    db.close();

    // The rows are committed: memory follows them even if a file could not be moved in.
    FaultPoint::reached("pictures committed");
    FieldsSave save;
    save.saved = true;
    save.picturesPlaced = staged.place();
    for (const PictureChange& change : std::as_const(pictures)) {
        if (change.newId == 0) {
            if (change.oldId > 0)
                deleteImageFiles(change.oldId);
        } else if (change.fullResolution.isEmpty()) {
            QFile::remove(core_.fullResolutionImagePath(change.newId));
        }
    }

    const RecordPtr target = recordDataForID(recordId);
    if (!target)
        return save;
    for (const auto& [fieldId, value] : std::as_const(changed)) {
        const FieldDefinition* field = structure_.fieldDictionaryForID(fieldId);
        if (field && fieldTypeTraits(field->type).storage == FieldStorage::Password) {
            QVariantMap password = target->value(fieldId).toMap();
            password.insert(QStringLiteral("t"), passwordText(value));
            if (!password.contains(QStringLiteral("s")))
                password.insert(QStringLiteral("s"), false);
            target->setValue(fieldId, password);
        } else {
            target->setValue(fieldId, value);
        }
    }
    target->modified = now;
    save.groupsChanged = smartGroups_.checkRecordForAllSmartGroups(target);
    return save;
}

// --- Deleting ------------------------------------------------------------------------------

namespace {

bool deleteRows(const QList<qint64>& recordIds, const QString& bundlePath)
{
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(bundlePath);
    if (!db)
        return false;
    for (const qint64 id : recordIds) {
        if (!SQLiteHelper::deleteRecordWithID(id, kDataTable, db))
            return false;
    }
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    return true;
}

} // namespace

void RecordStore::deleteImageFiles(qint64 imageId) const
{
    QFile::remove(core_.imagePath(imageId));
    QFile::remove(core_.fullResolutionImagePath(imageId));
}

void RecordStore::deleteRecordImages(const RecordDict& record) const
{
    for (const FieldDefinition& field : structure_.dbStructure()) {
        if (field.type != FieldType::Image)
            continue;
        const qint64 imageId = record.value(field.id).toLongLong();
        if (imageId > 0)
            deleteImageFiles(imageId);
    }
}

bool RecordStore::deleteRecordWithIDs(const QList<qint64>& recordIds)
{
    // One pass over the records: a copy made from a group deletes nearly all of them.
    const QSet<qint64> wanted(recordIds.cbegin(), recordIds.cend());
    RecordList found;
    for (const RecordPtr& record : std::as_const(dbData_)) {
        if (wanted.contains(record->recId))
            found.append(record);
    }
    // Memberships go only once the rows are gone: a failed delete leaves every group as it was.
    if (!deleteRows(recordIds, core_.dbPath()))
        return false;
    groups_.forgetDeletedRecordsInGroups(found);

    QSet<const RecordDict*> gone;
    for (const RecordPtr& record : std::as_const(found)) {
        deleteRecordImages(*record);
        gone.insert(record.get());
    }
    dbData_.removeIf([&gone](const RecordPtr& r) { return gone.contains(r.get()); });
    return true;
}

bool RecordStore::lazyDeleteRecords(const RecordList& records)
{
    QList<qint64> ids;
    for (const RecordPtr& record : records)
        ids.append(record->recId);
    if (!deleteRows(ids, core_.dbPath()))
        return false;
    for (const RecordPtr& record : records)
        deleteRecordImages(*record);
    return true;
}
