// Copying records between two bundles' records tables in SQL, as the load and an add would.
#include "RecordRowCopy.h"

#include "RecordStore.h"
#include "RowFormChecks.h"
#include "SQLiteHelper.h"
#include "SqliteRealText.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace rowforms;

// SQLite takes no more arguments to a function: the ID, the two times and the values.
constexpr int kMostColumns = 120;
std::atomic<bool> g_pages{true};
std::atomic<int> g_pageCopies{0};
std::atomic<int> g_readsTrusted{0};

// The value the target stores for a value of the source carried by SQL (carriedBySql): the value
// as it is held, every empty one too, but picture bytes, which stand for no picture.
QString columnExpression(FieldStorage storage, const QString& column)
{
    if (storage == FieldStorage::Picture)
        return QStringLiteral("CASE WHEN typeof(%1) = 'blob' THEN 0 ELSE %1 END").arg(column);
    return column;
}

// What the statement's functions share: the rows asked for and what became of each.
struct Plan {
    // Converted: carried, but the target stores it otherwise than the source (see storedAsIs).
    enum class State : char { Unseen, Copied, Left, Converted };

    const QList<RecordRowCopy::Row>& rows; // rising source IDs
    QList<FieldStorage> storages;
    QList<State> states;
    qsizetype last = 0;        // the row last found
    qsizetype notAskedFor = 0; // rows of the source checkRow met that were not asked for

    // The row of source ID `id`, or -1. The table is read in the rows' order: mostly the one
    // after the last.
    qsizetype find(qint64 id)
    {
        for (const qsizetype at : {last, last + 1})
            if (at < rows.size() && rows.at(at).fromId == id)
                return last = at;
        const auto it = std::lower_bound(
            rows.cbegin(), rows.cend(), id,
            [](const RecordRowCopy::Row& row, qint64 wanted) { return row.fromId < wanted; });
        if (it == rows.cend() || it->fromId != id)
            return -1;
        return last = it - rows.cbegin();
    }
};

// cx_take(id, created, modified, value...): 1 when the row is one asked for and is copied as it
// is, 0 otherwise. A row asked for that holds a value only an add writes the same way, or other
// times than were read, is left for the caller.
void takeRow(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* plan = static_cast<Plan*>(sqlite3_user_data(context));
    const qsizetype at = plan->find(sqlite3_value_int64(values[0]));
    if (at < 0) {
        sqlite3_result_int(context, 0);
        return;
    }
    Plan::State& state = plan->states[at];
    // Two rows of one ID: which of them was read cannot be told.
    if (state != Plan::State::Unseen) {
        sqlite3_result_error(context, "one record ID on two rows", -1);
        return;
    }
    const RecordRowCopy::Row& row = plan->rows.at(at);
    const double created = sqlite3_value_double(values[1]);
    // A creation time of 0 stands for the moment of the add.
    bool carried =
        created == row.created && created != 0 && sqlite3_value_double(values[2]) == row.modified;
    for (int i = 3; i < count && carried; ++i)
        carried = carriedBySql(plan->storages.at(i - 3), ArgumentValue{values[i]});
    state = carried ? Plan::State::Copied : Plan::State::Left;
    sqlite3_result_int(context, carried ? 1 : 0);
}

// cx_check(id, created, modified, value...): sorts a row as takeRow does, and a row it would
// copy whose values the target stores otherwise than the source holds them as Converted.
void checkRow(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* plan = static_cast<Plan*>(sqlite3_user_data(context));
    const qsizetype at = plan->find(sqlite3_value_int64(values[0]));
    sqlite3_result_null(context);
    if (at < 0) {
        ++plan->notAskedFor;
        return;
    }
    const RecordRowCopy::Row& row = plan->rows.at(at);
    const double created = sqlite3_value_double(values[1]);
    bool carried =
        created == row.created && created != 0 && sqlite3_value_double(values[2]) == row.modified;
    bool asIs = true;
    for (int i = 3; i < count && carried; ++i) {
        const ArgumentValue value{values[i]};
        carried = carriedBySql(plan->storages.at(i - 3), value);
        asIs = asIs && carried && storedAsIs(plan->storages.at(i - 3), value);
    }
    plan->states[at] = !carried ? Plan::State::Left
                       : asIs   ? Plan::State::Copied
                                : Plan::State::Converted;
}

