/*
 * Checks the template databases shipped beside the program against what the library and the
 * description files expect. Each template is copied into a temporary bundle the way the library
 * makes one, then opened with DBManager. The tests then check field order and ids, that there are
 * no records, that the dates are cleared, that the icon is present, and that each field type's
 * structure value has its expected shape. It also checks that preview fields read from each file
 * match its description, and that fields_table is declared with AUTOINCREMENT.
 */
#include "TemplateDescription.h"
#include "TemplateFile.h"
#include "TemplateLibrary.h"

#include "CalculationToken.h"
#include "DBManager.h"
#include "FieldType.h"
#include "Plist.h"
#include "SQLiteHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both directories come from compile-time definitions, so the tests read the files the build
// installs.
const QString kTemplatesDir = QStringLiteral(CARDEXO_TEMPLATES_DIR);
const QString kDescriptionsDir = QStringLiteral(CARDEXO_TEMPLATE_DESCRIPTIONS_DIR);

// The templates the library offers, in its order.
const QStringList& kBuiltInNames = TemplateLibrary::builtInNames();

// The empty template "None" is a plain .db file, while every other template is a .cardexoTemplate
// file.
QString templatePath(const QString& name)
{
    return QDir(kTemplatesDir)
        .filePath(name == "None" ? QStringLiteral("None.db")
                                 : name + QStringLiteral(".cardexoTemplate"));
}

// A bundle made from the template as the library makes one.
QString bundleFrom(const QString& name, const QTemporaryDir& dir)
{
    // A bundle is a directory holding an images folder and a copy of the template saved as
    // database.db.
    const QString bundle = dir.filePath(name + ".cardexo");
    QDir().mkpath(bundle + "/images");
    QFile::copy(templatePath(name), bundle + "/database.db");
    // The copy keeps the source file's permissions, so owner write is added to let the bundle's
    // database be opened for changes.
    QFile::setPermissions(bundle + "/database.db",
                          QFile::permissions(bundle + "/database.db") | QFile::WriteOwner);
    return bundle;
}

class BuiltInTemplate : public ::testing::TestWithParam<QString> {};

} // namespace

// Lets googletest print QString parameters as readable text in failure messages and test listings.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}

TEST(BuiltInTemplates, theEmptyDatabaseAndTheTwentyTwoTemplatesAreBesideTheProgram)
{
    EXPECT_TRUE(QFileInfo(templatePath("None")).isFile());
    for (const QString& name : kBuiltInNames)
        EXPECT_TRUE(QFileInfo(templatePath(name)).isFile()) << name.toStdString();
    const QStringList descriptions = QDir(kDescriptionsDir).entryList({"*.txt"}, QDir::Files);
    EXPECT_EQ(descriptions.size(), kBuiltInNames.size() + 1);
}

TEST(BuiltInTemplates, theEmptyDatabaseHoldsOnlyTheMainFieldWithID1)
{
    QTemporaryDir dir;
    DBManager store;
    ASSERT_TRUE(store.openDB(bundleFrom("None", dir)));
    // The empty database holds exactly one field, Main with id 1, and has no icon either in the
    // store or in the file's look.
    ASSERT_EQ(store.structure().dbStructure().size(), 1);
    EXPECT_EQ(store.structure().dbStructure().first().id, 1);
    EXPECT_EQ(store.structure().dbStructure().first().type, FieldType::Main);
    EXPECT_TRUE(store.datesAndIcon().getIcon().isNull());
    EXPECT_TRUE(TemplateFile::readLook(templatePath("None")).icon.isNull());
}

TEST_P(BuiltInTemplate, opensWithTheMainFieldFirstAndNoRecords)
{
    const QString name = GetParam();
    QTemporaryDir dir;
    DBManager store;
    ASSERT_TRUE(store.openDB(bundleFrom(name, dir)));
    const FieldStructure& fields = store.structure().dbStructure();
    ASSERT_GE(fields.size(), 1);
    EXPECT_EQ(fields.first().type, FieldType::Main);
    EXPECT_EQ(fields.first().id, 1);
    // index is the field's 1-based position in the structure.
    EXPECT_EQ(fields.first().index, 1);
    ASSERT_TRUE(store.records().loadDbData());
    EXPECT_TRUE(store.records().dbData().isEmpty());
    // general_info was emptied: no creation time until the library writes one.
    EXPECT_EQ(store.datesAndIcon().getDates(), QList<double>({-1, -1, -1}));
    // Only "None" may be without an icon.
    if (name != "None") {
        EXPECT_FALSE(store.datesAndIcon().getIcon().isNull());
    }
}

