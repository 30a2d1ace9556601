// Times the record table beside a plain QTableView over a QStandardItemModel of the same texts:
// set-up and first paint, scrolling, header-click sorts, one cell edit written through the
// store with 500 undo entries, and a PDF.
//   record_table_bench BUNDLE [EDIT_BUNDLE]
// BUNDLE and EDIT_BUNDLE are made with cardexo-make-bundle (100,000 and 20,000 records).
#include "Alert.h"
#include "Clock.h"
#include "DBManager.h"
#include "FieldType.h"
#include "RecordListDelegate.h"
#include "RecordTableModel.h"
#include "TableViewClickManager.h"
#include "UseRecordListViewController.h"
#include "ValueConversions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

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

// The owner's side, as the Use section has it: saves through the store, sorts on a header
// click and hands the table the new list.
class BenchOwner : public RecordListDelegate {
public:
    explicit BenchOwner(DBManager& db) : db_(db) {}
    UseRecordListViewController* list = nullptr;
    RecordList records;

    double storeMs = 0; // the store's write of the last save
    double sortMs = 0;  // the owner's sort of the last header click

    bool listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                            const RecordValues& values) override
    {
        saving_ = true;
        QElapsedTimer write;
        write.start();
        const bool ok = db_.modifyRecordFields(fieldIds, values, recordId);
        storeMs = ms(write);
        list->setDbArray(records); // the records are shared: the changed one is in place
        saving_ = false;
        return ok;
    }
    bool listViewShouldRebuildCalculationFields(qint64 fieldId) override
    {
        return db_.shouldRebuildCalculationFields(fieldId);
    }
    QString listViewCalcExpression(const Formula& formula,
                                   const QHash<QString, QString>& values) override
    {
        return DBManager::calcExpression(formula, values);
    }
    QString listViewImagePath(qint64 imageId) override { return db_.imagePath(imageId); }
    bool canCleanUndoRedo() override { return !saving_; }
    bool askPasswordForCopyShow() override { return true; }
    void listViewSortingChanged(qint64 fieldId, bool ascending) override
    {
        const FieldDefinition* field = db_.fieldDictionaryForID(fieldId);
        const FieldType type = field ? field->type : FieldType::SmallText;
        const auto less = [&](const RecordPtr& a, const RecordPtr& b) {
            if (type == FieldType::Number || type == FieldType::Date) {
                const double x =
                    ValueConversions::doubleNumberFromString(a->value(fieldId).toString());
                const double y =
                    ValueConversions::doubleNumberFromString(b->value(fieldId).toString());
                return ascending ? x < y : y < x;
            }
            const int c = QString::localeAwareCompare(a->value(fieldId).toString(),
                                                      b->value(fieldId).toString());
            return ascending ? c < 0 : c > 0;
        };
        QElapsedTimer sorting;
        sorting.start();
        std::stable_sort(records.begin(), records.end(), less);
        sortMs = ms(sorting);
        list->setDbArray(records);
    }
    void listViewColumnWidth(qint64, int) override {}
    void listViewColumnHidden(qint64, bool) override {}
    void listViewRecordShowsPassword(qint64, qint64, bool) override {}

private:
    DBManager& db_;
    bool saving_ = false;
};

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

int sectionOf(const UseRecordListViewController& list, qint64 fieldId)
{
    const auto& columns = list.model()->columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].fieldId == fieldId)
            return c;
    return -1;
}

