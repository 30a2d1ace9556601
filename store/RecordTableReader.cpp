// Reading the records table: each row's values packed as the records in memory keep them.
#include "RecordTableReader.h"

#include "FieldType.h"
#include "RowFormChecks.h"
#include "SQLiteHelper.h"
#include "SqliteRealText.h"
#include "ValueConversions.h"

#include <sqlite3.h>

#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// The text SQLite gives for a real, in plain decimal when it would use an exponent (so that
// number parsers that know no exponents read it), with SQLite's 15 significant digits.
QByteArray realText(double value, const char* sqliteText, int size)
{
    const QByteArray text(sqliteText, size);
    if (!text.contains('e') && !text.contains('E'))
        return text;
    if (!std::isfinite(value) || value == 0)
        return text;
    const int magnitude = int(std::floor(std::log10(std::abs(value))));
    const int decimals = std::clamp(14 - magnitude, 1, 340);
    QByteArray plain = QByteArray::number(value, 'f', decimals);
    while (plain.endsWith('0') && !plain.endsWith(".0"))
        plain.chop(1);
    return plain;
}

// "a,b,…": the first two parts, when there are two or more.
bool splitPair(const char* text, int size, int* firstEnd, int* secondBegin, int* secondEnd)
{
    const char* comma = static_cast<const char*>(memchr(text, ',', size_t(size)));
    if (!comma)
        return false;
    *firstEnd = int(comma - text);
    *secondBegin = *firstEnd + 1;
    const char* next =
        static_cast<const char*>(memchr(comma + 1, ',', size_t(size - *secondBegin)));
    *secondEnd = next ? int(next - text) : size;
    return true;
}

// While a large load grows the heap, the heap's new room is asked for in huge pages: faulting
// hundreds of megabytes in 4 KiB at a time takes as long as reading the rows. The heap grows
// in steps of kStep while this lives, and each step is advised before most of it is touched:
// every reading thread asks, as any of them may take the new room first. Only the room above
// the heap's top at the start is advised.
class HeapGrowthInHugePages {
public:
#if defined(__linux__) && defined(__GLIBC__)
    HeapGrowthInHugePages() : advised_(reinterpret_cast<quintptr>(sbrk(0)))
    {
        mallopt(M_TOP_PAD, kStep);
    }
    ~HeapGrowthInHugePages()
    {
        mallopt(M_TOP_PAD, kDefaultTopPad);
    }
    HeapGrowthInHugePages(const HeapGrowthInHugePages&) = delete;
    HeapGrowthInHugePages& operator=(const HeapGrowthInHugePages&) = delete;

    // Cheap enough to call every few hundred records, from any thread: the heap's top is read
    // without a call to the kernel, and a thread that finds another advising goes on.
    void adviseNewRoom()
    {
        const std::unique_lock lock(advising_, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        const auto top = reinterpret_cast<quintptr>(sbrk(0));
        const quintptr first = (advised_ + kHugePage - 1) & ~(kHugePage - 1);
        if (top > first + kHugePage) {
            madvise(reinterpret_cast<void*>(first), top - first, MADV_HUGEPAGE);
            advised_ = top;
        }
    }

private:
    static constexpr quintptr kHugePage = quintptr(2) << 20;
    static constexpr int kStep = 32 << 20;
    static constexpr int kDefaultTopPad = 128 << 10; // glibc's own
    quintptr advised_;                               // the heap's top when last advised
    std::mutex advising_;
#else
    void adviseNewRoom() {}
#endif
};

// A text-kind column's value as the record keeps it, given to `pack` as UTF-8 bytes and their
// size: as SQLite reads it as text, reals in plain decimal. Numbers are written here when that is
// sure to give SQLite's text. `v` is the column's value in the current row: asking it rather than
// the statement saves a lookup of the column for every question. Answers what the column held, as
// a copy of the row asks it.
template <typename Pack> RecordRowCopy::HeldValue packColumnText(sqlite3_value* v, const Pack& pack)
{
    RecordRowCopy::HeldValue held;
    held.sqliteType = sqlite3_value_type(v);
    switch (held.sqliteType) {
    case SQLITE_INTEGER: {
        held.integerValue = sqlite3_value_int64(v);
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, held.integerValue);
        pack(digits, int(written.ptr - digits));
        return held;
    }
    case SQLITE_FLOAT: {
        const double value = sqlite3_value_double(v);
        held.realValue = value;
        char fast[kSqliteRealTextRoom];
        if (const std::size_t size = sqliteRealText(value, fast)) {
            held.plainRealText = true;
            pack(fast, int(size));
            return held;
        }
        held.plainRealText = value == 0;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const QByteArray real = realText(value, text, sqlite3_value_bytes(v));
        pack(real.constData(), int(real.size()));
        return held;
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        held.utf8 = reinterpret_cast<const unsigned char*>(text);
        held.size = sqlite3_value_bytes(v);
        pack(text ? text : "", held.size);
        return held;
    }
    }
}

