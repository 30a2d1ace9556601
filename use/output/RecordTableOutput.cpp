/*
 * Prints the record table, or writes it as PDF, without any visible view. Each call builds a
 * RecordTableModel over the records with a PrintOnlyOwner as its delegate, and hands both to
 * RecordTablePrinter. print and writePdf build that model per call through withModel. forPanel
 * keeps one model and a RecordTablePrinter::Job alive in a shared Preview for the panel's
 * page-by-page preview. Its paint function builds a fresh model for the real print and shows a
 * progress sheet whose Stop ends it. tableOptions maps the PrintOptions onto the table printer's
 * own options.
 */
#include "RecordTableOutput.h"

#include "DBManager.h"
#include "ModalChild.h"
#include "RecordListDelegate.h"
#include "RecordTableModel.h"
#include "RecordTablePrinter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPrinter>
#include <QProgressDialog>
#include <QWidget>

namespace RecordTableOutput {

namespace {

// The table's owner while it is printed: it answers picture paths and changes nothing.
class PrintOnlyOwner : public RecordListDelegate {
public:
    // The store is held by reference and must outlive the owner.
    explicit PrintOnlyOwner(const DBManager& store) : store_(store) {}
    bool listViewSaveRecord(qint64, const QList<qint64>&, const RecordValues&) override
    {
        // Saves are refused, so printing never changes a record.
        return false;
    }
    bool listViewShouldRebuildCalculationFields(qint64) override { return false; }
    QString listViewCalcExpression(const Formula&, const QHash<QString, QString>&) override
    {
        return {};
    }
    // Picture paths come from the store by image id.
    QString listViewImagePath(qint64 imageId) override { return store_.imagePath(imageId); }
    QString listViewDatabaseName() override
    {
        QString name = store_.dbName();
        // The 8-character extension is chopped: "Home.cardexo" gives "Home". Any other name is
        // kept as it is.
        if (name.endsWith(QLatin1String(".cardexo")))
            name.chop(8);
        return name;
    }
    bool canCleanUndoRedo() override { return false; }
    bool askPasswordForCopyShow() override { return false; }
    void listViewSortingChanged(qint64, bool) override {}
    void listViewColumnWidth(qint64, int) override {}
    void listViewColumnHidden(qint64, bool) override {}
    void listViewRecordShowsPassword(qint64, qint64, bool) override {}

private:
    const DBManager& store_;
};

// Only these four options carry over. The rest of the table options keep their defaults.
RecordTablePrinter::Options tableOptions(const PrintOptions& options)
{
    RecordTablePrinter::Options out;
    out.fitToPage = options.fitToPage;
    out.printImages = options.printImages;
    out.fullSizeImages = options.fullSizeImg;
    out.includePageNumber = options.includePageNumber;
    return out;
}

// The table of the records as the printer sees it.
struct PrintTable {
    // `owner` is declared before `model`, so it is built first and the model gets a living
    // delegate. Swapping the two members would break this.
    PrintTable(const DBManager& store, const RecordList& records) : owner(store), model(&owner)
    {
        model.setStructure(store.structure().dbStructure(),
                           store.appearance().getCreateEditDateDisplay());
        model.setRecords(records);
    }
    PrintOnlyOwner owner;
    RecordTableModel model;
};

// The model and owner live only for the one call to `print`.
template <typename Print>
bool withModel(const DBManager& store, const RecordList& records, Print&& print)
{
    PrintTable table(store, records);
    return print(table.model, table.owner);
}

// Every this many milliseconds of printing the window answers and Stop is looked at.
constexpr qint64 kSliceMs = 50;

} // namespace

bool print(QPagedPaintDevice& device, const DBManager& store, const RecordList& records,
           const PrintOptions& options)
{
    return withModel(store, records, [&](RecordTableModel& model, PrintOnlyOwner& owner) {
        return RecordTablePrinter::print(device, model, owner, {}, tableOptions(options));
    });
}

bool writePdf(const QString& path, const DBManager& store, const RecordList& records,
              const PrintOptions& options)
{
    return withModel(store, records, [&](RecordTableModel& model, PrintOnlyOwner& owner) {
        return RecordTablePrinter::writePdf(path, model, owner, {}, tableOptions(options));
    });
}

PanelPrinting forPanel(const DBManager& store, const RecordList& records, QWidget* window)
{
    // The preview's pages live as long as the panel keeps its functions.
    struct Preview {
        Preview(const DBManager& store, const RecordList& records)
            : table(store, records), job(table.model, table.owner, {})
        {
        }
        PrintTable table;
        RecordTablePrinter::Job job;
    };
    // Shared, so both functions below use the same Preview. `draw` draws pages of the last
    // `layout` call, so layout must run first.
    auto preview = std::make_shared<Preview>(store, records);
    PanelPrinting out;
    out.pages.layout = [preview](const QPageLayout& layout, const PrintOptions& options) {
        return preview->job.layout(layout, tableOptions(options));
    };
    out.pages.draw = [preview](QPainter& painter, int index) {
        preview->job.drawPage(painter, index);
    };
    QPointer<QWidget> parent(window);
    // The store is captured by reference and must outlive the panel's paint function. The records
    // are copied in.
    out.paint = [&store, records, parent](QPrinter& printer, const PrintOptions& options) {
        // On the print panel, which is modal when it asks for the print.
        QWidget* over = QApplication::activeModalWidget();
        if (!over && parent)
            over = parent->window();
        // The window may close (from a queued call) while the sheet lets events through: the
        // sheet goes with it, and the print stops before it touches the records again.
        const ModalChild<QProgressDialog> sheet(new QProgressDialog(
            QCoreApplication::translate("RecordTableOutput", "Printing…"),
            QCoreApplication::translate("RecordTableOutput", "Stop"), 0, 0, over));
        // The sheet shows at once and neither closes nor resets itself, so it stays through the
        // whole print and Stop can still be read.
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setMinimumDuration(0);
        sheet->setAutoClose(false);
        sheet->setAutoReset(false);
        QElapsedTimer slice;
        slice.start();
        // Returns true to go on. Inside a 50 ms slice and before the last page it returns at once:
        // done 3 of 10 after 20 ms touches nothing. The last page always updates.
        const auto progress = [&](int done, int total) {
            if (slice.elapsed() < kSliceMs && done < total)
                return true;
            slice.restart();
            sheet->setMaximum(total);
            sheet->setLabelText(
                QCoreApplication::translate("RecordTableOutput", "Printing page %1 of %2…")
                    .arg(done)
                    .arg(total));
            sheet->setValue(done);
            // Events run here, so the window may close. A gone sheet, a gone parent or Stop
            // returns false and ends the print.
            QCoreApplication::processEvents();
            return sheet && parent && !sheet->wasCanceled();
        };
        // The real print uses its own fresh model, apart from the preview's.
        return withModel(store, records, [&](RecordTableModel& model, PrintOnlyOwner& owner) {
            return RecordTablePrinter::print(printer, model, owner, {}, tableOptions(options),
                                             progress);
        });
    };
    return out;
}

} // namespace RecordTableOutput
