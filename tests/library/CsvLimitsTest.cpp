// CSV files wider than a database, or whose padded rows would take far more memory than the
// file: refused before the rows are built.
#include "CsvImport.h"
#include "CsvReader.h"
#include "TemplateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file's bytes with the result expected on import. The columns field is 0 where neither check
// uses it.
struct Shape {
    const char* name;
    QByteArray bytes;
    CsvReader::Result result;
    qsizetype columns; // read, or found when refused for its width
};

// Prints only the case's name, not its bytes, which run to about 20 KB in the widest cases.
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

// Cells of "c" joined by commas, one line. row(3) gives "c,c,c\n".
QByteArray row(int cells)
{
    QByteArrayList list;
    for (int i = 0; i < cells; ++i)
        list << "c";
    return list.join(',') + '\n';
}

QByteArray repeated(const QByteArray& piece, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

class CsvShapes : public ::testing::TestWithParam<Shape> {};

} // namespace

TEST_P(CsvShapes, areReadOrRefusedAsAWholeBeforeTheRowsAreBuilt)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("in.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().bytes);
    file.close();

    CsvReader reader;
    // Passes no second argument, std::nullopt.
    EXPECT_EQ(reader.importCSVFile(path, std::nullopt), GetParam().result);
    if (GetParam().result == CsvReader::Read) {
        // A read file is padded so every row has as many cells as the structure has columns.
        EXPECT_EQ(reader.structure().size(), GetParam().columns);
        for (const QStringList& cells : reader.data())
            EXPECT_EQ(cells.size(), GetParam().columns);
        return;
    }
    // A refused file leaves neither structure nor rows behind.
    EXPECT_TRUE(reader.structure().isEmpty());
    EXPECT_TRUE(reader.data().isEmpty());
    if (GetParam().result == CsvReader::TooManyColumns) {
        EXPECT_EQ(reader.columnsFound(), GetParam().columns);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CsvShapes,
    ::testing::Values(Shape{"asWideAsADatabase", row(CsvReader::kMaxColumns) + row(3),
                            CsvReader::Read, CsvReader::kMaxColumns},
                      Shape{"oneColumnWider", row(3) + row(CsvReader::kMaxColumns + 1),
                            CsvReader::TooManyColumns, CsvReader::kMaxColumns + 1},
                      Shape{"tenThousandColumns", row(10001), CsvReader::TooManyColumns, 10001},
                      Shape{"manyShortRowsThenAWideOne", repeated("x\n", 3000) + row(1990),
                            CsvReader::TooManyCells, 0},
                      Shape{"raggedWithinMeasure", row(100) + repeated("x\n", 2000),
                            CsvReader::Read, 100}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(CsvLimits, aDatabaseHoldsAsManyFieldsAsAFileMayHaveColumns)
{
    templatetest::useBuiltTemplates();
    QTemporaryDir dir;
    CsvImport::Plan plan;
    QStringList cells;
    // The first of kMaxColumns columns is the Main field, and the rest are SmallText, with one row
    // of values.
    for (qsizetype i = 0; i < CsvReader::kMaxColumns; ++i) {
        plan.columns.append(
            {QStringLiteral("F%1").arg(i), i == 0 ? FieldType::Main : FieldType::SmallText});
        cells << QStringLiteral("v%1").arg(i);
    }
    plan.rows = {cells};
    EXPECT_TRUE(CsvImport::createDatabase(plan, QDir(dir.path()).filePath("Wide.cardexo"), 1e9));
}
