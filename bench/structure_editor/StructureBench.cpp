// Times Define Fields on bundles made by cardexo-make-bundle (20 fields of mixed types):
// opening the section with 800 fields, the first time in the process apart from later times (the
// first pays for what widgets set up once), opening it with 200 fields, adding a field to 200
// fields × 10,000 records, renaming a field of 50,000 records, deleting a field of 10,000 records ×
// 30 fields beside the same table rebuild in the sqlite3 shell, and one drag-move event over 200
// rows.
//   structure_editor_bench BUNDLE_10K BUNDLE_50K [open800]
//   structure_editor_bench --drop-first BUNDLE
// With `open800` only the openings with 800 fields are timed (for a profiler). `--drop-first`
// times deleting the first field of a copy of BUNDLE (a million records, say) from the click to
// the redrawn list, beside the same rebuild in the sqlite3 shell, and the memory the program
// keeps after it.
#include "Alert.h"
#include "DBManager.h"
#include "DatabaseDocument.h"
#include "FieldPalette.h"
#include "FieldPaletteView.h"
#include "FieldType.h"
#include "SectionHost.h"
#include "StructureController.h"
#include "StructureFieldsView.h"
#include "StructureSection.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class BenchHost : public SectionHost {
public:
    QWidget* hostWindow() const override { return nullptr; }
    QLineEdit* searchField() const override { return nullptr; }
    QToolButton* sortingButton() const override { return nullptr; }
    QToolButton* viewsButton() const override { return nullptr; }
    QToolButton* customizeButton() const override { return nullptr; }
    bool askAccessCodeWithInfoText(const QString&) override { return true; }
};

QString copyBundle(const QString& from, const QString& folder, const QString& name)
{
    const QString to = QDir(folder).filePath(name);
    QDir().mkpath(to + QStringLiteral("/images"));
    QFile::copy(from + QStringLiteral("/database.db"), to + QStringLiteral("/database.db"));
    return to;
}

// Adds fields until the structure holds `total`, numbers and small texts in turn.
bool growTo(const QString& bundle, int total)
{
    DBManager db;
    if (!db.openDB(bundle))
        return false;
    for (int n = int(db.structure().dbStructure().size()); n < total; ++n) {
        const FieldType type = n % 2 ? FieldType::Number : FieldType::SmallText;
        if (db.structure().addDbFieldLabel(QStringLiteral("Extra %1").arg(n), type,
                                           QVariantList{}) < 0)
            return false;
    }
    return true;
}

struct Opened {
    std::unique_ptr<DatabaseDocument> document;
    std::unique_ptr<StructureSection> section;
};

