// Times the Use section's record table beside a plain QTableView over a QStandardItemModel of the
// same texts, each in its own window, shown and exposed before anything is timed: set-up and
// first paint, scrolling, sorts by a click on a column header (the section's own sort, as a
// person sorts), one cell edit written through the store with 500 undo entries, and a PDF.
//   record_table_bench BUNDLE [EDIT_BUNDLE] [--no-yardstick]
// BUNDLE and EDIT_BUNDLE are made with cardexo-make-bundle (100,000 and 20,000 records);
// --no-yardstick leaves out the QTableView (at a million records it takes gigabytes).
#include "Alert.h"
#include "DBManager.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "RecordListDelegate.h"
#include "RecordListState.h"
#include "RecordTableModel.h"
#include "SectionBenchHost.h"
#include "UseRecordListViewController.h"
#include "UseSectionController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double ms(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The owner's side of a table alone, for the PDF and the cell edit: saves through the store (when
// given one to write) and hands the table the list again.
class BenchOwner : public RecordListDelegate {
public:
    BenchOwner(const DBManager& db, DBManager* writes) : db_(db), writes_(writes) {}
    UseRecordListViewController* list = nullptr;
    RecordList records;

    double storeMs = 0; // the store's write of the last save

    bool listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                            const RecordValues& values) override
    {
        saving_ = true;
        QElapsedTimer write;
        write.start();
        const bool ok =
            writes_ && writes_->records().modifyRecordFields(fieldIds, values, recordId);
        storeMs = ms(write);
        list->setDbArray(records); // the records are shared: the changed one is in place
        saving_ = false;
        return ok;
    }
    bool listViewShouldRebuildCalculationFields(qint64 fieldId) override
    {
        return db_.calculations().shouldRebuildCalculationFields(fieldId);
    }
    QString listViewCalcExpression(const Formula& formula,
                                   const QHash<QString, QString>& values) override
    {
        return CalculationStore::calcExpression(formula, values);
    }
    QString listViewImagePath(qint64 imageId) override { return db_.imagePath(imageId); }
    bool canCleanUndoRedo() override { return !saving_; }
    bool askPasswordForCopyShow() override { return true; }
    void listViewSortingChanged(qint64, bool) override {}
    void listViewColumnWidth(qint64, int) override {}
    void listViewColumnHidden(qint64, bool) override {}
    void listViewRecordShowsPassword(qint64, qint64, bool) override {}

private:
    const DBManager& db_;
    DBManager* writes_;
    bool saving_ = false;
};

// Shown, exposed by the X server and painted once: a window that is not exposed paints nothing.
bool showExposed(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 30000))
        return false;
    QApplication::processEvents();
    return true;
}

void paintNow(QAbstractItemView& view)
{
    view.viewport()->repaint();
}

// Scroll steps of one page spread from top to bottom.
std::vector<double> scroll(QAbstractItemView& view, int steps)
{
    QScrollBar* bar = view.verticalScrollBar();
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 1; i <= steps; ++i) {
        timer.start();
        bar->setValue(int(qint64(bar->maximum()) * i / steps));
        paintNow(view);
        times.push_back(ms(timer));
    }
    bar->setValue(0);
    return times;
}

int sectionOf(const RecordTableModel& model, qint64 fieldId)
{
    const auto& columns = model.columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].fieldId == fieldId)
            return c;
    return -1;
}

// Times a click on a column's header, as a person gives it, and the repaint that follows. The
// column is scrolled into view first, untimed.
double timedClick(QTableView& table, int column)
{
    table.scrollTo(table.model()->index(std::max(0, table.rowAt(0)), column),
                   QAbstractItemView::EnsureVisible);
    QApplication::processEvents();
    QHeaderView* header = table.horizontalHeader();
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    paintNow(table);
    return ms(timer);
}