void clickHeader(QHeaderView* header, int section)
{
    emit header->sectionClicked(section);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Alert::TestHook::enable();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    if (argc < 2) {
        std::fprintf(stderr, "usage: record_table_bench BUNDLE [EDIT_BUNDLE]\n");
        return 2;
    }
    DBManager db;
    if (!db.openDB(QString::fromLocal8Bit(argv[1])) || !db.loadDbData())
        return 1;
    const RecordList all = db.dbData();
    std::printf("records %lld, fields %lld\n", static_cast<long long>(all.size()),
                static_cast<long long>(db.dbStructure().size()));

    // --- Set-up and first paint --------------------------------------------------------------
    QElapsedTimer timer;
    BenchOwner owner(db);
    owner.records = all;
    timer.start();
    UseRecordListViewController list(&owner);
    owner.list = &list;
    list.setShowCreatedEditedDateFields(true);
    list.setDbStructure(db.dbStructure());
    list.setDbArray(owner.records);
    list.table()->resize(1400, 900);
    list.table()->show();
    QApplication::processEvents(); // shown and painted
    const double ourFirst = ms(timer);

    timer.restart();
    // Never deleted: tearing down two million items takes minutes.
    auto& plain = *new QStandardItemModel(int(all.size()), list.model()->columnCount());
    for (int r = 0; r < all.size(); ++r)
        for (int c = 0; c < list.model()->columnCount(); ++c)
            plain.setItem(
                r, c,
                new QStandardItem(list.model()->displayText(*all[r], list.model()->columns()[c])));
    auto& yard = *new QTableView;
    yard.setModel(&plain);
    yard.verticalHeader()->setDefaultSectionSize(70);
    yard.resize(1400, 900);
    yard.show();
    QApplication::processEvents();
    const double yardFirst = ms(timer);
    std::printf("set-up and first paint: ours %.1f ms, QTableView+QStandardItemModel %.1f ms "
                "(goal < 200 ms)\n",
                ourFirst, yardFirst);

    // --- Scrolling ---------------------------------------------------------------------------
    const double ourScroll = median(scroll(*list.table(), 400));
    const double yardScroll = median(scroll(yard, 400));
    std::printf("scroll step (one page, 400 steps top to bottom), median: ours %.2f ms, "
                "yardstick %.2f ms (goal < 16 ms)\n",
                ourScroll, yardScroll);

    // --- Header-click sorts ------------------------------------------------------------------
    for (const char* label : {"Price", "Purchased", "City"}) {
        const FieldDefinition* field = nullptr;
        for (const FieldDefinition& f : db.dbStructure())
            if (f.name == QLatin1String(label))
                field = &f;
        if (!field)
            continue;
        timer.restart();
        clickHeader(list.table()->horizontalHeader(), sectionOf(list, field->id));
        paintNow(*list.table());
        const double ours = ms(timer);
        timer.restart();
        yard.sortByColumn(sectionOf(list, field->id), Qt::AscendingOrder);
        paintNow(yard);
        std::printf("header-click sort by %s: ours %.1f ms (the owner's sort %.1f ms, the "
                    "table's refresh and paint %.1f ms), yardstick %.1f ms (goal < 150 ms)\n",
                    label, ours, owner.sortMs, ours - owner.sortMs, ms(timer));
    }
    yard.hide();

    // --- PDF of 5,000 rows x 10 columns ------------------------------------------------------
    {
        owner.records = all.mid(0, 5000);
        list.setDbArray(owner.records);
        int shown = 0;
        for (const FieldDefinition& f : db.dbStructure())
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
    if (argc > 2) {
        DBManager edits;
        if (!edits.openDB(QString::fromLocal8Bit(argv[2])) || !edits.loadDbData())
            return 1;
        BenchOwner editOwner(edits);
        editOwner.records = edits.dbData();
        UseRecordListViewController editList(&editOwner);
        QUndoStack editUndo;
        editList.model()->setUndoStack(&editUndo);
        editOwner.list = &editList;
        editList.setDbStructure(edits.dbStructure());
        editList.setDbArray(editOwner.records);
        editList.table()->resize(1400, 900);
        editList.table()->show();
        editList.selectRowIndexes({3});
        qint64 priceId = 0;
        for (const FieldDefinition& f : edits.dbStructure())
            if (f.name == QLatin1String("Price"))
                priceId = f.id;
        const QModelIndex price = editList.model()->index(3, sectionOf(editList, priceId));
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
