/*
 * Test helpers that make bundle folders with the store's tables, run SQL and read first results
 * through raw SQLite connections apart from the store, and build record values and pictures. Each
 * call to exec, query or columns opens its own connection on the bundle's database.db and closes
 * it before returning, so what it reads is what the file holds. StoreTest gives each test a new
 * temporary directory in SetUp; openNew and addField then work through the fixture's db member on
 * a bundle made there.
 */
#include "StoreFixture.h"

#include <QBuffer>
#include <QDir>

#include <sqlite3.h>

namespace storetest {

// Makes the bundle, its images folder and its tables. fieldsColumns sets the width of
// fields_table: 6 base columns, plus listViewColInfo from 7 and adjacent from 8, so any value up
// to 6 gives only the base set.
QString makeBundle(const QString& parent, const QString& name, int fieldsColumns,
                   qint64 userVersion)
{
    const QString path = QDir(parent).filePath(name);
    // Making images also makes the bundle folder, which sqlite3_open needs because it creates no
    // folders.
    QDir().mkpath(path + QStringLiteral("/images"));
    QString fields = QStringLiteral("CREATE TABLE fields_table (id INTEGER PRIMARY KEY "
                                    "AUTOINCREMENT, field_name, field_type, field_structure, "
                                    "length, order_index");
    if (fieldsColumns >= 7)
        fields += QStringLiteral(", listViewColInfo DEFAULT 0");
    if (fieldsColumns >= 8)
        fields += QStringLiteral(", adjacent DEFAULT -1");
    fields += QStringLiteral(")");
    // The first exec creates database.db, because sqlite3_open creates a missing file.
    exec(path, fields);
    exec(path, QStringLiteral("CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date, "
                              "edit_date)"));
    exec(path, QStringLiteral("CREATE TABLE general_info (creation, edit, sync)"));
    exec(path, QStringLiteral("PRAGMA user_version = %1").arg(userVersion));
    return path;
}

namespace {

struct Db {
    sqlite3* handle = nullptr;
    explicit Db(const QString& bundle)
    {
        // The handle is closed in the destructor even if opening failed, since sqlite3_open can
        // still hand one back.
        sqlite3_open(QDir(bundle).filePath(QStringLiteral("database.db")).toUtf8().constData(),
                     &handle);
    }
    ~Db() { sqlite3_close(handle); }
};

template <typename F> void firstRow(const QString& bundle, const QString& sql, F&& read)
{
    Db db(bundle);
    sqlite3_stmt* stmt = nullptr;
    // On a prepare error the assertion fails the test and returns from this helper only, so
    // callers carry on with an empty result.
    ASSERT_EQ(sqlite3_prepare_v2(db.handle, sql.toUtf8().constData(), -1, &stmt, nullptr),
              SQLITE_OK)
        << sql.toStdString() << ": " << sqlite3_errmsg(db.handle);
    if (sqlite3_step(stmt) == SQLITE_ROW)
        read(stmt);
    sqlite3_finalize(stmt);
}

} // namespace

void exec(const QString& bundle, const QString& sql)
{
    Db db(bundle);
    char* error = nullptr;
    // sqlite3_exec runs every statement in the text, so one call may hold several; the error text
    // is freed after it is reported.
    const int rc = sqlite3_exec(db.handle, sql.toUtf8().constData(), nullptr, nullptr, &error);
    ASSERT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (error ? error : "");
    sqlite3_free(error);
}

QVariant query(const QString& bundle, const QString& sql)
{
    QVariant result;
    firstRow(bundle, sql, [&](sqlite3_stmt* stmt) {
        // A NULL gives a variant holding nullptr, while no row at all leaves the result invalid,
        // so callers can tell the two apart.
        switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_INTEGER:
            result = qint64(sqlite3_column_int64(stmt, 0));
            break;
        case SQLITE_FLOAT:
            result = sqlite3_column_double(stmt, 0);
            break;
        case SQLITE_TEXT:
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            break;
        case SQLITE_BLOB:
            result = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                sqlite3_column_bytes(stmt, 0));
            break;
        default:
            result = QVariant::fromValue(nullptr);
            break;
        }
    });
    return result;
}

QString queryType(const QString& bundle, const QString& sql)
{
    // The SQL is wrapped in typeof((...)), so it must be one expression or a scalar subquery; the
    // answer is a storage class name such as integer.
    return query(bundle, QStringLiteral("SELECT typeof((%1))").arg(sql)).toString();
}

QStringList columns(const QString& bundle, const QString& table)
{
    QStringList names;
    Db db(bundle);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.handle,
                       QStringLiteral("PRAGMA table_info(%1)").arg(table).toUtf8().constData(), -1,
                       &stmt, nullptr);
    // table_info gives one row per column with the name at index 1; an unknown table gives no rows
    // and an empty list.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))));
    sqlite3_finalize(stmt);
    return names;
}

namespace {

// The value used for a field the caller did not give, shaped by the field's type.
QVariant emptyValue(FieldType type)
{
    switch (type) {
    case FieldType::DateTime:
        return QVariantList{QString(), QString()};
    case FieldType::Image:
        return QVariantList{0};
    case FieldType::Choose:
        return qint64(-1);
    case FieldType::Checkbox:
        return QStringLiteral("0");
    case FieldType::NumberPair:
        return QVariantList{0.0, 0.0};
    default:
        return QString();
    }
}

} // namespace

RecordValues recordFor(const DBManager& db, const QHash<qint64, QVariant>& values, double created,
                       double modified)
{
    RecordValues record;
    // Every field in the structure gets either its given value or its type's empty value, followed
    // by the creation and modification times.
    for (const FieldDefinition& field : db.structure().dbStructure())
        record.append({field, values.value(field.id, emptyValue(field.type))});
    record.append(FieldValue::creationTime(created));
    record.append(FieldValue::modificationTime(modified));
    return record;
}

RecordValues changeFor(const DBManager& db, const QHash<qint64, QVariant>& values)
{
    RecordValues record;
    // Unlike recordFor, only the fields named in values are included, and no times are added.
    for (const FieldDefinition& field : db.structure().dbStructure()) {
        if (values.contains(field.id))
            record.append({field, values.value(field.id)});
    }
    return record;
}

QImage testPicture(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray testPictureAsPng()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes the default test picture as PNG into memory.
    testPicture().save(&buffer, "PNG");
    return bytes;
}

void StoreTest::SetUp()
{
    dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir->isValid());
}

QString StoreTest::openNew(const QString& name, int fieldsColumns)
{
    bundle = makeBundle(dir->path(), name, fieldsColumns);
    EXPECT_TRUE(db.openDB(bundle));
    return bundle;
}

qint64 StoreTest::addField(const QString& label, FieldType type, const QVariant& structure)
{
    const qint64 id = db.structure().addDbFieldLabel(label, type, structure);
    EXPECT_GT(id, 0) << label.toStdString();
    return id;
}

} // namespace storetest