qint64 fieldNamed(const FieldStructure& structure, const char* name)
{
    for (const FieldDefinition& field : structure)
        if (field.name == QLatin1String(name))
            return field.id;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Alert::TestHook::enable();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    QStringList paths;
    bool yardstick = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-yardstick") == 0)
            yardstick = false;
        else
            paths.append(QString::fromLocal8Bit(argv[i]));
    }
    if (paths.isEmpty()) {
        std::fprintf(stderr, "usage: record_table_bench BUNDLE [EDIT_BUNDLE] [--no-yardstick]\n");
        return 2;
    }

    // The Use section of a database window over the bundle, its table shown.
    DatabaseDocument document(paths.first());
    if (!document.read())
        return 1;
    const RecordList& all = document.store().records().dbData();
    const FieldStructure& structure = document.store().structure().dbStructure();
    std::printf("records %lld, fields %lld\n", static_cast<long long>(all.size()),
                static_cast<long long>(structure.size()));

    // --- Set-up and first paint --------------------------------------------------------------
    QElapsedTimer timer;
    timer.start();
    SectionBenchHost host;
    host.window.resize(1400, 900);
    UseSectionController section(host, document);
    host.window.layout()->addWidget(section.view());
    section.loadDocument(&document);
    section.showDBAsTable();
    if (!showExposed(host.window)) {
        std::fprintf(stderr, "the section's window was never exposed\n");
        return 1;
    }
    QTableView& table = *section.recordTable();
    paintNow(table);
    const double ourFirst = ms(timer);
    const RecordTableModel& model = *section.recordTableModel();

    QTableView* yard = nullptr;
    double yardFirst = 0;
    if (yardstick) {
        timer.restart();
        // Never deleted: tearing down two million items takes minutes.
        auto& plain = *new QStandardItemModel(int(all.size()), model.columnCount());
        for (int r = 0; r < all.size(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                plain.setItem(
                    r, c,
                    new QStandardItem(model.displayText(*model.recordAt(r), model.columns()[c])));
        yard = new QTableView;
        yard->setModel(&plain);
        yard->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // rows as they came
        yard->setSortingEnabled(true);
        yard->verticalHeader()->setDefaultSectionSize(table.verticalHeader()->defaultSectionSize());
        yard->resize(1400, 900);
        if (!showExposed(*yard)) {
            std::fprintf(stderr, "the yardstick's window was never exposed\n");
            return 1;
        }
        paintNow(*yard);
        yardFirst = ms(timer);
    }
    std::printf("set-up and first paint: ours %.1f ms, QTableView+QStandardItemModel %.1f ms "
                "(goal < 200 ms)\n",
                ourFirst, yardFirst);

    // --- Scrolling ---------------------------------------------------------------------------
    {
        std::vector<double> ours, theirs;
        for (int round = 0; round < 5; ++round) {
            const std::vector<double> a = scroll(table, 80);
            ours.insert(ours.end(), a.begin(), a.end());
            if (yard) {
                const std::vector<double> b = scroll(*yard, 80);
                theirs.insert(theirs.end(), b.begin(), b.end());
            }
        }
        std::printf("scroll step (one page, 400 steps top to bottom), median: ours %.2f ms, "
                    "yardstick %.2f ms (goal < 16 ms)\n",
                    median(ours), median(theirs));
    }

    // --- Header-click sorts ------------------------------------------------------------------
    RecordListState sorting; // the section's sort alone, with the same keys
    sorting.setStructure(structure);
    for (const char* label : {"Price", "Purchased", "City"}) {
        const qint64 fieldId = fieldNamed(structure, label);
        const int column = sectionOf(model, fieldId);
        if (column < 0)
            continue;
        std::vector<double> ours, theirs, sortAlone;
        for (int click = 0; click < 5; ++click) {
            ours.push_back(timedClick(table, column));
            if (yard)
                theirs.push_back(timedClick(*yard, column));
            RecordList records = all;
            sorting.setSorting({fieldId, click % 2});
            QElapsedTimer alone;
            alone.start();
            sorting.sort(records);
            sortAlone.push_back(ms(alone));
        }
        std::printf("header-click sort by %s, median of %zu: ours %.1f ms (the section's sort "
                    "alone %.1f ms, the rest %.1f ms), yardstick %.1f ms (goal < 150 ms)\n",
                    label, ours.size(), median(ours), median(sortAlone),
                    median(ours) - median(sortAlone), median(theirs));
    }
    if (yard)
        yard->hide();

    // --- PDF of 5,000 rows x 10 columns ------------------------------------------------------
    {
        BenchOwner owner(document.store(), nullptr);
        UseRecordListViewController list(&owner);
        owner.list = &list;
        owner.records = all.mid(0, 5000);
        list.setDbStructure(structure);
        list.setDbArray(owner.records);
        int shown = 0;
        for (const FieldDefinition& f : structure)
            if (RecordListColumns::hasColumn(f.type) && ++shown > 10)
                list.model()->setColumnHidden(f.id, true);
        list.setShowCreatedEditedDateFields(false);
        QTemporaryDir dir;
        const long before = peakKiB();
        timer.restart();
        RecordTablePrinter::Options options;
        const bool ok = list.writePdf(dir.filePath(QStringLiteral("table.pdf")), options);
        std::printf("PDF of 5,000 rows x %d columns: %.0f ms, %s, peak RSS %ld KiB (before: %ld "
                    "KiB)\n",
                    int(list.model()->columnCount()), ms(timer), ok ? "written" : "FAILED",
                    peakKiB(), before);
    }

    // --- One cell edit with 20,000 records and 500 undo entries ------------------------------
    if (paths.size() > 1) {
        DBManager edits;
        if (!edits.openDB(paths.at(1)) || !edits.records().loadDbData())
            return 1;
        BenchOwner editOwner(edits, &edits);
        editOwner.records = edits.records().dbData();
        UseRecordListViewController editList(&editOwner);
        QUndoStack editUndo;
        editList.model()->setUndoStack(&editUndo);
        editOwner.list = &editList;
        editList.setDbStructure(edits.structure().dbStructure());
        editList.setDbArray(editOwner.records);
        editList.table()->resize(1400, 900);
        showExposed(*editList.table());
        editList.selectRowIndexes({3});
        const qint64 priceId = fieldNamed(edits.structure().dbStructure(), "Price");
        const QModelIndex price = editList.model()->index(3, sectionOf(*editList.model(), priceId));
        std::vector<double> times, tableOnly;
        for (int i = 0; i < 550; ++i) {
            timer.restart();
            editList.model()->setData(price, QString::number(i + 1));
            paintNow(*editList.table());
            if (i >= 500) {
                times.push_back(ms(timer));
                tableOnly.push_back(ms(timer) - editOwner.storeMs);
            }
        }
        std::printf("cell edit -> save -> new list (%lld records, %lld undo entries), median of "
                    "%zu: %.2f ms, of which the table %.2f ms and the store's write the rest "
                    "(goal < 20 ms)\n",
                    static_cast<long long>(editOwner.records.size()),
                    static_cast<long long>(editUndo.count()), times.size(), median(times),
                    median(tableOnly));
    }
    std::fflush(stdout);
    std::_Exit(0); // the yardstick's model is left to the system
}
