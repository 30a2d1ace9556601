// CSV and text files handed over: only regular files are read, large ones are refused before a
// byte is read, reading stops when asked (Cancel works while a file is read), and the rows take
// no more room than the file.
#include "CsvImport.h"
#include "CsvReader.h"
#include "ImportCSVWindowController.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

enum class Kind { Fifo, LinkToDevZero, Folder, SparseHuge, Gone };

struct OutsideCase {
    const char* name;
    Kind kind;
    CsvReader::Result result;
    const char* reason; // in the sheet's text
};

void PrintTo(const OutsideCase& c, std::ostream* os)
{
    *os << c.name;
}

// Makes the hostile file `name` in `folder`; false when the system would not.
bool makeOutsideFile(Kind kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Kind::LinkToDevZero:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case Kind::Folder:
        return QDir().mkpath(path);
    case Kind::SparseHuge: {
        QFile file(path);
        // 40 GB of holes: no disk is used.
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(40) << 30);
    }
    case Kind::Gone: // chosen, then moved away before it is read
        return !QFile::exists(path);
    }
    return false;
}

class CsvOutsideFileTest : public ::testing::TestWithParam<OutsideCase> {
protected:
    QString path() const { return QDir(dir_.path()).filePath(QStringLiteral("x.csv")); }
    QTemporaryDir dir_;
};

} // namespace

TEST_P(CsvOutsideFileTest, isRefusedAtOnceWithTheFileAndTheReason)
{
    ASSERT_TRUE(makeOutsideFile(GetParam().kind, path()));
    CsvImport csv;
    EXPECT_EQ(csv.read(path(), std::nullopt), GetParam().result);
    EXPECT_EQ(csv.columnCount(), 0);
    EXPECT_EQ(csv.recordCount(), 0);

    // The sheet says which file and why, and offers nothing to import.
    QWidget window;
    window.show();
    QPointer<ImportCSVWindowController> sheet = new ImportCSVWindowController;
    sheet->displayName(path(), nullptr, &window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->isReading(); }));
    const QString text = sheet->errorText()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("“x.csv”"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().reason))) << text.toStdString();
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    sheet->cancel();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CsvOutsideFileTest,
    ::testing::Values(
        OutsideCase{"aPipe", Kind::Fifo, CsvReader::NotAFile, "not a regular file"},
        OutsideCase{"aLinkToAnEndlessDevice", Kind::LinkToDevZero, CsvReader::NotAFile,
                    "not a regular file"},
        OutsideCase{"aFolder", Kind::Folder, CsvReader::NotAFile, "not a regular file"},
        OutsideCase{"aSparseFileOf40GB", Kind::SparseHuge, CsvReader::TooLarge, "more than"},
        OutsideCase{"aFileGoneBeforeItIsRead", Kind::Gone, CsvReader::Unreadable,
                    "No such file or directory"}),
    [](const ::testing::TestParamInfo<OutsideCase>& info) { return std::string(info.param.name); });

TEST(CsvOutsideFiles, aLinkToARegularFileIsReadAsThatFile)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("real.txt"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a,b\nc,d\n");
    file.close();
    const QString link = QDir(dir.path()).filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(target, link));
    CsvReader reader;
    EXPECT_EQ(reader.importCSVFile(link, std::nullopt), CsvReader::Read);
    EXPECT_EQ(reader.data(), (QList<QStringList>{{"a", "b"}, {"c", "d"}}));
}

TEST(CsvOutsideFiles, aStopEndsTheReadBetweenPiecesAndLeavesNoRows)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("long.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray line = "some text,more text,and a number 12345\n";
    for (int i = 0; i < 100000; ++i)
        file.write(line);
    file.close();
    CsvReader reader;
    reader.setPieceBytes(1); // a read of millions of pieces: the stop comes while it runs
    CsvReader::Result result = CsvReader::Read;
    std::thread read([&] { result = reader.importCSVFile(path, std::nullopt); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reader.requestStop();
    read.join();
    EXPECT_EQ(result, CsvReader::Stopped);
    EXPECT_TRUE(reader.structure().isEmpty());
    EXPECT_TRUE(reader.rows().isEmpty());
}

// A cell of many megabytes is previewed by its beginning: the sheet never lays out the whole.
TEST(CsvOutsideFiles, aHugeCellIsPreviewedByItsBeginning)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("cell.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray cell = "\xc3\xa9" + QByteArray(3 << 20, 'x');
    file.write("name,notes\nAnn," + cell + "\n");
    file.close();
    CsvImport csv;
    csv.setFieldsLabel(true);
    ASSERT_EQ(csv.read(path, std::nullopt), CsvReader::Read);
    const QString preview = csv.previewText(1, 0);
    EXPECT_LE(preview.size(), CsvImport::kPreviewBytes + 1);
    EXPECT_TRUE(preview.startsWith(QString::fromUtf8("\xc3\xa9xxx")));
    EXPECT_TRUE(preview.endsWith(QChar(0x2026)));
    EXPECT_EQ(csv.previewText(0, 0), QStringLiteral("Ann"));
}

// Empty lines are the worst case for the room rows take: each one is a record of one cell.
TEST(CsvOutsideFiles, theRowsTakeNoMoreRoomThanTheFile)
{
    QTemporaryDir dir;
    struct Shape {
        const char* name;
        QByteArray line;
    };
    for (const Shape& shape : {Shape{"empty lines", "\n"}, Shape{"one-letter cells", "a,b,c\r\n"},
                               Shape{"quoted cells", "\"a\",\"\",\"c\"\n"}}) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("shape.csv"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < 200000; ++i)
            file.write(shape.line);
        file.close();
        CsvReader reader;
        ASSERT_EQ(reader.importCSVFile(path, std::nullopt), CsvReader::Read) << shape.name;
        EXPECT_LE(reader.rows().memoryBytes(), file.size()) << shape.name;
        // Every row can still be read, in order and out of order.
        const qsizetype rows = reader.rows().size();
        EXPECT_EQ(reader.rows().row(rows - 1), reader.rows().row(0)) << shape.name;
        EXPECT_EQ(reader.rows().row(rows / 2), reader.rows().row(1)) << shape.name;
    }
}

TEST(CsvOutsideFiles, cancelWhileTheFileIsReadClosesTheSheet)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("long.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 100000; ++i)
        file.write("some text,more text,and a number 12345\n");
    file.close();
    QWidget window;
    window.show();
    QPointer<ImportCSVWindowController> sheet = new ImportCSVWindowController;
    sheet->csv().reader().setPieceBytes(1); // a read of millions of pieces
    auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("cancel"));
    ASSERT_TRUE(cancel);
    bool enabledWhileReading = false;
    QTimer::singleShot(100, cancel, [cancel, &enabledWhileReading] {
        enabledWhileReading = cancel->isEnabled();
        cancel->click();
    });
    sheet->displayName(path, nullptr, &window);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet.isNull();
    }));
    EXPECT_TRUE(enabledWhileReading);
}
