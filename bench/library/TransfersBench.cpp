// CSV export and import, and bundle export and import, each beside its yardstick:
//   sqlite3 -csv writing the same rows; sqlite3 .import of the same file; cp -r of the bundle
//   followed by one sync -f of the copy.
//
//   library_transfers_bench [RECORDS] [PICTURE_MB]
//
// Works in a temporary folder of its own under /tmp; run_transfers_bench.sh sets the home.
#include "BundleFiles.h"
#include "CsvImport.h"
#include "CsvWriter.h"
#include "TemplateLibrary.h"

#include "DBManager.h"
#include "FieldType.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFields = 20;

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

double runShell(const QString& command)
{
    QElapsedTimer timer;
    timer.start();
    const int code = QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (code != 0)
        std::fprintf(stderr, "failed: %s\n", qPrintable(command));
    return seconds(timer);
}

void report(const char* what, double ours, double yardstick, double allowed)
{
    std::printf("%-28s %8.3f s   yardstick %8.3f s   ratio %5.2f (goal %.1f)\n", what, ours,
                yardstick, ours / yardstick, allowed);
}

bool makeRecords(const QString& bundle, int count)
{
    if (!BundleFiles::makeFromTemplate(TemplateLibrary::emptyDatabasePath(), bundle))
        return false;
    DBManager store;
    store.openDB(bundle);
    for (int i = 1; i < kFields; ++i)
        store.addDbFieldLabel(QStringLiteral("Field %1").arg(i), FieldType::SmallText,
                              QVariantList());
    QList<RecordValues> records;
    records.reserve(count);
    for (int r = 0; r < count; ++r) {
        RecordValues values;
        for (int i = 0; i < kFields; ++i)
            values.append(FieldValue(store.dbStructure().at(i),
                                     QStringLiteral("value %1-%2, text").arg(r).arg(i)));
        values.append(FieldValue::creationTime(1000 + r));
        values.append(FieldValue::modificationTime(0));
        records.append(std::move(values));
    }
    return store.addRecordsToDb(records);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 200;
    QTemporaryDir work(QStringLiteral("/tmp/cardexo-transfers-bench-XXXXXX"));
    const QDir dir(work.path());
    TemplateLibrary::setBuiltInFolder(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/../../app/db models"));
    const QString source = dir.filePath(QStringLiteral("Source.cardexo"));
    if (!makeRecords(source, count)) {
        std::fprintf(stderr, "cannot make the database\n");
        return 1;
    }

    // CSV export: load and write every record, against sqlite3 writing the same rows.
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    QElapsedTimer timer;
    timer.start();
    {
        DBManager store;
        store.openDB(source);
        store.loadDbData();
        CsvWriter::createCSVToFile(csv, store.dbStructure(), true, true, store.dbData(),
                                   CsvEncoding::Utf8, {});
    }
    const double exportTime = seconds(timer);
    const double sqliteExport =
        runShell(QStringLiteral("sqlite3 -csv '%1/database.db' 'select * from data_table' > "
                                "'%2/sqlite.csv'")
                     .arg(source, dir.path()));
    report("CSV export", exportTime, sqliteExport, 3);

    // CSV import: read the file and build a database, against sqlite3 .import.
    timer.restart();
    {
        CsvImport import;
        import.setFieldsLabel(true);
        import.read(csv, std::nullopt);
        CsvImport::createDatabase(import.plan(), dir.filePath(QStringLiteral("Imported.cardexo")),
                                  1e9);
    }
    const double importTime = seconds(timer);
    const double sqliteImport =
        runShell(QStringLiteral("sqlite3 '%1/fresh.db' '.import --csv %2 t'").arg(dir.path(), csv));
    report("CSV import", importTime, sqliteImport, 3);

    // Bundle export and import with pictures, against cp -r.
    const QString images = source + QStringLiteral("/images");
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < megabytes; ++i) {
        for (qsizetype b = 0; b < block.size(); b += 4)
            *reinterpret_cast<quint32*>(block.data() + b) = QRandomGenerator::global()->generate();
        QFile file(QDir(images).filePath(QString::number(i + 1)));
        file.open(QIODevice::WriteOnly);
        file.write(block);
    }
    runShell(QStringLiteral("sync"));
    timer.restart();
    BundleFiles::exportBundle(source, dir.filePath(QStringLiteral("Exported.cardexo")));
    const double bundleExport = seconds(timer);
    const double cpExport =
        runShell(QStringLiteral("cp -r '%1' '%2/cp.cardexo' && sync -f '%2/cp.cardexo'")
                     .arg(source, dir.path()));
    report("bundle export", bundleExport, cpExport, 1.5);
    timer.restart();
    BundleFiles::copyBundle(dir.filePath(QStringLiteral("Exported.cardexo")),
                            dir.filePath(QStringLiteral("Back.cardexo")));
    const double bundleImport = seconds(timer);
    const double cpImport = runShell(
        QStringLiteral("cp -r '%1/Exported.cardexo' '%1/cp2.cardexo' && sync -f '%1/cp2.cardexo'")
            .arg(dir.path()));
    report("bundle import", bundleImport, cpImport, 1.5);
    return 0;
}