TEST_P(BuiltInTemplate, everyStructureValueDecodesToItsTypesForm)
{
    QTemporaryDir dir;
    DBManager store;
    ASSERT_TRUE(store.openDB(bundleFrom(GetParam(), dir)));
    const FieldStructure& fields = store.structure().dbStructure();
    QSet<QString> labels;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const FieldDefinition& f = fields[i];
        const std::string where = GetParam().toStdString() + ": " + f.name.toStdString();
        // Field indexes must run 1, 2, 3 and so on in structure order, and no two fields may share
        // a label.
        EXPECT_EQ(f.index, i + 1) << where;
        EXPECT_FALSE(labels.contains(f.name)) << where;
        labels.insert(f.name);
        switch (f.type) {
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
        case FieldType::Image:
            // Date, time and image fields keep a one-element list holding a Bool.
            ASSERT_EQ(f.structure.toList().size(), 1) << where;
            EXPECT_EQ(f.structure.toList().first().typeId(), QMetaType::Bool) << where;
            break;
        case FieldType::Choose:
            EXPECT_GE(f.chooseItems().size(), 2) << where;
            EXPECT_FALSE(f.chooseItems().contains(QString())) << where;
            break;
        case FieldType::Calculation: {
            // A formula alternates operand and operator: tokens at even positions name Number
            // fields by id, and those at odd positions are operators. At least three tokens are
            // needed, as in A + B.
            const Formula formula = CalculationToken::listFromStructure(f.structure);
            ASSERT_GE(formula.size(), 3) << where;
            for (qsizetype t = 0; t < formula.size(); ++t) {
                if (t % 2 == 0) {
                    const FieldDefinition* operand =
                        store.structure().fieldDictionaryForID(formula[t].fieldId);
                    ASSERT_TRUE(operand) << where;
                    EXPECT_EQ(operand->type, FieldType::Number) << where;
                } else {
                    EXPECT_EQ(formula[t].kind, CalculationToken::Operator) << where;
                }
            }
            break;
        }
        case FieldType::Checkbox:
            EXPECT_FALSE(f.structure.toMap().value("Caption").toString().isEmpty()) << where;
            break;
        case FieldType::Password:
            EXPECT_TRUE(f.structure.toMap().contains("Ask")) << where;
            break;
        case FieldType::Main:
            // Main is allowed only at position 0, and it then takes the default check as well.
            EXPECT_EQ(i, 0) << where;
            [[fallthrough]];
        default:
            EXPECT_TRUE(f.structure.canConvert<QVariantList>()) << where;
        }
        // Pairs: two neighbours naming each other.
        if (f.adjacent > 0) {
            const FieldDefinition* partner = store.structure().fieldDictionaryForID(f.adjacent);
            ASSERT_TRUE(partner) << where;
            EXPECT_EQ(partner->adjacent, f.id) << where;
            EXPECT_EQ(std::abs(partner->index - f.index), 1) << where;
        }
    }
}

TEST_P(BuiltInTemplate, isWhatItsDescriptionSays)
{
    const QString name = GetParam();
    QString descriptionFile;
    for (const QFileInfo& info : QDir(kDescriptionsDir).entryInfoList({"*.txt"}, QDir::Files)) {
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        // The name line is matched with a newline on both sides, so "Books" does not match "Books
        // 2". A name on a file's very first line would not be found.
        if (file.readAll().contains("\nname = " + name.toUtf8() + "\n"))
            descriptionFile = info.filePath();
    }
    ASSERT_FALSE(descriptionFile.isEmpty());
    QFile file(descriptionFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    const auto description = TemplateDescription::parse(QString::fromUtf8(file.readAll()), &error);
    ASSERT_TRUE(description) << error.toStdString();

    const QList<FieldDescription> described = description->fields();
    const QList<TemplatePreviewField> previewed = TemplateFile::previewFields(templatePath(name));
    // The preview read from the template file must list the same labels and types, in the same
    // order, as its description.
    ASSERT_EQ(previewed.size(), described.size());
    for (qsizetype i = 0; i < described.size(); ++i) {
        EXPECT_EQ(previewed[i].label, described[i].label);
        EXPECT_EQ(previewed[i].type, described[i].type);
    }
    // A template has an icon exactly when its description names one.
    EXPECT_EQ(TemplateFile::readLook(templatePath(name)).icon.isNull(),
              description->icon.isEmpty());
}

TEST_P(BuiltInTemplate, neverReusesAFieldID)
{
    QTemporaryDir dir;
    const QString bundle = bundleFrom(GetParam(), dir);
    SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
    SqlStatement statement = SQLiteHelper::prepareSql(
        "select sql from sqlite_master where type = 'table' and name = 'fields_table'", db);
    ASSERT_EQ(statement.step(), SqlStatement::Step::Row);
    // SQLite AUTOINCREMENT keeps row ids of deleted fields from being given out again, so a new
    // field never takes an old field's id.
    EXPECT_TRUE(SQLiteHelper::stringFromColumn(0, statement).contains("AUTOINCREMENT"));
}

INSTANTIATE_TEST_SUITE_P(All, BuiltInTemplate,
                         ::testing::ValuesIn(QStringList{"None"} + kBuiltInNames),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             QString name = info.param;
                             // Spaces are removed because googletest test names may hold only
                             // letters, digits and underscores.
                             return name.remove(' ').toStdString();
                         });