// Small enough that a block comes from the heap, not from a mapping of its own.
constexpr qsizetype kBlockRecords = 256;
constexpr qsizetype kBlockBytes = 64 << 10;

// Reading in parts: fewer IDs than this to a part are read in one pass (a connection of its own
// costs more than the part saves), and more parts than this wait for the same disk and memory:
// a fourth part gained no time over three, and took more processor time than it saved.
constexpr quint64 kPartIds = 16384;
constexpr int kMostParts = 3;
// A read of IDs and times only costs a few times less a row: parts pay from more rows. At 100k
// rows, one pass took no longer than the other copy's parts read beside it, and a sixth less
// processor time than three parts.
constexpr quint64 kTimesOnlyPartIds = 131072;

// The first and last row number; nothing without rows, or for a table without row numbers
// (made elsewhere), which is then read in one pass. Parts are ranges of row numbers, not of
// `id`: a table made elsewhere may hold IDs that are not its row numbers (empty, fractional),
// and ranges of those would miss rows.
std::optional<std::pair<qint64, qint64>> rowBounds(SqlConnection& db)
{
    // Prepared here rather than through SQLiteHelper, which closes the connection when a
    // statement cannot be prepared: a table without row numbers is no failure.
    sqlite3_stmt* s = nullptr;
    // One aggregate a query: each is then found at an end of the table, not by a scan.
    if (sqlite3_prepare_v2(
            db.handle(),
            "SELECT (SELECT min(rowid) FROM data_table), (SELECT max(rowid) FROM data_table)", -1,
            &s, nullptr) != SQLITE_OK ||
        !s) {
        sqlite3_finalize(s);
        return std::nullopt;
    }
    std::optional<std::pair<qint64, qint64>> bounds;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_INTEGER &&
        sqlite3_column_type(s, 1) == SQLITE_INTEGER)
        bounds = std::pair{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)};
    sqlite3_finalize(s);
    return bounds;
}

// A scan reads each page once: a few pages of cache serve it, and leave few holes in the heap
// when they go.
void useSmallPageCache(SqlConnection& db)
{
    sqlite3_exec(db.handle(), "PRAGMA cache_size = 64", nullptr, nullptr, nullptr);
}

} // namespace

// Records of one load kept together: their objects in one array and their packed values in one
// buffer, so that a record costs no allocation of its own. Each record's pointer shares the
// ownership of its block.
struct RecordTableReader::Block {
    // The records' values packed in `room` (RecordDict::Bytes::takeRoom), which the block takes.
    Block(qsizetype count, char* room)
        : count(count), room(room), records(new RecordDict[size_t(count)])
    {
    }
    const char* values() const
    {
        return room ? room.get() + RecordDict::Bytes::kRoomHead : nullptr;
    }

    struct FreeRoom {
        void operator()(char* room) const { std::free(room); }
    };
    qsizetype count;
    std::unique_ptr<char, FreeRoom> room;
    std::unique_ptr<RecordDict[]> records; // borrowing from `room`, and gone before it
};

class RecordTableReader::Blocks {
public:
    // Records whose values follow the layout `layout` (-1: values with keys).
    Blocks(BlockList& into, qint32 layout) : into_(into), layout_(layout) {}

    // The records of `blocks`, appended to `into` in their order; the list grows once, so that
    // it leaves no room behind in the heap as it would growing record by record.
    static void appendRecords(const BlockList& blocks, RecordList& into)
    {
        qsizetype count = into.size();
        for (const auto& block : blocks)
            count += block->count;
        into.reserve(count);
        for (const auto& block : blocks)
            for (qsizetype i = 0; i < block->count; ++i)
                into.append(RecordPtr(block, &block->records[size_t(i)]));
    }

