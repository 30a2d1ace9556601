/*
 * Opens a bundle's SQLite database, reads its field structure, upgrades old files, and finds and
 * removes picture files that no record names. Every open first resets the cached state of all
 * parts. It then checks the columns, loads the structure and, when needed, walks the records, all
 * inside one transaction that is committed only when every step succeeds; only after the commit
 * does it keep the structure and mark itself Open. Files with a user version below 1 are upgraded
 * after that commit: dangling pictures are deleted, the rest are re-encoded as JPEG, and the
 * version becomes 1. The picture sweep reads every image column before it deletes anything.
 */
#include "DBManager.h"

#include "FieldType.h"
#include "OutsideDatabase.h"
#include "Pictures.h"
#include "SQLiteHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <cmath>

namespace {

// Whether a real can stand for a picture ID: it must be finite, whole and inside qint64's range,
// so the cast in unusedAmong is defined.
bool isIntegral(double value)
{
    return std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9.2e18;
}

} // namespace

// Each part is handed the others it calls into; none of them is used before all are built.
DBManager::DBManager()
    : StoreCore(this), structure_(*this, records_, smartGroups_),
      records_(*this, structure_, groupTable_, smartGroups_),
      calculations_(*this, structure_, records_), groupTable_(*this, plainGroups_, smartGroups_),
      plainGroups_(*this, records_, groupTable_),
      smartGroups_(*this, structure_, records_, groupTable_), datesAndIcon_(*this),
      appearance_(*this, structure_), companion_(*this)
{
}

DBManager::~DBManager() = default;

void DBManager::resetForOpen()
{
    // Clears the cached data of the records, structure and group parts directly, and sets the
    // state back to Empty. valuesLoaded_ is set to true along with the empty record list.
    state_ = State::Empty;
    dbName_.clear();
    dbPath_.clear();
    records_.dbData_.clear();
    records_.valuesLoaded_ = true;
    records_.valuesOfFields_.clear();
    records_.valueOwners_.clear();
    structure_.dbStructure_.clear();
    groupTable_.groupsArray_.clear();
    groupTable_.lowLevelGroups_.clear();
    picturesAwaitUpgrade_ = false;
    asItIs_ = false;
}

bool DBManager::openDB(const QString& bundlePath, const UpgradeProgress& progress)
{
    return open(bundlePath, progress, true);
}

bool DBManager::openDBAsItIs(const QString& bundlePath)
{
    return open(bundlePath, {}, false);
}

bool DBManager::openDBAsItIsToReadAll(const QString& bundlePath)
{
    return open(bundlePath, {}, false, Then::ReadAll);
}

bool DBManager::openDBToReadAll(const QString& bundlePath, const UpgradeProgress& progress)
{
    return open(bundlePath, progress, true, Then::ReadAll);
}

