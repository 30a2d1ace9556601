// A developer's look at the card form: shows one record of a bundle in a window, with Undo and
// Redo, and writes edits back to the bundle.
//
//   cardexo-form-demo BUNDLE [--record N] [--edit-date] [--width W] [--height H]
//                     [--add-every-field-type] [--add-sample-record]
//
// The two --add options write through a document of their own first: a field of every type the
// structure lacks, and a record with a sample value in every field (a picture drawn here).

#include "CalculationToken.h"
#include "DBManager.h"
#include "DatabaseDocument.h"
#include "DateFieldEditor.h"
#include "FieldEditor.h"
#include "FieldType.h"
#include "FieldsView.h"
#include "FormScrollArea.h"
#include "RecordCellDelegate.h"
#include "RecordFormController.h"
#include "RecordListDelegate.h"
#include "RecordTableModel.h"
#include "RecordTablePrinter.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "UseRecordListViewController.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>

#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

QImage samplePicture()
{
    // The whole 800×600 image is covered by the gradient fill before anything else is drawn, so no
    // uninitialised pixels remain; the gradient runs top to bottom, blue at y 0 to warm yellow at
    // y 600.
    QImage picture(800, 600, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(90, 150, 220));
    sky.setColorAt(1, QColor(250, 220, 160));
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(250, 240, 120));
    painter.setPen(Qt::NoPen);
    // A sun disc of radius 80 centred at (560, 180), drawn with no outline because the pen was
    // cleared above.
    painter.drawEllipse(QPointF(560, 180), 80, 80);
    painter.setBrush(QColor(60, 120, 70));
    // Ground strip over the bottom 180 rows, from y 420 to 600.
    painter.drawRect(0, 420, 800, 180);
    return picture;
}

// Adds one field per listed type that the structure has none of, except Number, where up to two
// are added (Price and Quantity) so the Calculation field can multiply them.
void addEveryFieldType(DatabaseDocument& document)
{
    const DBManager& store = document.store();
    const QList<QPair<FieldType, QString>> types{
        {FieldType::SmallText, "Company"}, {FieldType::LargeText, "Notes"},
        {FieldType::Number, "Price"},      {FieldType::Number, "Quantity"},
        {FieldType::Date, "Birthday"},     {FieldType::Time, "Alarm"},
        {FieldType::DateTime, "Meeting"},  {FieldType::Image, "Photo"},
        {FieldType::Choose, "Group"},      {FieldType::Separator, "Contact"},
        {FieldType::Calculation, "Total"}, {FieldType::Email, "E-mail"},
        {FieldType::Phone, "Phone"},       {FieldType::Link, "Web Site"},
        {FieldType::Checkbox, "Member"},   {FieldType::Password, "PIN"}};
    // Counts how many fields of each type the structure has, taken once before the loop and not
    // updated as fields are added.
    QHash<FieldType, int> present;
    for (const FieldDefinition& field : store.structure().dbStructure())
        ++present[field.type];
    // Ids of the Number fields added by this loop, -1 until added; the first one added becomes
    // price, the second quantity.
    qint64 price = -1, quantity = -1;
    for (const auto& [type, name] : types) {
        // Any type already present is skipped, except Number, which is judged on the next line.
        if (present.value(type) > 0 && type != FieldType::Number) {
            continue;
        }
        // Both Number entries are judged by the count taken before the loop: with zero or one
        // existing Number fields both are added, with two or more neither is.
        if (type == FieldType::Number && present.value(type) >= 2)
            continue;
        // Types without a case below get an empty list as their structure.
        QVariant structure = QVariantList{};
        switch (type) {
        case FieldType::Date:
        case FieldType::Time:
            structure = QVariantList{true};
            break;
        case FieldType::DateTime:
        case FieldType::Image:
            structure = QVariantList{false};
            break;
        case FieldType::Choose:
            structure = QVariantList{QStringLiteral("Family"), QStringLiteral("Work")};
            break;
        case FieldType::Calculation:
            // The formula is price × quantity, using the ids of the Number fields added earlier in
            // this same loop, since Price and Quantity precede Total in the list.
            structure = CalculationToken::toStructure({CalculationToken::field(price),
                                                       CalculationToken::oper(u'*'),
                                                       CalculationToken::field(quantity)});
            break;
        case FieldType::Checkbox:
            structure = QVariantMap{{QStringLiteral("Caption"), QStringLiteral("Active")}};
            break;
        case FieldType::Password:
            structure = QVariantMap{{QStringLiteral("Ask"), true}};
            break;
        default:
            break;
        }
        QString label = name;
        // Appends " 2" until no field has the label: "Photo" taken gives "Photo 2", and if that is
        // taken as well, "Photo 2 2".
        while (std::any_of(store.structure().dbStructure().begin(),
                           store.structure().dbStructure().end(),
                           [&](const FieldDefinition& f) { return f.name == label; }))
            label += QStringLiteral(" 2");
        const qint64 id = document.addField(label, type, structure);
        // The conditional picks which variable receives the id: price while it is still -1,
        // otherwise quantity.
        if (type == FieldType::Number)
            (price < 0 ? price : quantity) = id;
    }
}