// cx_kept(id): 1 for a row of the source the target keeps as it is.
void keptRow(sqlite3_context* context, int, sqlite3_value** values)
{
    auto* plan = static_cast<Plan*>(sqlite3_user_data(context));
    const qsizetype at = plan->find(sqlite3_value_int64(values[0]));
    sqlite3_result_int(context, at >= 0 && plan->states.at(at) == Plan::State::Copied ? 1 : 0);
}

// cx_to_id(id): the target ID of a row asked for.
void targetId(sqlite3_context* context, int, sqlite3_value** values)
{
    auto* plan = static_cast<Plan*>(sqlite3_user_data(context));
    const qsizetype at = plan->find(sqlite3_value_int64(values[0]));
    if (at < 0)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, plan->rows.at(at).toId);
}

// A connection of its own to a file the copy makes, closed whatever happens.
struct RawConnection {
    sqlite3* handle = nullptr;
    ~RawConnection() { sqlite3_close_v2(handle); }
};

// Runs `sql` on `db`, handing each row to `row`; false when it fails. Unlike the layer's
// statements a failure leaves the connection open: the copy then goes the long way.
bool run(sqlite3* db, const QString& sql, const std::function<void(sqlite3_stmt*)>& row = {})
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        if (row)
            row(statement);
    return sqlite3_finalize(statement) == SQLITE_OK && rc == SQLITE_DONE;
}

// What a copy of the pages of database `schema` carries besides its rows: each part of its
// schema (type, name, table, SQL; in the order they were made), and the numbers its header keeps.
struct FileShape {
    QList<QStringList> parts;
    QStringList header;
};

std::optional<FileShape> fileShape(sqlite3* db, const QString& schema)
{
    const auto texts = [](sqlite3_stmt* statement) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            row << (sqlite3_column_type(statement, c) == SQLITE_NULL
                        ? QString()
                        : QString::fromUtf8(
                              reinterpret_cast<const char*>(sqlite3_column_text(statement, c))));
        return row;
    };
    FileShape shape;
    const QString name = SQLiteHelper::quotedName(schema);
    if (!run(db,
             QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_master ORDER BY rowid")
                 .arg(name),
             [&](sqlite3_stmt* statement) { shape.parts << texts(statement); }))
        return std::nullopt;
    for (const QString& sql :
         {QStringLiteral("PRAGMA %1.user_version"), QStringLiteral("PRAGMA %1.application_id"),
          QStringLiteral("PRAGMA %1.journal_mode"), QStringLiteral("PRAGMA %1.auto_vacuum")})
        if (!run(db, sql.arg(name),
                 [&](sqlite3_stmt* statement) { shape.header << texts(statement); }))
            return std::nullopt;
    return shape;
}

// The columns `target` (a table's text) adds at its end to `source` (the same table's text in
// the source), each a plain name as the store adds a column it finds missing; nothing when the
// two differ otherwise.
std::optional<QStringList> addedColumns(const QStringList& source, const QStringList& target)
{
    const QString& from = source.value(3);
    const QString& to = target.value(3);
    if (source.value(0) != QStringLiteral("table") || target.value(0) != source.value(0) ||
        target.value(1) != source.value(1) || !from.endsWith(QLatin1Char(')')) ||
        !to.endsWith(QLatin1Char(')')) || !to.startsWith(from.chopped(1) + QStringLiteral(", ")))
        return std::nullopt;
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QStringList names = to.mid(from.size() + 1).chopped(1).split(QStringLiteral(", "));
    for (const QString& name : names)
        if (!plainName.match(name).hasMatch())
            return std::nullopt;
    return names;
}