Opened openSection(const QString& bundle, BenchHost& host)
{
    Opened o;
    o.document = std::make_unique<DatabaseDocument>(bundle);
    o.document->read();
    o.section = std::make_unique<StructureSection>(host, *o.document);
    return o;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The time to load the section and show it once.
double showMs(Opened& o)
{
    QElapsedTimer t;
    t.start();
    o.section->loadDocument(o.document.get());
    o.section->view()->resize(1000, 800);
    o.section->view()->show();
    QApplication::processEvents();
    return ms(t);
}

// The resident memory of this process in KiB.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The shell's rebuild of data_table without the column of `id`, as the program makes it.
double shellDropMs(const QString& bundle, qint64 id)
{
    DBManager db;
    db.openDB(bundle);
    QString kept;
    for (const FieldDefinition& f : db.structure().dbStructure()) {
        if (f.id != id && f.type != FieldType::NumberPair)
            kept += QStringLiteral(", `%1`").arg(f.id);
    }
    const QString sql =
        QStringLiteral("BEGIN; CREATE TABLE data_backup (`id` INTEGER PRIMARY KEY, "
                       "`create_date`, `edit_date`%1); INSERT INTO data_backup SELECT `id`, "
                       "`create_date`, `edit_date`%1 FROM data_table; DROP TABLE data_table; "
                       "ALTER TABLE data_backup RENAME TO data_table; DELETE FROM "
                       "fields_table WHERE id = %2; COMMIT;")
            .arg(kept)
            .arg(id);
    QProcess shell;
    QElapsedTimer t;
    t.start();
    shell.start(QStringLiteral("sqlite3"), {bundle + QStringLiteral("/database.db"), sql});
    shell.waitForFinished(-1);
    return shell.exitCode() == 0 ? ms(t) : -1;
}

int dropFirst(const QString& bundle)
{
    QTemporaryDir dir;
    BenchHost host;
    const QString mine = copyBundle(bundle, dir.path(), QStringLiteral("Mine.cardexo"));
    const QString theirs = copyBundle(bundle, dir.path(), QStringLiteral("Shell.cardexo"));
    const double file = double(QFileInfo(mine + QStringLiteral("/database.db")).size());
    Opened o = openSection(mine, host);
    showMs(o);
    // The first field a person can delete (the list may begin with fixed ones).
    int key = -1;
    for (const auto& row : o.section->controller().rows()) {
        for (const int k : row) {
            const auto* f = o.section->controller().field(k);
            if (key < 0 && f && f->removable && f->id >= 0)
                key = k;
        }
    }
    if (key < 0)
        return 1;
    const qint64 id = o.section->controller().field(key)->id;
    const long before = residentKiB();
    QElapsedTimer t;
    t.start();
    o.section->controller().deleteField(key, false);
    QApplication::processEvents();
    const double ours = ms(t);
    const long after = residentKiB();
    const double sqlite = shellDropMs(theirs, id);
    std::printf("drop the first field of %lld records: %.1f ms; sqlite3 shell: %.1f ms; ratio "
                "%.2f (goal < 2 s); kept after it %+.1f MiB = %.2f x the file of %.1f MiB (goal "
                "<= 1.5x)\n",
                qlonglong(o.document->store().records().dbData().size()), ours, sqlite,
                ours / sqlite, double(after - before) / 1024, double(after - before) * 1024 / file,
                file / 1048576);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Alert::TestHook::enable();
    StructureFieldsView::setAnimationDuration(0);
    if (argc == 3 && QByteArray(argv[1]) == "--drop-first")
        return dropFirst(QString::fromLocal8Bit(argv[2]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: structure_editor_bench BUNDLE_10K BUNDLE_50K\n");
        return 2;
    }
    const QString ten = QString::fromLocal8Bit(argv[1]);
    const QString fifty = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir dir;
    BenchHost host;

    const bool only800 = argc > 3 && QByteArray(argv[3]) == "open800";

    // 800 fields × 10,000 records: the first open in this process, then the median of later ones.
    {
        const QString widest = copyBundle(ten, dir.path(), QStringLiteral("Widest.cardexo"));
        if (!growTo(widest, 800))
            return 1;
        double first = 0;
        std::vector<double> later;
        for (int round = 0; round < 6; ++round) {
            Opened o = openSection(widest, host);
            const double opened = showMs(o);
            if (round == 0)
                first = opened;
            else
                later.push_back(opened);
        }
        std::sort(later.begin(), later.end());
        std::printf("open Define Fields, 800 fields: first in this process %.1f ms; later opens "
                    "%.1f ms median of %zu (%.1f-%.1f); goal < 300 ms\n",
                    first, later[later.size() / 2], later.size(), later.front(), later.back());
    }
    if (only800)
        return 0;

    // 200 fields × 10,000 records: a later open, drag over, add.
    if (!only800) {
        const QString wide = copyBundle(ten, dir.path(), QStringLiteral("Wide.cardexo"));
        if (!growTo(wide, 200))
            return 1;
        {
            Opened o = openSection(wide, host);
            std::printf("open Define Fields, 200 fields, a later open: %.1f ms (goal < 300 ms; the "
                        "records were read before, as the window does)\n",
                        showMs(o));
            QElapsedTimer t;

            StructureFieldsView* column = o.section->fieldsView();
            std::unique_ptr<QMimeData> data(
                o.section->palette()->dragDataFor(0)); // the column takes palette drags
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(column, &enter);
            const int steps = 400;
            int accepted = 0;
            double worst = 0;
            QElapsedTimer all;
            all.start();
            for (int i = 0; i < steps; ++i) {
                const QPoint pos(100 + (i % 3) * 200, (column->height() * i) / steps);
                QElapsedTimer one;
                one.start();
                QDragMoveEvent move(pos, Qt::CopyAction, data.get(), Qt::LeftButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(column, &move);
                worst = std::max(worst, ms(one));
                accepted += move.isAccepted() ? 1 : 0;
            }
            std::printf(
                "drag move over 200 rows (%d of %d moves open a gap): %.3f ms mean, %.3f ms "
                "worst (goal < 2 ms)\n",
                accepted, steps, ms(all) / steps, worst);
            QDragLeaveEvent leave;
            QApplication::sendEvent(column, &leave);

            t.restart();
            o.section->controller().addField(2, int(o.section->controller().rows().size()),
                                             RowLocation::OwnRow);
            QApplication::processEvents();
            std::printf("add a field to 200 fields x 10,000 records: %.1f ms (goal < 200 ms)\n",
                        ms(t));
        }
    }

    // A rename in 50,000 records; the Use section's reload is not part of this program yet.
    {
        const QString big = copyBundle(fifty, dir.path(), QStringLiteral("Big.cardexo"));
        Opened o = openSection(big, host);
        o.section->loadDocument(o.document.get());
        const int key = o.section->controller().rows().at(1).first();
        QElapsedTimer t;
        t.start();
        o.section->controller().setLabel(key, QStringLiteral("Renamed"));
        QApplication::processEvents();
        std::printf("rename a field of 50,000 records: %.1f ms, without the Use section's reload "
                    "(goal < 150 ms with it)\n",
                    ms(t));
    }

    // Deleting a field of 10,000 records × 30 fields, beside the sqlite3 shell.
    {
        const QString mine = copyBundle(ten, dir.path(), QStringLiteral("Thirty.cardexo"));
        if (!growTo(mine, 30))
            return 1;
        const QString theirs = copyBundle(mine, dir.path(), QStringLiteral("Shell.cardexo"));
        Opened o = openSection(mine, host);
        o.section->loadDocument(o.document.get());
        const int key = o.section->controller().rows().at(1).first();
        const qint64 id = o.section->controller().field(key)->id;
        QElapsedTimer t;
        t.start();
        o.section->controller().deleteField(key, false);
        const double ours = ms(t);

        const double sqlite = shellDropMs(theirs, id);
        std::printf("delete a field of 10,000 records x 30 fields: %.1f ms; sqlite3 shell: %.1f "
                    "ms (%s); ratio %.2f (goal within 2x)\n",
                    ours, sqlite, sqlite >= 0 ? "ok" : "failed", ours / sqlite);
    }
    return 0;
}
