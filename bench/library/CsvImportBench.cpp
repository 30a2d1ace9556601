// The whole CSV import as the import sheet does it: the file read into its columns and rows,
// the plan taken, the new database built. One import per process, so that the process's own
// time and peak memory are the figures. Usage: csv_import_bench CSV_PATH BUNDLE_PATH [TYPES]
//   TYPES: one pop-up index per column, comma-separated ("-" keeps the proposed type).
// With --preview in place of the bundle, the file is only read and its first and last records
// previewed, as the import sheet shows them.
#include "CsvImport.h"
#include "CustomNumberFormatter.h"
#include "TemplateLibrary.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: csv_import_bench CSV_PATH BUNDLE_PATH [TYPES]\n");
        return 2;
    }
    // Numbers are read as the program reads them.
    CsvImport::setNumberReader([](const QString& text) {
        return CustomNumberFormatter::forThisThread().numberFromString(text);
    });
    TemplateLibrary::setBuiltInFolder(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/../../app/db models"));
    CsvImport import;
    import.setFieldsLabel(true);
    if (import.read(QString::fromLocal8Bit(argv[1]), std::nullopt) != CsvReader::Read) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (QString::fromLocal8Bit(argv[2]) == QLatin1String("--preview")) {
        qsizetype characters = 0;
        for (const int record : {0, import.recordCount() - 1})
            for (int column = 0; column < import.columnCount(); ++column)
                characters += import.previewText(column, record).size();
        std::printf("%d records, %lld bytes of rows, %lld characters previewed\n",
                    import.recordCount(),
                    static_cast<long long>(import.reader().rows().memoryBytes()),
                    static_cast<long long>(characters));
        return 0;
    }
    if (argc > 3) {
        const QStringList types = QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','));
        for (int column = 0; column < types.size(); ++column)
            if (types.at(column) != QLatin1String("-"))
                import.setColumnPopUpIndex(column, types.at(column).toInt());
    }
    if (!CsvImport::createDatabase(import.plan(), QString::fromLocal8Bit(argv[2]), 1e9)) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    std::printf("%d records imported\n", import.recordCount());
    return 0;
}