bool DBManager::open(const QString& bundlePath, const UpgradeProgress& progress, bool upgrade,
                     Then then)
{
    resetForOpen();
    // Only a null path takes this branch, and it leaves the store Empty with success. An empty
    // non-null path goes on to the open.
    if (bundlePath.isNull())
        return true;
    // Set before any step, so every early return below leaves the state OpenFailed.
    state_ = State::OpenFailed;
    const QString name = QFileInfo(QDir::cleanPath(bundlePath)).fileName();
    // The upgrade steps and the reads that check the file share one transaction: a bundle
    // that cannot be read completely is left exactly as it was.
    dbPath_ = bundlePath;
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(bundlePath);
    // The open goes ahead only when OutsideDatabase reports the schema as this program's own;
    // anything else fails with the transaction uncommitted.
    if (!db || OutsideDatabase::schemaContent(db) != OutsideDatabase::Content::Own)
        return false;

    FieldStructure structure;
    // Adds any missing columns, reads the fields into a local list and ensures the background
    // date. The list replaces structure_ only after the commit.
    if (!checkStructureColumns(db) || !loadStructure(db, structure) ||
        !AppearanceStore::checkAndCreateBackgroundDate(db))
        return false;
    const qint64 version = SQLiteHelper::userVersionForDatabase(db);
    // The walk guards what this open writes, in its transaction or in the upgrade after it.
    const bool writes = (version < 1 && upgrade) ||
                        (db && sqlite3_txn_state(db.handle(), "main") == SQLITE_TXN_WRITE);
    // The record walk runs when this open writes (an upgrade is due, or an earlier step left a
    // write transaction) or when no full read follows. Example: openDBAsItIsToReadAll on a
    // version-1 file whose earlier steps wrote nothing skips the count.
    if ((writes || then != Then::ReadAll) && !recordsReadable(db))
        return false;
    // The `db` check catches a connection that a failed helper closed. The commit is what makes
    // the column changes stay.
    if (!db || !SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    structure_.dbStructure_ = std::move(structure);
    asItIs_ = !upgrade;
    // With upgrade, a version of 0 or below runs handleOldVersion. Version 0 opened as it is only
    // sets picturesAwaitUpgrade_, and a negative version opened as it is sets neither.
    if (version < 1 && upgrade)
        handleOldVersion(version, progress);
    else if (version == 0)
        picturesAwaitUpgrade_ = true;
    // The name is kept only on success, while dbPath_ stays set from the start even after a
    // failure.
    dbName_ = name;
    state_ = State::Open;
    return true;
}

// Binds the path and ensures the background date without reading fields, so in the Lazy state the
// structure is empty; removeDanglingImages and usedPictures refuse in this state.
bool DBManager::openDBLazy(const QString& bundlePath)
{
    resetForOpen();
    if (bundlePath.isNull())
        return true;
    state_ = State::OpenFailed;
    dbPath_ = bundlePath;
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(bundlePath);
    if (!db || OutsideDatabase::schemaContent(db) != OutsideDatabase::Content::Own)
        return false;
    dbName_ = QFileInfo(QDir::cleanPath(bundlePath)).fileName();
    if (!AppearanceStore::checkAndCreateBackgroundDate(db) ||
        !SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    state_ = State::Lazy;
    return true;
}

void DBManager::renameDB(const QString& newName)
{
    dbName_ = newName;
    // Keeps the parent folder and swaps the last path part: "/a/Old.bundle" renamed "New.bundle"
    // gives "/a/New.bundle". Nothing on disk moves.
    dbPath_ = QDir(QFileInfo(QDir::cleanPath(dbPath_)).path()).filePath(newName);
}

bool DBManager::setUserVersion(qint64 version)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(dbPath_);
    // True only when the version was written and the connection closed.
    return db && SQLiteHelper::setUserVersion(version, db) && db.close();
}

bool DBManager::removeDanglingImages()
{
    // Without the structure every picture would count as unused.
    if (state_ != State::Open)
        return false;
    SqlConnection db = SQLiteHelper::openDbAtPath(dbPath_);
    return db && removeDanglingImagesInDatabase(db) && db.close();
}

bool DBManager::checkStructureColumns(SqlConnection& db)
{
    SqlStatement statement =
        SQLiteHelper::prepareSql(QStringLiteral("select * from fields_table"), db);
    // The column count comes from a statement that is prepared but never stepped. More than 7
    // columns need nothing, exactly 7 get 'adjacent', and fewer than 7 get 'listViewColInfo' as
    // well.
    const int columns = statement.columnCount();
    if (!SQLiteHelper::finalizeStatement(statement))
        return false;
    if (columns > 7)
        return true;
    if (columns < 7 &&
        !SQLiteHelper::executeSql(
            QStringLiteral("ALTER TABLE fields_table ADD COLUMN 'listViewColInfo' DEFAULT 0"), db))
        return false;
    return SQLiteHelper::executeSql(
        QStringLiteral("ALTER TABLE fields_table ADD COLUMN 'adjacent' DEFAULT -1"), db);
}

bool DBManager::loadStructure(SqlConnection& db, FieldStructure& into)
{
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("select * from fields_table order by order_index asc"), db);
    if (!statement)
        return false;
    SqlStatement::Step step;
    while ((step = statement.step()) == SqlStatement::Step::Row) {
        FieldDefinition d;
        d.id = SQLiteHelper::integer64FromColumn(0, statement);
        d.name = SQLiteHelper::stringFromColumn(1, statement);
        d.type = FieldType(SQLiteHelper::integerFromColumn(2, statement));
        // Columns are read by position and column 4 is skipped, so these indices must match
        // fields_table's order. A structure that cannot be decoded becomes an empty list.
        d.structure = SQLiteHelper::propertyListFromColumn(3, statement).value_or(QVariantList{});
        d.index = SQLiteHelper::integer64FromColumn(5, statement);
        d.listViewColumn = SQLiteHelper::integer64FromColumn(6, statement);
        d.adjacent = SQLiteHelper::integer64FromColumn(7, statement);
        // A type with an option flag and an empty structure list gets the one-item list {true}.
        if (fieldTypeTraits(d.type).hasOptionFlag &&
            d.structure.typeId() == QMetaType::QVariantList && d.structure.toList().isEmpty())
            d.structure = QVariantList{true};
        into.append(std::move(d));
    }
    // A loop that ends in anything but Done, such as a read error, fails the whole open.
    return step == SqlStatement::Step::Done;
}