// The SQL that makes the parts of the target's schema the source lacks, in the order the target
// made them; nothing when the source holds a part the target does not, or the records table
// otherwise. A template's tables are made when first written, so an older copy may lack some,
// and a column the store adds to a table that lacks it.
std::optional<QStringList> missingParts(sqlite3* db)
{
    const std::optional<FileShape> target = fileShape(db, QStringLiteral("main"));
    const std::optional<FileShape> source = fileShape(db, QStringLiteral("cx_source"));
    if (!target || !source || target->header != source->header)
        return std::nullopt;
    const auto isRecords = [](const QStringList& part) {
        return part.value(1) == QStringLiteral("data_table");
    };
    bool records = false;
    QStringList missing;
    QList<QStringList> grown; // the target's parts the source holds with fewer columns
    for (const QStringList& part : source->parts) {
        records = records || isRecords(part);
        if (target->parts.contains(part))
            continue;
        std::optional<QStringList> added;
        for (const QStringList& wider : target->parts)
            if (!isRecords(part) && (added = addedColumns(part, wider)))
                break;
        if (!added)
            return std::nullopt;
        for (const QString& column : *added)
            missing << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                           .arg(SQLiteHelper::quotedName(part.value(1)), column);
        QStringList wider = part;
        wider[3] = part.value(3).chopped(1) + QStringLiteral(", ") +
                   added->join(QStringLiteral(", ")) + QLatin1Char(')');
        grown << wider;
    }
    if (!records)
        return std::nullopt;
    for (const QStringList& part : target->parts) {
        // The sequence table and a constraint's index come with the table that needs them.
        if (source->parts.contains(part) || grown.contains(part) ||
            part.value(1) == QStringLiteral("sqlite_sequence") ||
            part.value(3).isEmpty())
            continue;
        missing << part.value(3);
    }
    return missing;
}

// The tables of the target but its records table, `sqlite_sequence` last: rows put into a
// table with an AUTOINCREMENT key move it.
std::optional<QStringList> ownTables(sqlite3* db)
{
    QStringList tables;
    bool sequence = false;
    if (!run(db,
             QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND "
                            "name <> 'data_table' ORDER BY name"),
             [&](sqlite3_stmt* statement) {
                 const QString name = QString::fromUtf8(
                     reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                 if (name == QStringLiteral("sqlite_sequence"))
                     sequence = true;
                 else
                     tables << name;
             }))
        return std::nullopt;
    if (sequence)
        tables << QStringLiteral("sqlite_sequence");
    return tables;
}

// The rows of the source sorted (checkRow) into the plan's states, and the parts of the target's
// schema its file lacks; false when the copy cannot take the source's pages: a row asked for
// under another ID, a field into another, a target that holds records or another schema, a row
// whose values the target stores otherwise.
bool pagesServe(sqlite3* db, const QList<RecordRowCopy::Column>& columns, Plan& plan,
                const QStringList& taken, const RecordRowCopy::SourceRead* read,
                std::optional<QStringList>& missing)
{
    for (const RecordRowCopy::Row& row : plan.rows)
        if (row.fromId != row.toId)
            return false;
    QSet<QString> wanted{QStringLiteral("id"), QStringLiteral("create_date"),
                         QStringLiteral("edit_date")};
    for (const RecordRowCopy::Column& column : columns) {
        if (column.fromFieldId != column.toFieldId)
            return false;
        wanted.insert(QString::number(column.toFieldId));
    }
    bool empty = false;
    QSet<QString> present;
    if (!run(db, QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM main.data_table)"),
             [&](sqlite3_stmt* statement) { empty = sqlite3_column_int(statement, 0) == 1; }) ||
        !empty ||
        !run(db, QStringLiteral("PRAGMA main.table_info(data_table)"),
             [&](sqlite3_stmt* statement) {
                 present.insert(QString::fromUtf8(
                     reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))));
             }) ||
        present != wanted)
        return false;
    missing = missingParts(db);
    if (!missing)
        return false;
    // The source's rows were checked as they were read, and the file (read under this
    // transaction meanwhile, so nobody commits to it) still stands as it stood then: a row of
    // each ID is as it was read.
    if (read && read->file.known && read->rows >= plan.rows.size() &&
        RecordRowCopy::stampOf(db, "cx_source") == read->file) {
        plan.states.fill(Plan::State::Copied);
        for (const qint64 id : read->byThemselves)
            if (const qsizetype at = plan.find(id); at >= 0)
                plan.states[at] = Plan::State::Left;
        for (const qint64 id : read->otherwise)
            if (plan.find(id) >= 0)
                return false;
        plan.notAskedFor = read->rows - plan.rows.size();
        ++g_readsTrusted;
        return true;
    }
    const bool sorted = run(db, QStringLiteral("SELECT cx_check(%1) FROM cx_source.data_table AS s")
                                    .arg(taken.join(QStringLiteral(", "))));
    return sorted && !plan.states.contains(Plan::State::Converted);
}

