// The CSV reader on a file of the input's bytes, in the automatic encoding and separator.
#include "CsvReader.h"
#include "FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("input.csv"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    CsvReader reader;
    const CsvReader::Result result = reader.importCSVFile(path, std::nullopt);
    const qsizetype columns = reader.structure().size();
    FUZZ_CHECK(columns <= CsvReader::kMaxColumns);
    // Every row is as long as the widest, and the padding stays within the file's measure.
    FUZZ_CHECK(columns * reader.data().size() <=
               CsvReader::kCellAllowance + CsvReader::kCellsPerCharacter * qsizetype(size));
    for (const QStringList& row : reader.data())
        FUZZ_CHECK(row.size() == columns);
    if (result == CsvReader::Read)
        FUZZ_CHECK(columns > 0);
    else
        FUZZ_CHECK(columns == 0 && reader.data().isEmpty());
    if (result == CsvReader::TooManyColumns)
        FUZZ_CHECK(reader.columnsFound() > CsvReader::kMaxColumns);
    return 0;
}