// Builds one value per field in structure order, then the creation and modification times, and
// adds the result as a new record.
void addSampleRecord(DatabaseDocument& document)
{
    // Current time in whole seconds since the epoch, as a double, because the creation and
    // modification times below take it in that form.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    RecordValues record;
    for (const FieldDefinition& field : document.store().structure().dbStructure()) {
        QVariant value;
        switch (field.type) {
        case FieldType::Main:
            value = QStringLiteral("Ada Lovelace");
            break;
        case FieldType::SmallText:
            value = QStringLiteral("Analytical Engines Ltd");
            break;
        case FieldType::LargeText:
            value = QStringLiteral("Met at the exhibition.\nAsked about the punched cards and "
                                   "the notes on the Bernoulli numbers.");
            break;
        case FieldType::Number:
            value = QStringLiteral("2.5");
            break;
        case FieldType::Date:
        case FieldType::Time:
            // Forty days before now, at 86400 seconds a day, written as a string of seconds.
            value = QString::number(qint64(now) - 86400 * 40);
            break;
        case FieldType::DateTime:
            // A date-time value is a list of two strings, both set to the current time here.
            value = QVariantList{QString::number(qint64(now)), QString::number(qint64(now))};
            break;
        case FieldType::Image:
            value = FieldValue::pictureValue(samplePicture());
            break;
        case FieldType::Choose:
            value = qint64(1);
            break;
        case FieldType::Calculation:
            // Matches the Number fields' sample values: 2.5 × 2.5 = 6.25.
            value = QStringLiteral("6.25");
            break;
        case FieldType::Email:
            value = QStringLiteral("ada@example.org");
            break;
        case FieldType::Phone:
            value = QStringLiteral("+44 20 7946 0018");
            break;
        case FieldType::Link:
            value = QStringLiteral("example.org");
            break;
        case FieldType::Checkbox:
            value = QStringLiteral("1");
            break;
        case FieldType::Password:
            value = QStringLiteral("correct horse");
            break;
        default:
            // Every other type, such as a separator, gets an empty string.
            value = QString();
            break;
        }
        record.append(FieldValue(field, value));
    }
    // Created three days ago (3 × 86400 seconds) and modified one hour ago (3600 seconds).
    record.append(FieldValue::creationTime(now - 86400 * 3));
    record.append(FieldValue::modificationTime(now - 3600));
    // A negative result means the record was not added; this is only reported on stderr, and the
    // program goes on.
    if (document.addRecord(record) < 0)
        std::fprintf(stderr, "could not add the sample record\n");
}

// The table's owner in this program: writes through the document, hands back the records.
class TableOwner : public RecordListDelegate {
public:
    // Holds a reference only, so the document must outlive the owner; in main both live in the
    // same scope.
    explicit TableOwner(DatabaseDocument& document) : document_(document) {}
    // Must point at a model before any save arrives; main points it first at its own model, then
    // at the list controller's.
    RecordTableModel* model = nullptr;
    // Writes the edited fields through the document, then reloads the model's rows from the store
    // so the table shows what was saved; the result is the document's write result.
    bool listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                            const RecordValues& values) override
    {
        const bool ok = document_.modifyRecordFields(fieldIds, values, recordId);
        model->setRecords(document_.store().records().dbData());
        return ok;
    }
    bool listViewShouldRebuildCalculationFields(qint64 fieldId) override
    {
        return document_.store().calculations().shouldRebuildCalculationFields(fieldId);
    }
    QString listViewCalcExpression(const Formula& formula,
                                   const QHash<QString, QString>& values) override
    {
        return CalculationStore::calcExpression(formula, values);
    }
    QString listViewImagePath(qint64 imageId) override
    {
        return document_.store().imagePath(imageId);
    }
    // The table may always end its undo history here.
    bool canCleanUndoRedo() override { return true; }
    bool askPasswordForCopyShow() override { return false; }
    // Sort changes are not kept by this owner.
    void listViewSortingChanged(qint64, bool) override {}
    void listViewColumnWidth(qint64 fieldId, int width) override
    {
        // A width that cannot be saved only logs a warning; the table keeps its width.
        if (!document_.setColumnWidth(fieldId, width))
            qWarning("The column width could not be saved");
    }
    void listViewColumnHidden(qint64 fieldId, bool hidden) override
    {
        if (!document_.setColumnHidden(fieldId, hidden))
            qWarning("The column could not be hidden");
    }
    void listViewRecordShowsPassword(qint64, qint64, bool) override {}

