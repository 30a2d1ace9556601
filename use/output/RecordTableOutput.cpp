#include "RecordTableOutput.h"

#include "DBManager.h"
#include "RecordListDelegate.h"
#include "RecordTableModel.h"
#include "RecordTablePrinter.h"

namespace RecordTableOutput {

namespace {

// The table's owner while it is printed: it answers picture paths and changes nothing.
class PrintOnlyOwner : public RecordListDelegate {
public:
    explicit PrintOnlyOwner(const DBManager& store) : store_(store) {}
    bool listViewSaveRecord(qint64, const QList<qint64>&, const RecordValues&) override
    {
        return false;
    }
    bool listViewShouldRebuildCalculationFields(qint64) override { return false; }
    QString listViewCalcExpression(const Formula&, const QHash<QString, QString>&) override
    {
        return {};
    }
    QString listViewImagePath(qint64 imageId) override { return store_.imagePath(imageId); }
    QString listViewDatabaseName() override
    {
        QString name = store_.dbName();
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

RecordTablePrinter::Options tableOptions(const PrintOptions& options)
{
    RecordTablePrinter::Options out;
    out.fitToPage = options.fitToPage;
    out.printImages = options.printImages;
    out.fullSizeImages = options.fullSizeImg;
    out.includePageNumber = options.includePageNumber;
    return out;
}

template <typename Print>
bool withModel(const DBManager& store, const RecordList& records, Print&& print)
{
    PrintOnlyOwner owner(store);
    RecordTableModel model(&owner);
    model.setStructure(store.dbStructure(), store.getCreateEditDateDisplay());
    model.setRecords(records);
    return print(model, owner);
}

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

} // namespace RecordTableOutput