const QString kDropNotKept = QStringLiteral("DELETE FROM main.data_table WHERE NOT cx_kept(id)");

// Deletes the rows asked for that are not copied, one by one by their IDs.
bool dropRows(sqlite3* db, const Plan& plan)
{
    sqlite3_stmt* drop = nullptr;
    bool dropped = true;
    for (qsizetype i = 0; i < plan.rows.size() && dropped; ++i) {
        if (plan.states.at(i) == Plan::State::Copied)
            continue;
        dropped = (drop || sqlite3_prepare_v2(db, "DELETE FROM main.data_table WHERE id = ?1", -1,
                                              &drop, nullptr) == SQLITE_OK) &&
                  sqlite3_bind_int64(drop, 1, plan.rows.at(i).fromId) == SQLITE_OK &&
                  sqlite3_step(drop) == SQLITE_DONE && sqlite3_reset(drop) == SQLITE_OK;
    }
    return sqlite3_finalize(drop) == SQLITE_OK && dropped;
}

// The file SQLite holds open for `schema` of `db`. Read through this handle only: a descriptor of
// our own on that file, once closed, would drop every lock this process holds on it, the read
// transaction's with them, and another program could then commit to it under our reads.
sqlite3_file* heldFile(sqlite3* db, const char* schema)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return nullptr;
    return file;
}