bool DBManager::recordsReadable(SqlConnection& db)
{
    // Counting walks every page of the records table without decoding the rows, so damaged
    // pages fail here rather than in the first load after the file was already written.
    SqlStatement statement =
        SQLiteHelper::prepareSql(QStringLiteral("SELECT count(*) FROM data_table"), db);
    // The count itself is not used; only whether the step gives a row and the statement finalizes
    // matters.
    return statement && statement.step() == SqlStatement::Step::Row && statement.finalize();
}

void DBManager::handleOldVersion(qint64 version, const UpgradeProgress& progress)
{
    // Files cannot be rolled back, so the picture tidy-up runs after the schema is committed.
    SqlConnection db = SQLiteHelper::openDbAtPath(dbPath_);
    // Without a connection nothing changes and the version stays below 1, so the next upgrading
    // open tries again.
    if (!db)
        return;
    // After a failed read the whole upgrade waits for the next open: converting now would
    // re-encode every picture again on each open until the read succeeds. The failed read
    // has closed the connection, so the version stays as it was.
    if (version == 0 && removeDanglingImagesInDatabase(db))
        convertImagesToJPEG(progress);
    // A negative version skips both picture steps and is set straight to 1.
    if (db && SQLiteHelper::setUserVersion(1, db))
        db.close();
}