    // A record whose values are `size` bytes at `begin` of the packing room.
    void add(qint64 recId, double created, double modified, qsizetype begin, qsizetype size)
    {
        pending_.append({recId, created, modified, begin, size});
    }
    bool full(qsizetype packedBytes) const
    {
        return pending_.size() >= kBlockRecords || packedBytes >= kBlockBytes;
    }
    // Moves the records added so far into a block of their own, which takes the room their
    // values were packed in (written once, not copied); `packed` is left with a room of
    // `nextRoom` bytes.
    void seal(RecordDict::Bytes& packed, qsizetype nextRoom)
    {
        if (pending_.isEmpty())
            return;
        auto block = std::make_shared<Block>(pending_.size(), packed.takeRoom());
        for (qsizetype i = 0; i < pending_.size(); ++i) {
            const Pending& p = pending_.at(i);
            RecordDict& record = block->records[size_t(i)];
            record.recId = p.recId;
            record.created = p.created;
            record.modified = p.modified;
            record.packed_.borrow(block->values() + p.begin, p.size, layout_);
        }
        into_.push_back(std::move(block));
        pending_.clear();
        if (nextRoom > 0)
            packed.reserve(nextRoom);
    }

private:
    struct Pending {
        qint64 recId;
        double created;
        double modified;
        qsizetype begin;
        qsizetype size;
    };
    BlockList& into_;
    qint32 layout_;
    QList<Pending> pending_;
};

bool RecordTableReader::readAll(SqlConnection& db, const FieldStructure& fields, RecordList& into)
{
    return readAll(db, fields, into, nullptr);
}

bool RecordTableReader::readAll(SqlConnection& db, const FieldStructure& fields, RecordList& into,
                                RecordRowCopy::SourceRead* forms, const QList<qint64>* keptFields)
{
    HeapGrowthInHugePages heap;
    heap.adviseNewRoom();
    BlockList blocks;
    if (!readRows(
            db, fields, {}, [&heap] { heap.adviseNewRoom(); }, blocks, forms, keptFields))
        return false;
    Blocks::appendRecords(blocks, into);
    return true;
}

bool RecordTableReader::readRanges(SqlConnection& db, const FieldStructure& fields,
                                   const QList<std::pair<qint64, qint64>>& ranges, RecordList& into)
{
    std::vector<RowRange> rows;
    rows.reserve(size_t(ranges.size()));
    for (const auto& [first, last] : ranges)
        rows.push_back({first, last});
    if (rows.empty())
        return true;
    BlockList blocks;
    if (!readRows(db, fields, rows, {}, blocks))
        return false;
    Blocks::appendRecords(blocks, into);
    return true;
}

bool RecordTableReader::readAllInParts(SqlConnection& db, const QString& bundlePath,
                                       const FieldStructure& fields, RecordList& into,
                                       RecordRowCopy::SourceRead* read,
                                       const QList<qint64>* keptFields)
{
    useSmallPageCache(db);
    // While `db` reads, no change can be written: every part's connection sees the same rows.
    if (!SQLiteHelper::executeSql(QStringLiteral("BEGIN"), db))
        return false;
    int parts = 1;
    quint64 span = 0;
    const auto bounds = rowBounds(db);
    if (bounds) {
        span = quint64(bounds->second) - quint64(bounds->first);
        parts = int(std::min<quint64>({quint64(kMostParts),
                                       quint64(std::max(1, QThread::idealThreadCount())),
                                       span / (fields.isEmpty() ? kTimesOnlyPartIds : kPartIds)}));
    }
    if (!db)
        return false;
    if (read)
        *read = {};
    bool whole = false;
    if (parts < 2) {
        whole = readAll(db, fields, into, read, keptFields);
    } else {
        std::vector<RowRange> ranges;
        const quint64 step = span / quint64(parts);
        for (int p = 0; p < parts; ++p) {
            const auto first = qint64(quint64(bounds->first) + step * quint64(p));
            const qint64 last = p + 1 < parts ? qint64(quint64(first) + step - 1) : bounds->second;
            ranges.push_back({first, last});
        }
        std::vector<BlockList> lists(static_cast<size_t>(parts));
        std::vector<char> done(size_t(parts), 0);
        std::vector<RecordRowCopy::SourceRead> forms(static_cast<size_t>(parts));
        HeapGrowthInHugePages heap;
        heap.adviseNewRoom();
        const std::function<void()> advise = [&heap] { heap.adviseNewRoom(); };
        const auto readPart = [&](size_t p) {
            SqlConnection own = SQLiteHelper::openDbToScanForThisThread(bundlePath);
            if (!own)
                return;
            useSmallPageCache(own);
            done[p] = readRows(own, fields, {&ranges[p], 1}, advise, lists[p],
                               read ? &forms[p] : nullptr, keptFields);
        };
        std::vector<std::thread> threads;
        std::vector<size_t> unstarted;
        for (size_t p = 1; p < size_t(parts); ++p) {
            try {
                threads.emplace_back(readPart, p);
            } catch (const std::system_error&) {
                unstarted.push_back(p);
            }
        }
        done[0] = readRows(db, fields, {&ranges[0], 1}, advise, lists[0],
                           read ? &forms[0] : nullptr, keptFields);
        for (const size_t p : unstarted)
            readPart(p);
        for (std::thread& thread : threads)
            thread.join();
        whole = std::all_of(done.cbegin(), done.cend(), [](char ok) { return ok != 0; });
        if (whole) {
            for (const RecordRowCopy::SourceRead& part : forms) {
                if (!read)
                    break;
                read->byThemselves.append(part.byThemselves);
                read->otherwise.append(part.otherwise);
            }
            BlockList all;
            for (BlockList& list : lists)
                all.insert(all.end(), std::make_move_iterator(list.begin()),
                           std::make_move_iterator(list.end()));
            lists.clear();
            Blocks::appendRecords(all, into);
        } else if (db) {
            // A part that could not be read (its own connection refused, say) is read here.
            lists.clear();
            whole = readAll(db, fields, into, read, keptFields);
        }
    }
    if (whole && read) {
        // Still under the read transaction, which holds the file since the first row was read:
        // nobody has committed to it meanwhile.
        const char* file = sqlite3_db_filename(db.handle(), "main");
        read->rows = into.size();
        read->file =
            file ? RecordRowCopy::stampOf(QString::fromUtf8(file)) : RecordRowCopy::FileStamp{};
    }
    return whole && SQLiteHelper::executeSql(QStringLiteral("COMMIT"), db);
}