bool writeAll(int fd, const char* bytes, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// The file of `schema` of `db` as it stands under the caller's read transaction, written whole
// to the new file `to` with the permission bits `mode`: a few large reads and writes, where a
// copy through the pager moves one page at a time. False, with nothing left at `to`, when it
// fails.
bool copyHeldFile(sqlite3* db, const char* schema, const QByteArray& to, mode_t mode)
{
    sqlite3_file* file = heldFile(db, schema);
    sqlite3_int64 size = 0;
    if (!file || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return false;
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // Small enough to stay in the processor's cache, large enough that the calls cost nothing.
    constexpr int kPiece = 256 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    bool copied = true;
    for (sqlite3_int64 done = 0; done < size && copied;) {
        const int want = int(std::min<sqlite3_int64>(kPiece, size - done));
        copied = file->pMethods->xRead(file, piece.get(), want, done) == SQLITE_OK &&
                 writeAll(fd, piece.get(), want);
        done += want;
    }
    copied = ::close(fd) == 0 && copied;
    if (!copied)
        ::unlink(to.constData());
    return copied;
}

// The source's pages copied into a new file, which then takes the target's own tables, keeps
// only the rows to copy and replaces the target's file: the rows never go through SQL one by
// one. Only where pagesServe() said so; false, with the target as it was, when it fails.
bool copyPages(SqlConnection& db, Plan& plan, const QStringList& missing)
{
    const char* name = sqlite3_db_filename(db.handle(), "main");
    if (!name || !*name)
        return false;
    const QString target = QString::fromUtf8(name);
    const QString pages = target + QStringLiteral("-pages");
    const QByteArray pagesName = QFile::encodeName(pages);
    QFile::remove(pages);
    // The new file takes the place of the target's and keeps its mode.
    struct stat targetStatus {};
    bool copied = ::stat(name, &targetStatus) == 0 &&
                  copyHeldFile(db.handle(), "cx_source", pagesName, targetStatus.st_mode & 0777);
    {
        RawConnection file;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
        int off = 0;
        copied =
            copied &&
            sqlite3_open_v2(pagesName.constData(), &file.handle, flags, nullptr) == SQLITE_OK &&
            sqlite3_db_config(file.handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off) == SQLITE_OK &&
            sqlite3_db_config(file.handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &off) == SQLITE_OK &&
            // A file nobody reads before it replaces the target: no journal, no flush.
            run(file.handle, QStringLiteral("PRAGMA journal_mode = OFF")) &&
            run(file.handle, QStringLiteral("PRAGMA synchronous = OFF"));
        sqlite3_stmt* attach = nullptr;
        const QByteArray uri = QUrl::fromLocalFile(target).toEncoded() + "?mode=ro";
        copied = copied &&
                 sqlite3_prepare_v2(file.handle, "ATTACH DATABASE ?1 AS cx_target", -1, &attach,
                                    nullptr) == SQLITE_OK &&
                 sqlite3_bind_text(attach, 1, uri.constData(), int(uri.size()), SQLITE_TRANSIENT) ==
                     SQLITE_OK &&
                 sqlite3_step(attach) == SQLITE_DONE;
        sqlite3_finalize(attach);
        const std::optional<QStringList> tables = copied ? ownTables(db.handle()) : std::nullopt;
        copied = tables &&
                 sqlite3_create_function(file.handle, "cx_kept", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                         &plan, keptRow, nullptr, nullptr) == SQLITE_OK &&
                 run(file.handle, QStringLiteral("BEGIN"));
        for (qsizetype m = 0; copied && m < missing.size(); ++m)
            copied = run(file.handle, missing.at(m));
        for (qsizetype t = 0; copied && t < tables->size(); ++t) {
            const QString table = SQLiteHelper::quotedName(tables->at(t));
            copied =
                run(file.handle, QStringLiteral("DELETE FROM main.%1").arg(table)) &&
                run(file.handle, QStringLiteral("INSERT INTO main.%1 SELECT * FROM cx_target.%1 "
                                                "ORDER BY rowid")
                                     .arg(table));
        }
        // Mostly every row stays: then none is looked at again. Where every row was asked for,
        // those that go are found by their IDs.
        const bool allAskedFor = plan.notAskedFor == 0;
        copied = copied &&
                 (allAskedFor ? dropRows(file.handle, plan) : run(file.handle, kDropNotKept)) &&
                 run(file.handle, QStringLiteral("COMMIT"));
    }
    if (copied && std::rename(pagesName.constData(), QFile::encodeName(target).constData()) == 0) {
        ++g_pageCopies;
        return true;
    }
    QFile::remove(pages);
    return false;
}

} // namespace

void RecordRowCopy::TestHook::setPageCopy(bool on)
{
    g_pages.store(on);
}

int RecordRowCopy::TestHook::pageCopies()
{
    return g_pageCopies.load();
}

int RecordRowCopy::TestHook::readsTrusted()
{
    return g_readsTrusted.load();
}

namespace {

RecordRowCopy::FileStamp stampFrom(const struct stat& status, const unsigned char (&counter)[4])
{
    RecordRowCopy::FileStamp stamp;
    stamp.known = true;
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    stamp.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changed = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    stamp.changeCounter = quint32(counter[0]) << 24 | quint32(counter[1]) << 16 |
                          quint32(counter[2]) << 8 | quint32(counter[3]);
    return stamp;
}

} // namespace

RecordRowCopy::FileStamp RecordRowCopy::stampOf(const QString& databaseFile)
{
    const QByteArray name = QFile::encodeName(databaseFile);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status {};
    unsigned char counter[4] = {};
    const bool read = ::fstat(fd, &status) == 0 && ::pread(fd, counter, 4, 24) == 4;
    ::close(fd);
    return read ? stampFrom(status, counter) : FileStamp{};
}

RecordRowCopy::FileStamp RecordRowCopy::stampOf(sqlite3* db, const char* schema)
{
    const char* name = sqlite3_db_filename(db, schema);
    sqlite3_file* file = heldFile(db, schema);
    struct stat status {};
    unsigned char counter[4] = {};
    sqlite3_int64 size = -1;
    // The file at that name is the one SQLite holds, as far as its size tells.
    if (!name || !*name || !file || ::stat(name, &status) != 0 ||
        file->pMethods->xFileSize(file, &size) != SQLITE_OK || size != status.st_size ||
        file->pMethods->xRead(file, counter, 4, 24) != SQLITE_OK)
        return {};
    return stampFrom(status, counter);
}

RecordRowCopy::RowForm RecordRowCopy::timesForm(sqlite3_stmt* s)
{
    return rowforms::timesForm(ArgumentValue{sqlite3_column_value(s, 1)},
                               ArgumentValue{sqlite3_column_value(s, 2)});
}

RecordRowCopy::RowForm RecordRowCopy::valueForm(FieldStorage storage, sqlite3_value* value)
{
    return formOf(storage, ArgumentValue{value});
}

RecordRowCopy::RowForm RecordRowCopy::valueForm(FieldStorage storage, const HeldValue& value)
{
    return formOf(storage, value);
}

std::optional<QList<qsizetype>> RecordRowCopy::copy(SqlConnection& db, const QString& sourceBundle,
                                                    const QList<Column>& columns,
                                                    const QList<Row>& rows, const SourceRead* read)
{
    if (!db || columns.size() > kMostColumns)
        return std::nullopt;
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (rows.at(i - 1).fromId >= rows.at(i).fromId)
            return std::nullopt;
    Plan plan{rows, {}, QList<Plan::State>(rows.size(), Plan::State::Unseen)};

    QStringList targets{QStringLiteral("id")};
    QStringList expressions{QStringLiteral("cx_to_id(s.id)")};
    QStringList taken{QStringLiteral("s.id"), QStringLiteral("s.create_date"),
                      QStringLiteral("s.edit_date")};
    for (const Column& column : columns) {
        const FieldStorage storage = fieldTypeTraits(column.type).storage;
        const QString from = QStringLiteral("s.") + SQLiteHelper::fieldColumn(column.fromFieldId);
        plan.storages.append(storage);
        targets.append(SQLiteHelper::fieldColumn(column.toFieldId));
        expressions.append(columnExpression(storage, from));
        taken.append(from);
    }
    targets << QStringLiteral("create_date") << QStringLiteral("edit_date");
    // The times as they are held, every digit kept.
    expressions << QStringLiteral("s.create_date") << QStringLiteral("s.edit_date");

    sqlite3* handle = db.handle();
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    if (sqlite3_create_function(handle, "cx_take", int(taken.size()), flags, &plan, takeRow,
                                nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(handle, "cx_to_id", 1, flags, &plan, targetId, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function(handle, "cx_check", int(taken.size()), flags, &plan, checkRow,
                                nullptr, nullptr) != SQLITE_OK)
        return std::nullopt;
    const auto forget = [handle, &taken] {
        sqlite3_create_function(handle, "cx_take", int(taken.size()), SQLITE_UTF8, nullptr, nullptr,
                                nullptr, nullptr);
        sqlite3_create_function(handle, "cx_check", int(taken.size()), SQLITE_UTF8, nullptr,
                                nullptr, nullptr, nullptr);
        sqlite3_create_function(handle, "cx_to_id", 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                nullptr);
    };

    // In the source's order, which is the order of the target IDs: each row goes at the end of
    // the target's table.
    const QString sql =
        QStringLiteral("INSERT INTO main.data_table (%1) SELECT %2 FROM cx_source.data_table AS s "
                       "WHERE cx_take(%3) ORDER BY s.rowid")
            .arg(targets.join(QStringLiteral(", ")), expressions.join(QStringLiteral(", ")),
                 taken.join(QStringLiteral(", ")));
    // A failed step closes the connection, and the transaction goes with it.
    const bool attached =
        SQLiteHelper::attachForReading(db, sourceBundle, QStringLiteral("cx_source"));
    // The rows checked are the rows whose pages are copied: one read of the source.
    std::optional<QStringList> missing;
    bool byPages = false;
    if (attached && g_pages.load() && run(handle, QStringLiteral("BEGIN"))) {
        byPages = pagesServe(handle, columns, plan, taken, read, missing) &&
                  copyPages(db, plan, *missing);
        if (!byPages) { // the rows go over in SQL after all
            plan.states.fill(Plan::State::Unseen);
            plan.notAskedFor = 0;
        }
        if (!run(handle, QStringLiteral("COMMIT")))
            run(handle, QStringLiteral("ROLLBACK"));
    }
    const bool copied =
        attached && (byPages || (SQLiteHelper::executeSql(QStringLiteral("BEGIN"), db) &&
                                 SQLiteHelper::executeSql(sql, db) &&
                                 SQLiteHelper::commitTransactionForDatabase(db)));
    if (db)
        forget();
    if (!copied)
        return std::nullopt;
    QList<qsizetype> left;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (plan.states.at(i) != Plan::State::Copied)
            left.append(i);
    return left;
}

bool RecordRowCopy::restoreAsHeld(SqlConnection& db, const QString& sourceBundle,
                                  const QList<Column>& columns, const QList<Row>& rows)
{
    if (rows.isEmpty())
        return true;
    QStringList sets;
    for (const Column& column : columns) {
        const QString to = SQLiteHelper::fieldColumn(column.toFieldId);
        const QString from = QStringLiteral("s.") + SQLiteHelper::fieldColumn(column.fromFieldId);
        // A picture came in under a new ID; where the source holds none, what it holds stays.
        if (fieldTypeTraits(column.type).storage == FieldStorage::Picture)
            sets << QStringLiteral("%1 = CASE WHEN %2 IS NULL OR (typeof(%2) <> 'blob' AND "
                                   "CAST(%2 AS INTEGER) <= 0) THEN %2 ELSE data_table.%1 END")
                        .arg(to, from);
        else
            sets << QStringLiteral("%1 = %2").arg(to, from);
    }
    // A creation time of 0 stands for the moment of the add, which keeps the times it gave.
    for (const QString& time : {QStringLiteral("create_date"), QStringLiteral("edit_date")})
        sets << QStringLiteral("%1 = CASE WHEN ifnull(CAST(s.create_date AS REAL), 0.0) = 0 "
                               "THEN data_table.%1 ELSE s.%1 END")
                    .arg(time);
    if (!SQLiteHelper::attachForReading(db, sourceBundle, QStringLiteral("cx_source")) ||
        !SQLiteHelper::executeSql(QStringLiteral("BEGIN"), db))
        return false;
    SqlStatement update = SQLiteHelper::prepareSql(
        QStringLiteral("UPDATE main.data_table SET %1 FROM cx_source.data_table AS s "
                       "WHERE s.id = ?1 AND main.data_table.id = ?2 AND "
                       "ifnull(CAST(s.create_date AS REAL), 0.0) = ?3 AND "
                       "ifnull(CAST(s.edit_date AS REAL), 0.0) = ?4")
            .arg(sets.join(QStringLiteral(", "))),
        db);
    bool restored = bool(update);
    for (qsizetype i = 0; restored && i < rows.size(); ++i)
        restored = update.bind(1, rows.at(i).fromId) && update.bind(2, rows.at(i).toId) &&
                   update.bind(3, rows.at(i).created) && update.bind(4, rows.at(i).modified) &&
                   update.step() == SqlStatement::Step::Done && update.reset();
    update.finalize();
    // A failed step closes the connection, and the transaction goes with it.
    return restored && SQLiteHelper::commitTransactionForDatabase(db);
}
