#include "TemplateFile.h"

#include "FaultPoint.h"
#include "FieldType.h"
#include "OutsideDatabase.h"
#include "Pictures.h"
#include "SQLiteHelper.h"
#include "TemporaryCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kDatabaseFile = QStringLiteral("database.db");

// A private copy of a database file, named as a bundle's file in a folder of its own, so that
// the SQL layer can open it like a bundle; removed with the object, or at the next start when
// the program ended first.
class StagedCopy {
public:
    explicit StagedCopy(const QString& file)
        : folder_(TemporaryCopies::make(QStringLiteral("template")))
    {
        if (folder_.isEmpty() || !QFileInfo(file).isFile())
            return;
        const QString copy = databasePath();
        // The source may be read-only (the program's own templates); its copy must not be.
        ok_ = FaultPoint::step([&] { return QFile::copy(file, copy); }) &&
              QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ReadOwner |
                                              QFile::WriteOwner);
    }
    ~StagedCopy() { TemporaryCopies::remove(folder_); }
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    bool ok() const { return ok_; }
    QString folderPath() const { return folder_; }
    QString databasePath() const { return QDir(folder_).filePath(kDatabaseFile); }

private:
    QString folder_;
    bool ok_ = false;
};

// A template may come from anywhere: it is read within a time and a size, and only when it holds
// nothing but what the program puts in a bundle's file.
constexpr int kReadTimeMs = 5000;
constexpr int kMaxValueBytes = 64 * 1024 * 1024;
constexpr qsizetype kMaxPreviewFields = 2000;

SqlConnection openOutsideCopy(const StagedCopy& copy)
{
    SqlConnection db = OutsideDatabase::open(copy.folderPath(), kReadTimeMs, kMaxValueBytes);
    if (OutsideDatabase::schemaContent(db) != OutsideDatabase::Content::Own)
        return {};
    return db;
}

// The picture of the first row of a "select <blob>, <length>" statement. The stored length is
// trusted only as far as the blob really reaches.
QImage pictureFromFirstRow(const QString& sql, SqlConnection& db)
{
    SqlStatement statement = SQLiteHelper::prepareSql(sql, db);
    if (!statement || statement.step() != SqlStatement::Step::Row)
        return {};
    const void* bytes = SQLiteHelper::blobFromColumn(0, statement);
    const qint64 available = SQLiteHelper::bytesFromColumn(0, statement);
    const qint64 stored = SQLiteHelper::integer64FromColumn(1, statement);
    const qint64 length = std::clamp<qint64>(stored, 0, available);
    if (!bytes || length == 0)
        return {};
    return Pictures::decode(QByteArray(static_cast<const char*>(bytes), length));
}

} // namespace

QVariantMap TemplatePreviewField::toMap() const
{
    return {{QStringLiteral("t"), fieldTypeCode(type)}, {QStringLiteral("n"), label}};
}

TemplatePreviewField TemplatePreviewField::fromMap(const QVariantMap& map)
{
    return {FieldType(map.value(QStringLiteral("t")).toInt()),
            map.value(QStringLiteral("n")).toString()};
}

TemplateFile::Look TemplateFile::readLook(const QString& templatePath)
{
    StagedCopy copy(templatePath);
    if (!copy.ok())
        return {};
    SqlConnection db = openOutsideCopy(copy);
    if (!db)
        return {};
    Look look;
    look.icon = pictureFromFirstRow(QStringLiteral("select img,length from icon"), db);
    // A failed statement closed the connection; reopen for the second read.
    if (!db)
        db = openOutsideCopy(copy);
    if (db)
        look.background =
            pictureFromFirstRow(QStringLiteral("select bkg_img,bkg_length from layout_info"), db);
    return look;
}

bool TemplateFile::isForeign(const QString& templatePath)
{
    StagedCopy copy(templatePath);
    return copy.ok() && OutsideDatabase::isForeign(copy.folderPath());
}

bool TemplateFile::isPreviewedType(FieldType type)
{
    return (type >= FieldType::Main && type <= FieldType::Separator) ||
           type == FieldType::Calculation || (type >= FieldType::Email && type <= FieldType::Phone);
}

QList<TemplatePreviewField> TemplateFile::previewFields(const QString& templatePath)
{
    StagedCopy copy(templatePath);
    if (!copy.ok())
        return {};
    SqlConnection db = openOutsideCopy(copy);
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("select * from fields_table order by order_index asc"), db);
    if (!statement || statement.columnCount() < 3)
        return {};
    QList<TemplatePreviewField> fields;
    SqlStatement::Step step;
    while ((step = statement.step()) == SqlStatement::Step::Row) {
        // More fields than a database can hold: no template of ours.
        if (fields.size() >= kMaxPreviewFields)
            return {};
        const auto type = FieldType(SQLiteHelper::integerFromColumn(2, statement));
        if (isPreviewedType(type))
            fields.append({type, SQLiteHelper::stringFromColumn(1, statement)});
    }
    if (step == SqlStatement::Step::Failed)
        return {};
    return fields;
}

bool TemplateFile::emptyTemplateCopy(const QString& folderPath)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(folderPath);
    if (!db)
        return false;
    for (const char* sql : {"delete from data_table", "delete from general_info"}) {
        SqlStatement statement = SQLiteHelper::prepareSql(QString::fromLatin1(sql), db);
        if (!statement || statement.step() != SqlStatement::Step::Done || !statement.finalize())
            return false;
    }
    SQLiteHelper::closeDatabase(db);
    return true;
}

bool TemplateFile::writeTemplate(const QString& databaseFile, const QString& templatePath)
{
    return writeTemplate(databaseFile, templatePath, CopyJournal());
}

bool TemplateFile::writeTemplate(const QString& databaseFile, const QString& templatePath,
                                 const CopyJournal& journal)
{
    if (QFileInfo::exists(templatePath))
        return false;
    StagedCopy copy(databaseFile);
    if (!copy.ok() || !emptyTemplateCopy(copy.folderPath()))
        return false;
    // Whole and on the disk beside the templates before it is named: no half-copied template is
    // ever listed, and the one named outlives a power cut.
    return TemporaryCopies::placeFile(copy.databasePath(), templatePath, journal) ==
           TemporaryCopies::FilePlaced::Placed;
}
