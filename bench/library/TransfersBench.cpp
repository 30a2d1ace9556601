// CSV export and import, and bundle export and import, each beside its yardstick:
//   sqlite3 -csv writing the same rows; sqlite3 .import of the same file; cp -r of the bundle
//   followed by one sync -f of the copy, as the program makes its copies durable.
//
//   library_transfers_bench [RECORDS] [PICTURE_MB] [ROUNDS] [warm]
//
// Each step is taken ROUNDS times (default 5), the order of ours and the yardstick swapped every
// round. Before every sample the step's input files are written out and dropped from the page
// cache (only those files), so both sides read them from the disk; with `warm` both read them
// through once first instead. Prints per step the medians, the spread and the median of the
// per-round ratios. Works in a temporary folder of its own under /tmp; run_transfers_bench.sh
// sets the home.
#include "BundleFiles.h"
#include "CsvImport.h"
#include "CsvWriter.h"
#include "TemplateLibrary.h"

#include "DBManager.h"
#include "FieldType.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

// The files at `path` (one file, or a folder's tree): written out and dropped from the page
// cache, or with `warm` read through once.
void settleFiles(const QString& path, bool warm)
{
    QStringList files;
    if (QFileInfo(path).isDir()) {
        QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    } else {
        files << path;
    }
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Written out first: only clean pages can be dropped, and neither side should meet
        // the writing of the other's inputs.
        ::fdatasync(fd);
        if (warm) {
            static char buffer[1 << 16];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        } else {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        }
        ::close(fd);
    }
}

void removePath(const QString& path)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One step taken `rounds` times beside its yardstick. `prepare` removes the outputs of the last
// sample and settles the inputs; `ours` and `yardstick` return their seconds.
void compare(const char* what, int rounds, double allowed, const std::function<void()>& prepare,
             const std::function<double()>& ours, const std::function<double()>& yardstick)
{
    std::vector<double> oursTimes;
    std::vector<double> yardstickTimes;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double o = 0;
        double y = 0;
        for (int turn = 0; turn < 2; ++turn) {
            prepare();
            if ((turn == 0) == (round % 2 == 0))
                o = ours();
            else
                y = yardstick();
        }
        oursTimes.push_back(o);
        yardstickTimes.push_back(y);
        ratios.push_back(o / y);
    }
    const auto spread = [](const std::vector<double>& values) {
        return std::make_pair(*std::min_element(values.begin(), values.end()),
                              *std::max_element(values.begin(), values.end()));
    };
    const auto [oLow, oHigh] = spread(oursTimes);
    const auto [yLow, yHigh] = spread(yardstickTimes);
    const auto [rLow, rHigh] = spread(ratios);
    std::printf("%-14s %7.3f s (%.3f-%.3f)  yardstick %7.3f s (%.3f-%.3f)  ratio %5.2f "
                "(%.2f-%.2f, goal %.1f)  median of %d\n",
                what, median(oursTimes), oLow, oHigh, median(yardstickTimes), yLow, yHigh,
                median(ratios), rLow, rHigh, allowed, rounds);
    std::fflush(stdout);
}