// Reads the used image IDs of every image column first (one SELECT each) and deletes only
// after all reads succeeded: a failed read must never make a used picture look unused.
bool DBManager::removeDanglingImagesInDatabase(SqlConnection& db)
{
    QDir dir(imagesPath());
    // No images folder means there is nothing to remove, and that counts as success.
    if (!dir.exists())
        return true;
    const std::optional<QStringList> unused = unusedAmong(
        db, dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    if (!unused)
        return false;
    for (const QString& name : *unused)
        dir.remove(name);
    return true;
}

// Answers the names from `names` that some image cell refers to, in their given order; a _FR file
// counts as used when its partner is used.
std::optional<QStringList> DBManager::usedPictures(const QStringList& names) const
{
    // Without the structure every picture would count as unused.
    if (state_ != State::Open)
        return std::nullopt;
    SqlConnection db = SQLiteHelper::openDbAtPath(dbPath_);
    if (!db)
        return std::nullopt;
    const std::optional<QStringList> unused = unusedAmong(db, names);
    if (!unused)
        return std::nullopt;
    db.close();
    QStringList used = names;
    used.removeIf([&unused](const QString& name) { return unused->contains(name); });
    return used;
}

std::optional<QStringList> DBManager::unusedAmong(SqlConnection& db,
                                                  const QStringList& entries) const
{
    // A name ending in _FR, in any case, is a full-resolution partner keyed in upper case; every
    // other name is a candidate.
    QHash<QString, QString> fullResolution; // upper-case name -> file name
    QStringList candidates;
    for (const QString& name : entries) {
        if (name.size() >= 3 && name.right(3).toUpper() == QLatin1String("_FR"))
            fullResolution.insert(name.toUpper(), name);
        else
            candidates.append(name);
    }

    QSet<qint64> usedNumbers;
    QSet<QString> usedTexts;
    for (const FieldDefinition& field : std::as_const(structure_.dbStructure_)) {
        if (field.type != FieldType::Image)
            continue;
        SqlStatement statement = SQLiteHelper::prepareSql(
            QStringLiteral("SELECT %1 FROM data_table").arg(field.columnName()), db);
        if (!statement)
            return std::nullopt;
        SqlStatement::Step step;
        while ((step = statement.step()) == SqlStatement::Step::Row) {
            // A cell may hold the ID as an integer, a whole real or text; NULL and blobs name
            // nothing.
            switch (sqlite3_column_type(statement.handle(), 0)) {
            case SQLITE_INTEGER:
                usedNumbers.insert(SQLiteHelper::integer64FromColumn(0, statement));
                break;
            case SQLITE_FLOAT: {
                const double v = SQLiteHelper::doubleFromColumn(0, statement);
                if (isIntegral(v))
                    usedNumbers.insert(qint64(v));
                break;
            }
            case SQLITE_TEXT:
                usedTexts.insert(SQLiteHelper::stringFromColumn(0, statement));
                break;
            default:
                break;
            }
        }
        if (step == SqlStatement::Step::Failed)
            return std::nullopt;
    }

    QStringList unused;
    for (const QString& name : std::as_const(candidates)) {
        bool isNumber = false;
        const qint64 number = name.toLongLong(&isNumber);
        const QString partnerKey = name.toUpper() + QStringLiteral("_FR");
        // Example: cell value 12 keeps "12" and "12_fr", and text "a.jpg" keeps "a.jpg". "012"
        // parses to 12, so the integer 12 keeps it too.
        if ((isNumber && usedNumbers.contains(number)) || usedTexts.contains(name)) {
            fullResolution.remove(partnerKey);
            continue;
        }
        unused << name;
        // An unused candidate takes its partner along, and the partner is erased so it is not
        // listed twice.
        if (const auto it = fullResolution.find(partnerKey); it != fullResolution.end()) {
            unused << it.value();
            fullResolution.erase(it);
        }
    }
    // Partners still left have no candidate of their own name, so they are listed as unused.
    for (const QString& name : std::as_const(fullResolution))
        unused << name;
    return unused;
}

void DBManager::convertImagesToJPEG(const UpgradeProgress& progress)
{
    QDir dir(imagesPath());
    // Only visible files are listed, and each one is re-encoded in place.
    const QStringList entries = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    const qsizetype total = entries.size();
    for (qsizetype i = 0; i < total; ++i) {
        // The callback gets the count done and the total, for example (0,3), (1,3), (2,3) and then
        // (3,3). A false answer stops the conversion, leaves the remaining files as they are and
        // skips the final call.
        if (progress && !progress(i, total))
            return;
        // The result is ignored: a file that fails to convert stays as it was.
        convertPictureToJpeg(dir.filePath(entries.at(i)));
    }
    if (progress)
        progress(total, total);
}

bool DBManager::convertPictureToJpeg(const QString& path)
{
    // A picture past the decoder's bounds reads as none and stays as it is.
    const QImage picture = Pictures::decodeFile(path);
    if (picture.isNull())
        return true;
    const QByteArray jpeg = Pictures::encodeJpeg(picture, 0.75);
    // An empty encoding leaves the original file in place and still counts as success; otherwise
    // the file is replaced through an atomic write.
    return jpeg.isEmpty() || Pictures::writeFileAtomically(path, jpeg);
}