bool RecordTableReader::readRows(SqlConnection& db, const FieldStructure& fields,
                                 std::span<const RowRange> ranges,
                                 const std::function<void()>& everyFewHundredRows, BlockList& into,
                                 RecordRowCopy::SourceRead* forms, const QList<qint64>* keptFields)
{
    QString sql = QStringLiteral("SELECT id, create_date, edit_date");
    for (const FieldDefinition& field : fields)
        sql += QStringLiteral(", ") + field.columnName();
    sql += QStringLiteral(" FROM data_table");
    if (!ranges.empty())
        sql += QStringLiteral(" WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid");
    SqlStatement statement = SQLiteHelper::prepareSql(sql, db);
    if (!statement)
        return false;

    using Kind = RecordDict::Kind;
    struct Column {
        qint64 id;
        FieldStorage storage;
        Kind kind;
        bool kept; // its values go into the records
    };
    QList<Column> columns;
    constexpr RecordRowCopy::RowForm ByItself = RecordRowCopy::RowForm::ByItself;
    // Every row has one value of each column with stored values, in column order: their fields
    // and kinds are kept once, in the layout of the load.
    QList<std::pair<qint64, Kind>> packedColumns;
    for (const FieldDefinition& field : fields) {
        const FieldStorage storage = fieldTypeTraits(field.type).storage;
        Kind kind = Kind::Text;
        switch (storage) {
        case FieldStorage::Text:
        case FieldStorage::Number:
            kind = Kind::Text;
            break;
        case FieldStorage::TextPair:
            kind = Kind::TextPair;
            break;
        case FieldStorage::NumberPair:
            kind = Kind::RealPair;
            break;
        case FieldStorage::Picture:
        case FieldStorage::Choice:
            kind = Kind::Integer;
            break;
        case FieldStorage::Password:
            kind = Kind::Password;
            break;
        case FieldStorage::None:
            break;
        }
        const bool kept = !keptFields || keptFields->contains(field.id);
        columns.append({field.id, storage, kind, kept});
        if (storage != FieldStorage::None && kept)
            packedColumns.append({field.id, kind});
    }
    const qint32 layout = RecordDict::layoutOf(packedColumns);

    sqlite3_stmt* s = statement.handle();
    // The rows' values are packed one after the other into a room; every few hundred rows the
    // room, shrunk to their size, becomes their block's (Blocks), and packing goes on in another.
    // Without values, no room: a room is new memory the kernel clears page by page.
    RecordDict packing;
    const qsizetype packingRoom = packedColumns.isEmpty() ? 0 : kBlockBytes + 1024;
    packing.reserve(packingRoom);
    Blocks blocks(into, layout);
    // Without a layout (no more can be kept), each value is packed with its key.
    const auto packKey = [&packing, layout](const Column& column) {
        if (layout < 0)
            packing.packKey(column.id, column.kind);
    };
    qsizetype rows = 0;
    // One pass of the statement for each range, or one for the whole table.
    size_t range = 0;
    const auto startRange = [&] {
        const RowRange& next = ranges[range++];
        return statement.reset() && statement.bind(1, next.first) && statement.bind(2, next.last);
    };
    const auto nextRow = [&] {
        SqlStatement::Step got = SqlStatement::Step::Done;
        while ((got = statement.step()) == SqlStatement::Step::Done && range < ranges.size())
            if (!startRange())
                return SqlStatement::Step::Failed;
        return got;
    };
    if (!ranges.empty() && !startRange())
        return false;
    SqlStatement::Step step;
    while ((step = nextRow()) == SqlStatement::Step::Row) {
        if (++rows % 512 == 0 && everyFewHundredRows)
            everyFewHundredRows();
        const qint64 recId = sqlite3_column_int64(s, 0);
        double created = 0;
        double modified = 0;
        // How a copy of the row would take it, from what the reading sees anyway.
        RecordRowCopy::RowForm form = ByItself;
        if (forms) {
            const rowforms::ArgumentValue createdAt{sqlite3_column_value(s, 1)};
            const rowforms::ArgumentValue modifiedAt{sqlite3_column_value(s, 2)};
            created = createdAt.real();
            modified = modifiedAt.real();
            form = rowforms::timesForm(createdAt, modifiedAt);
        } else {
            created = sqlite3_column_double(s, 1);
            modified = sqlite3_column_double(s, 2);
        }
        const auto see = [&form](RecordRowCopy::RowForm seen) { form = std::max(form, seen); };
        const qsizetype begin = packing.packed_.size();
        for (int k = 0; k < columns.size(); ++k) {
            const Column& column = columns.at(k);
            const bool packed = column.kept && column.storage != FieldStorage::None;
            const bool asText =
                column.storage == FieldStorage::Text || column.storage == FieldStorage::Number;
            if (!packed && form == ByItself)
                continue; // nothing kept, and nothing left to look at
            // Valid until the next step; this thread alone uses the connection.
            sqlite3_value* v = sqlite3_column_value(s, k + 3);
            // A value read as a text is looked at as its reading goes; the others before their
            // reading converts them.
            if (form != ByItself && (!packed || !asText))
                see(rowforms::formOf(column.storage, rowforms::ArgumentValue{v}));
            if (!packed)
                continue;
            packKey(column);
            switch (column.storage) {
            case FieldStorage::Text:
            case FieldStorage::Number: // read back as the text SQLite gives
            {
                const RecordRowCopy::HeldValue held = packColumnText(
                    v, [&packing](const char* utf8, int size) { packing.packText(utf8, size); });
                if (form != ByItself)
                    see(rowforms::formOf(column.storage, held));
            } break;
            case FieldStorage::TextPair:
            case FieldStorage::NumberPair: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                const int size = sqlite3_value_bytes(v);
                int firstEnd = 0, secondBegin = 0, secondEnd = 0;
                const bool pair =
                    text && splitPair(text, size, &firstEnd, &secondBegin, &secondEnd);
                if (column.storage == FieldStorage::TextPair) {
                    if (pair)
                        packing.packTextPair(text, firstEnd, text + secondBegin,
                                             secondEnd - secondBegin);
                    else
                        packing.packTextPair("", 0, "", 0);
                } else if (pair) {
                    packing.packRealPair(
                        ValueConversions::doubleNumberFromString(QString::fromUtf8(text, firstEnd)),
                        ValueConversions::doubleNumberFromString(
                            QString::fromUtf8(text + secondBegin, secondEnd - secondBegin)));
                } else {
                    packing.packRealPair(0, 0);
                }
                break;
            }
            case FieldStorage::Picture:
                packing.packInteger(sqlite3_value_int64(v));
                break;
            case FieldStorage::Choice:
                packing.packInteger(SQLiteHelper::longNumberFromValue(sqlite3_value_double(v)));
                break;
            case FieldStorage::Password: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                packing.packPassword(text ? text : "", sqlite3_value_bytes(v), false);
                break;
            }
            case FieldStorage::None:
                break;
            }
        }
        if (forms && form == ByItself)
            forms->byThemselves.append(recId);
        else if (forms && form == RecordRowCopy::RowForm::Otherwise)
            forms->otherwise.append(recId);
        blocks.add(recId, created, modified, begin, packing.packed_.size() - begin);
        // The next block's room is about what this one used: a few columns fill a small part
        // of the most a block holds.
        if (const qsizetype used = packing.packed_.size(); blocks.full(used))
            blocks.seal(packing.packed_,
                        packingRoom > 0 ? std::min(packingRoom, used + used / 4 + 1024) : 0);
    }
    blocks.seal(packing.packed_, 0);
    // A failed step is not the end of the rows: nothing is taken over then.
    if (step != SqlStatement::Step::Done)
        return false;
    statement.finalize();
    return true;
}