bool makeRecords(const QString& bundle, int count)
{
    if (!BundleFiles::makeFromTemplate(TemplateLibrary::emptyDatabasePath(), bundle))
        return false;
    DBManager store;
    store.openDB(bundle);
    for (int i = 1; i < kFields; ++i)
        if (store.structure().addDbFieldLabel(QStringLiteral("Field %1").arg(i),
                                              FieldType::SmallText, QVariantList()) < 0)
            return false;
    QList<RecordValues> records;
    records.reserve(count);
    for (int r = 0; r < count; ++r) {
        RecordValues values;
        for (int i = 0; i < kFields; ++i)
            values.append(FieldValue(store.structure().dbStructure().at(i),
                                     QStringLiteral("value %1-%2, text").arg(r).arg(i)));
        values.append(FieldValue::creationTime(1000 + r));
        values.append(FieldValue::modificationTime(0));
        records.append(std::move(values));
    }
    return store.records().addRecordsToDb(records);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 200;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);
    const bool warm = argc > 4 && qstrcmp(argv[4], "warm") == 0;
    QTemporaryDir work(QStringLiteral("/tmp/cardexo-transfers-bench-XXXXXX"));
    const QDir dir(work.path());
    TemplateLibrary::setBuiltInFolder(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/../../app/db models"));
    const QString source = dir.filePath(QStringLiteral("Source.cardexo"));
    if (!makeRecords(source, count)) {
        std::fprintf(stderr, "cannot make the database\n");
        return 1;
    }
    std::printf("%d records x %d fields, %d MB of pictures, %s inputs\n", count, kFields, megabytes,
                warm ? "warm" : "cold");

    // CSV export: load and write every record, against sqlite3 writing the same rows.
    const QString database = QDir(source).filePath(QStringLiteral("database.db"));
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    const QString sqliteCsv = dir.filePath(QStringLiteral("sqlite.csv"));
    const auto exportCsv = [&] {
        QElapsedTimer timer;
        timer.start();
        DBManager store;
        store.openDB(source);
        store.records().loadDbData();
        CsvWriter::createCSVToFile(csv, store.structure().dbStructure(), true, true,
                                   store.records().dbData(), CsvEncoding::Utf8, {});
        return seconds(timer);
    };
    compare(
        "CSV export", rounds, 3,
        [&] {
            removePath(csv);
            removePath(sqliteCsv);
            settleFiles(database, warm);
        },
        exportCsv,
        [&] {
            return runShell(QStringLiteral("sqlite3 -csv '%1' 'select * from data_table' > '%2'")
                                .arg(database, sqliteCsv));
        });
    if (!QFileInfo::exists(csv)) // the last round ended with the yardstick
        exportCsv();

    // CSV import: read the file and build a database, against sqlite3 .import.
    const QString imported = dir.filePath(QStringLiteral("Imported.cardexo"));
    const QString fresh = dir.filePath(QStringLiteral("fresh.db"));
    compare(
        "CSV import", rounds, 3,
        [&] {
            removePath(imported);
            removePath(fresh);
            settleFiles(csv, warm);
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            CsvImport import;
            import.setFieldsLabel(true);
            import.read(csv, std::nullopt);
            CsvImport::createDatabase(import.plan(), imported, 1e9);
            return seconds(timer);
        },
        [&] {
            return runShell(QStringLiteral("sqlite3 '%1' '.import --csv %2 t'").arg(fresh, csv));
        });

    // Bundle export and import with pictures, against cp -r and each copied file made durable.
    const QString images = source + QStringLiteral("/images");
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < megabytes; ++i) {
        for (qsizetype b = 0; b < block.size(); b += 4)
            *reinterpret_cast<quint32*>(block.data() + b) = QRandomGenerator::global()->generate();
        QFile file(QDir(images).filePath(QString::number(i + 1)));
        file.open(QIODevice::WriteOnly);
        file.write(block);
    }
    // One bundle copy step: ours from `from` to `to`, the yardstick to `cpTo`.
    const auto copyStep = [&](const char* what, const QString& from, const QString& to,
                              const QString& cpTo, const std::function<void()>& copy) {
        compare(
            what, rounds, 1.5,
            [&] {
                removePath(to);
                removePath(cpTo);
                settleFiles(from, warm);
            },
            [&] {
                QElapsedTimer timer;
                timer.start();
                copy();
                return seconds(timer);
            },
            [&] {
                return runShell(QStringLiteral("cp -r '%1' '%2' && sync -f '%2'").arg(from, cpTo));
            });
    };
    const QString exported = dir.filePath(QStringLiteral("Exported.cardexo"));
    const auto exportCopy = [&] { BundleFiles::exportBundle(source, exported); };
    copyStep("bundle export", source, exported, dir.filePath(QStringLiteral("cp.cardexo")),
             exportCopy);
    if (!QFileInfo::exists(exported)) // the last round ended with the yardstick
        exportCopy();
    const QString back = dir.filePath(QStringLiteral("Back.cardexo"));
    copyStep("bundle import", exported, back, dir.filePath(QStringLiteral("cp2.cardexo")),
             [&] { BundleFiles::copyBundle(exported, back); });
    return 0;
}