private:
    DatabaseDocument& document_;
};

// Saves a picture of the widget a second after it shows, then quits.
void grabLater(QWidget* widget, const QString& file)
{
    // Without --grab nothing is scheduled, and the program runs until the window is closed.
    if (file.isEmpty())
        return;
    // The widget is the timer's context, so if it is destroyed before the second passes, the
    // lambda does not run.
    QTimer::singleShot(1000, widget, [widget, file] {
        widget->grab().save(file);
        QApplication::quit();
    });
}

} // namespace

// Parses the options, optionally writes new fields or a sample record, reads the bundle, and then
// shows either the record table (or writes its PDF) or the card form for one record.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cardexo form demo"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("bundle"), QStringLiteral("A .cardexo folder"));
    // The option takes a value named n, which is "0" when not given.
    parser.addOption({QStringLiteral("record"), QStringLiteral("Record position (from 0)"),
                      QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("edit-date"), QStringLiteral("Open the first date field")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Window width"), QStringLiteral("w"),
                      QStringLiteral("820")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("Window height"),
                      QStringLiteral("h"), QStringLiteral("900")});
    parser.addOption({QStringLiteral("add-every-field-type"),
                      QStringLiteral("Add a field of every type the structure lacks")});
    parser.addOption({QStringLiteral("add-sample-record"),
                      QStringLiteral("Add a record with a value in every field")});
    parser.addOption({QStringLiteral("table"), QStringLiteral("Show the records as a table")});
    parser.addOption({QStringLiteral("pdf"), QStringLiteral("Write the table as a PDF file"),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("edit-cell"), QStringLiteral("Open the editor of a cell"),
                      QStringLiteral("row,column")});
    parser.addOption({QStringLiteral("cell-menu"),
                      QStringLiteral("Click a cell's button (the table) and grab its menu"),
                      QStringLiteral("row,column")});
    parser.addOption({QStringLiteral("grab"),
                      QStringLiteral("Save a picture of the window after a second, then quit"),
                      QStringLiteral("file")});
    // On --help or an unknown option, process() prints the message and ends the program.
    parser.process(app);
    // Exactly one bundle path is accepted; otherwise help is shown and the exit code is 1.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);

    // Defaults are registered before any document is created.
    Settings::instance().registerDefaults(settingsDefaults());
    const QString bundle = parser.positionalArguments().first();
    if (parser.isSet(QStringLiteral("add-every-field-type")) ||
        parser.isSet(QStringLiteral("add-sample-record"))) {
        // A separate document, opened with the structure only, makes the additions, so they are in
        // the bundle before the document that is displayed reads it; it is destroyed at the
        // closing brace.
        DatabaseDocument setUp(bundle);
        if (!setUp.openStructure()) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(bundle));
            return 1;
        }
        if (parser.isSet(QStringLiteral("add-every-field-type")))
            addEveryFieldType(setUp);
        if (parser.isSet(QStringLiteral("add-sample-record")))
            addSampleRecord(setUp);
    }
    DatabaseDocument document(bundle);
    if (!document.read()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(bundle));
        return 1;
    }
    const DBManager& store = document.store();

    // --pdf alone writes the file and exits; together with --table, the table is shown afterwards.
    if (parser.isSet(QStringLiteral("table")) || parser.isSet(QStringLiteral("pdf"))) {
        TableOwner owner(document);
        // The model takes the owner as its delegate, and the owner gets the model back so that
        // saves refresh it.
        RecordTableModel model(&owner);
        owner.model = &model;
        model.setStructure(store.structure().dbStructure(), true);
        model.setRecords(store.records().dbData());
        if (parser.isSet(QStringLiteral("pdf"))) {
            RecordTablePrinter::Options options;
            // The PDF uses full-size pictures.
            options.fullSizeImages = true;
            const bool ok = RecordTablePrinter::writePdf(parser.value(QStringLiteral("pdf")), model,
                                                         owner, {}, options);
            // Exit code 0 when the file was written, 1 when not, unless the table is also wanted.
            std::fprintf(stderr, ok ? "written\n" : "not written\n");
            if (!parser.isSet(QStringLiteral("table")))
                return ok ? 0 : 1;
        }
        // The real table widget, over its own model.
        UseRecordListViewController list(&owner);
        // From here on, saves refresh the controller's model instead of the one used for the PDF.
        owner.model = list.model();
        list.setShowCreatedEditedDateFields(true);
        // The columns are built from the structure, then the rows are filled from the records.
        list.setDbStructure(store.structure().dbStructure());
        list.setDbArray(store.records().dbData());
        // The table widget is shown on its own, sized by --width and --height, with no main
        // window.
        QTableView& table = *list.table();
        table.resize(parser.value(QStringLiteral("width")).toInt(),
                     parser.value(QStringLiteral("height")).toInt());
        table.show();
        // Starts with the first row selected.
        list.selectRowIndexes({0});
        if (parser.isSet(QStringLiteral("edit-cell"))) {
            const QStringList cell = parser.value(QStringLiteral("edit-cell")).split(u',');
            // Waits 300 ms so the table is shown and laid out before an editor opens in it.
            QTimer::singleShot(300, &table, [&list, cell] {
                // editNextColumn looks after the given column, so passing column - 1 opens the
                // given column itself: "2,3" edits row 2 from column 3 onward; a missing part
                // reads as 0.
                list.editNextColumn(cell.value(1).toInt() - 1, cell.value(0).toInt());
            });
        }
        if (parser.isSet(QStringLiteral("cell-menu"))) {
            const QStringList cell = parser.value(QStringLiteral("cell-menu")).split(u',');
            const QString file = parser.value(QStringLiteral("grab"));
            // Replaces the menu loop: popup() does not block, processEvents() lets the menu paint,
            // and with --grab the menu is saved as FILE.menu.png.
            UseRecordListViewController::setMenuRunner([file](QMenu& menu, const QPoint& at) {
                menu.popup(at);
                QApplication::processEvents();
                if (!file.isEmpty())
                    menu.grab().save(file + QStringLiteral(".menu.png"));
            });
            // Runs at 500 ms, after the edit-cell timer, and acts as a click on the cell's button
            // at the cell's centre in screen coordinates.
            QTimer::singleShot(500, &table, [&list, &table, cell] {
                const QModelIndex index =
                    list.model()->index(cell.value(0).toInt(), cell.value(1).toInt());
                const QRect frame = table.visualRect(index);
                list.cellClicked(index.row(), index.column(), CellGeometry::Hit::Button, frame,
                                 table.viewport()->mapToGlobal(frame.center()));
            });
        }
        // The window grab at one second comes after both timers above have fired.
        grabLater(&table, parser.value(QStringLiteral("grab")));
        return app.exec();
    }

    QMainWindow window;
    window.setWindowTitle(store.dbName());
    auto* view = new FieldsView;
    // The form view is 20 pixels narrower than the window, with a starting height of 400.
    view->resize(parser.value(QStringLiteral("width")).toInt() - 20, 400);
    auto* scroll = new FormScrollArea(view);
    window.setCentralWidget(scroll);
    // The undo and redo actions are parented to the window; Undo is added first, so it is
    // actions() 0 and Redo is 1.
    QUndoStack undoStack;
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(undoStack.createUndoAction(&window));
    edit->addAction(undoStack.createRedoAction(&window));
    edit->actions().at(0)->setShortcut(QKeySequence::Undo);
    edit->actions().at(1)->setShortcut(QKeySequence::Redo);

    // No access-code window here: a protected password stays hidden.
    RecordFormController controller(document, view, &undoStack,
                                    [](const QString&) { return false; });
    // The form must be loaded before a record is shown.
    controller.load();
    const int position = parser.value(QStringLiteral("record")).toInt();
    const RecordList& records = store.records().dbData();
    // A position outside the records, such as --record 5 with three records, shows the form with
    // no record.
    if (position >= 0 && position < records.size())
        controller.showRecord(records.at(position)->recId);
    else
        controller.form().showRecord(nullptr, store);

    window.resize(parser.value(QStringLiteral("width")).toInt(),
                  parser.value(QStringLiteral("height")).toInt());
    window.show();
    if (parser.isSet(QStringLiteral("edit-date"))) {
        // Opens the first date editor on the form after 300 ms; if there is none, nothing happens.
        QTimer::singleShot(300, &window, [&controller] {
            for (FieldEditor* editor : controller.form().editors()) {
                if (auto* date = qobject_cast<DateFieldEditor*>(editor)) {
                    date->edit();
                    break;
                }
            }
        });
    }
    // The form window is grabbed the same way as the table.
    grabLater(&window, parser.value(QStringLiteral("grab")));
    return app.exec();
}
