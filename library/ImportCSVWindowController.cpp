/*
 * Drives the CSV import sheet: it builds the dialog, reads the chosen file on a worker through
 * CsvImport, and then shows either a mapping table of the file's columns or an error text. Each
 * change of separator or encoding starts a new read through readAndShow(). The readRequest_
 * counter lets only the latest read's answer reach showReadResult(), and readPending_ with
 * closeWhenRead_ keeps the sheet alive until a read it cancelled has finished. fillTable()
 * rebuilds the table from CsvImport's column state, and the user's edits flow back into CsvImport.
 * import() hands CsvImport's plan to a background job that writes the bundle and then tells the
 * delegate; displayName() must be called once to open the sheet and start the first read.
 */
#include "ImportCSVWindowController.h"

#include "DatabaseNames.h"
#include "ExportCSVWindowController.h"
#include "LibraryJob.h"

#include "Alert.h"
#include "Clock.h"
#include "FieldType.h"
#include "FolderPaths.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Key in the CsvImport settings map under which the state of the first-row-as-names checkbox is
// kept from one sheet to the next.
const QString kLabels = QStringLiteral("labels");

// Titles of each mapping row's Type pop-up. A position in this list is what
// CsvImport::popUpIndexOf returns and what setColumnPopUpIndex takes, so the order must match
// CsvImport's mapping; index 0 is also what a main column shows.
QStringList popUpTitles()
{
    return {QObject::tr("Small text"), QObject::tr("Large text"), QObject::tr("Number"),
            QObject::tr("Time"),       QObject::tr("Date"),       QObject::tr("Date and time"),
            QObject::tr("E-mail"),     QObject::tr("Link"),       QObject::tr("Phone"),
            QObject::tr("Checkbox"),   QObject::tr("Password"),   QObject::tr("Choose")};
}

} // namespace

// Built without a parent as a sheet; displayName() later reparents it to the caller's window. With
// WA_DeleteOnClose the object ends when the dialog closes, so a plain pointer to it must not be
// kept after it closes.
ImportCSVWindowController::ImportCSVWindowController() : QDialog(nullptr, Qt::Sheet)
{
    setObjectName(QStringLiteral("importCSVSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Import CSV"));
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);

    auto* options = new QFormLayout;
    dbName_ = new QLineEdit(this);
    dbName_->setObjectName(QStringLiteral("dbName"));
    options->addRow(tr("Database name:"), dbName_);
    encoding_ = ExportCSVWindowController::makeEncodingPopUp(this);
    options->addRow(tr("Text encoding:"), encoding_);
    auto* separators = new QHBoxLayout;
    format_ = new QButtonGroup(this);
    const QStringList separatorTitles{tr("Comma"), tr("Tab"), tr("Semicolon")};
    // Each button's id is its loop index, so ids 0, 1 and 2 are comma, tab and semicolon.
    // readAndShow passes checkedId() straight to the reader as its separator, and showReadResult
    // looks up the button by the reader's separator, so these ids must equal CsvReader's separator
    // values.
    for (int tag = 0; tag < separatorTitles.size(); ++tag) {
        auto* radio = new QRadioButton(separatorTitles.at(tag), this);
        format_->addButton(radio, tag);
        separators->addWidget(radio);
    }
    format_->button(CsvReader::Comma)->setChecked(true);
    separators->addStretch();
    options->addRow(tr("Separator:"), separators);
    layout->addLayout(options);
    fieldsLabel_ = new QCheckBox(tr("The first row holds the field names"), this);
    fieldsLabel_->setObjectName(QStringLiteral("fieldsLabel"));
    layout->addWidget(fieldsLabel_);

    tableBox_ = new QWidget(this);
    auto* boxLayout = new QVBoxLayout(tableBox_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    auto* navigation = new QHBoxLayout;
    previous_ = new QToolButton(tableBox_);
    previous_->setArrowType(Qt::LeftArrow);
    previous_->setObjectName(QStringLiteral("previousRecord"));
    previous_->setAccessibleName(tr("Previous Record"));
    next_ = new QToolButton(tableBox_);
    next_->setArrowType(Qt::RightArrow);
    next_->setObjectName(QStringLiteral("nextRecord"));
    next_->setAccessibleName(tr("Next Record"));
    currentRecordText_ = new QLabel(tableBox_);
    currentRecordText_->setTextFormat(Qt::PlainText);
    currentRecordText_->setObjectName(QStringLiteral("currentRecordText"));
    navigation->addWidget(currentRecordText_);
    navigation->addStretch();
    navigation->addWidget(previous_);
    navigation->addWidget(next_);
    boxLayout->addLayout(navigation);
    // The four columns sit at the positions given by the TableColumn enum: MainColumn, NameColumn,
    // TypeColumn, PreviewColumn.
    table_ = new QTableWidget(0, 4, tableBox_);
    table_->setObjectName(QStringLiteral("mappingTable"));
    table_->setAccessibleName(tr("Field Mapping"));
    table_->setHorizontalHeaderLabels({tr("Main"), tr("Field name"), tr("Type"), tr("Preview")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    boxLayout->addWidget(table_);
    auto* help = new QLabel(
        tr("A number, date or time column is imported as text when one of its cells does not "
           "read as such. A double quote (\") starts or ends a quoted part wherever it stands, "
           "so a cell like 37°36'37.8\"N loses its quote: write such cells within quotes and "
           "double the quote (\"37°36'37.8\"\"N\")."),
        tableBox_);
    help->setObjectName(QStringLiteral("importHelp"));
    help->setWordWrap(true);
    boxLayout->addWidget(help);
    layout->addWidget(tableBox_, 1);

    // An indefinite progress bar (range 0 to 0) that stands in place of the table while a read
    // runs.
    spinView_ = new QWidget(this);
    auto* spinLayout = new QHBoxLayout(spinView_);
    auto* spinner = new QProgressBar(spinView_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinLayout->addWidget(new QLabel(tr("Reading…"), spinView_));
    spinLayout->addWidget(spinner, 1);
    layout->addWidget(spinView_);
    errorView_ = new QWidget(this);
    auto* errorLayout = new QVBoxLayout(errorView_);
    errorText_ = new QLabel(errorView_);
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setObjectName(QStringLiteral("errorText"));
    errorText_->setWordWrap(true);
    errorLayout->addWidget(errorText_);
    layout->addWidget(errorView_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    cancelButton_ = cancelButton;
    importButton_ = new QPushButton(tr("Import"), this);
    importButton_->setObjectName(QStringLiteral("import"));
    importButton_->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addWidget(importButton_);
    layout->addLayout(buttons);

    // The checkbox is set from the saved settings before its toggled signal is connected, so this
    // does not reach fieldsLabelChanged(); CsvImport is told directly on the next line instead.
    fieldsLabel_->setChecked(
        Settings::instance().mapValue(SettingsKey::CsvImport).value(kLabels).toBool());
    csv_.setFieldsLabel(fieldsLabel_->isChecked());

    connect(format_, &QButtonGroup::idClicked, this, [this] { format(); });
    connect(encoding_, &QComboBox::activated, this, [this] { encoding(); });
    connect(fieldsLabel_, &QCheckBox::toggled, this, [this] { fieldsLabelChanged(); });
    // recordNavigation takes 0 for the previous record and 1 for the next.
    connect(previous_, &QToolButton::clicked, this, [this] { recordNavigation(0); });
    connect(next_, &QToolButton::clicked, this, [this] { recordNavigation(1); });
    connect(importButton_, &QPushButton::clicked, this, [this] { import(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    // cellChanged also fires when fillTable puts items in place; tableItemChanged ignores those
    // calls while filling_ is set.
    connect(table_, &QTableWidget::cellChanged, this,
            [this](int row, int column) { tableItemChanged(row, column); });
}

// Stops any read and blocks until the worker is done, so the worker never touches csv_ after it is
// destroyed.
ImportCSVWindowController::~ImportCSVWindowController()
{
    csv_.requestStop();
    reading_.waitForFinished();
}

// Stores the delegate and the file, and proposes the file's complete base name as the database
// name (for "data.tar.csv" that is "data.tar"). It then opens the sheet window-modally on the
// top-level window of `window` and starts the first read with no encoding given.
void ImportCSVWindowController::displayName(const QString& path,
                                            ImportCSVControllerDelegate* delegate, QWidget* window)
{
    delegate_ = delegate;
    csvfile_ = path;
    dbName_->setText(QFileInfo(path).completeBaseName());
    if (window)
        setParent(window->window(), Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    open();
    csv_.reader().forgetSeparator();
    readAndShow(std::nullopt);
}

// Shows the spinner, disables the controls and starts CsvImport::read on a worker with the checked
// separator and the given encoding; nullopt leaves the encoding to the reader. repaint() puts the
// spinner on screen before the wait below, which can block.
void ImportCSVWindowController::readAndShow(std::optional<CsvEncoding> encoding)
{
    tableBox_->hide();
    errorView_->hide();
    spinView_->show();
    repaint();
    csv_.reader().setSeparator(format_->checkedId());
    // The sheet's controls but Cancel wait while the file is read on a worker.
    setControlsEnabled(false);
    // One read at a time on the reader; only the latest one's answer is shown.
    reading_.waitForFinished();
    // Each read gets a new number, and the callback compares it with readRequest_, so an answer
    // from a read that was superseded is dropped. For example, if reads 3 and 4 are started one
    // after the other, only the result of 4 is shown.
    const int request = ++readRequest_;
    const QString path = csvfile_;
    // A raw pointer to the member is enough for the worker because the destructor waits for any
    // read to end.
    CsvImport* csv = &csv_;
    readPending_ = true;
    // The sheet may be closed while the file is read: it stops the read and waits for it before
    // it goes (see the destructor), and the answer then finds no one.
    reading_ = LibraryJob::start<CsvReader::Result>(
        this, [csv, path, encoding] { return csv->read(path, encoding); },
        [this, request](CsvReader::Result result) {
            if (request == readRequest_)
                showReadResult(result);
        });
}

// Runs on the main thread for the current read. readPending_ is cleared before closeWhenRead_ is
// checked, so the cancel() called here gets past its pending check and really closes. Otherwise it
// sets the radio buttons and the encoding pop-up to what the reader actually used, and records
// that encoding in currentEncoding_, which encoding() compares against to skip needless rereads.
void ImportCSVWindowController::showReadResult(CsvReader::Result result)
{
    readPending_ = false;
    setControlsEnabled(true);
    if (closeWhenRead_) {
        cancel();
        return;
    }
    if (QAbstractButton* radio = format_->button(csv_.reader().separator()))
        radio->setChecked(true);
    // A negative tag means the pop-up does not list the encoding used; the pop-up then keeps its
    // current choice.
    const int tag = CsvEncodings::tagOf(csv_.reader().encodingUsed());
    if (tag >= 0)
        encoding_->setCurrentIndex(encoding_->findData(tag));
    currentEncoding_ = encoding_->currentData().toInt();
    showResult(result);
}

// A good read shows the table. Every other result hides the table, shows a text chosen by the
// result and disables Import, so a failed read cannot be imported.
void ImportCSVWindowController::showResult(CsvReader::Result result)
{
    spinView_->hide();
    if (result == CsvReader::Read) {
        errorView_->hide();
        tableBox_->show();
        reloadTable();
        return;
    }
    QString text;
    switch (result) {
    // %1 is the column count the reader met, %2 the limit kMaxColumns.
    case CsvReader::TooManyColumns:
        text = tr("The file has rows of %1 columns; a database holds at most %2 fields.")
                   .arg(csv_.reader().columnsFound())
                   .arg(CsvReader::kMaxColumns);
        break;
    case CsvReader::TooManyCells:
        text = tr("The file is too large to import: its rows differ too much in length.");
        break;
    case CsvReader::Unreadable:
    case CsvReader::NotAFile:
    case CsvReader::TooLarge:
    case CsvReader::NoMemory:
        text = CsvImport::refusalText(csvfile_, result, csv_.reader().fileBytes(),
                                      csv_.reader().readError());
        break;
    default:
        text = tr("There is not readable data for the specified format. Please try "
                  "to specify a different format or encoding.");
        break;
    }
    errorText_->setText(text);
    importButton_->setEnabled(false);
    tableBox_->hide();
    errorView_->show();
}

// A new separator keeps the encoding last applied, so the reread does not go back to the reader's
// own choice of encoding.
void ImportCSVWindowController::format()
{
    readAndShow(CsvEncodings::fromTag(currentEncoding_));
}

// Rereads only when the chosen tag differs from the encoding last applied; choosing the same entry
// again does nothing.
void ImportCSVWindowController::encoding()
{
    const int tag = encoding_->currentData().toInt();
    if (tag == currentEncoding_)
        return;
    currentEncoding_ = tag;
    readAndShow(CsvEncodings::fromTag(tag));
}

// Needs no reread: CsvImport is told the new setting and the table is rebuilt from it.
void ImportCSVWindowController::fieldsLabelChanged()
{
    csv_.setFieldsLabel(fieldsLabel_->isChecked());
    reloadTable();
}

// Resets the preview to the first record. With no records the table is emptied and Import and both
// arrows are disabled.
void ImportCSVWindowController::reloadTable()
{
    const int records = csv_.recordCount();
    if (records == 0) {
        currentRecordText_->setText(tr("Empty"));
        previous_->setEnabled(false);
        next_->setEnabled(false);
        importButton_->setEnabled(false);
        table_->setRowCount(0);
        return;
    }
    current_ = 0;
    showRecordCounter();
    importButton_->setEnabled(true);
    fillTable();
}

// Shows the record number starting from one: with current_ 0 and 5 records it reads "Preview of
// record 1 of 5". Previous is off at index 0 and next is off at records − 1, here index 4.
void ImportCSVWindowController::showRecordCounter()
{
    const int records = csv_.recordCount();
    currentRecordText_->setText(tr("Preview of record %1 of %2").arg(current_ + 1).arg(records));
    previous_->setEnabled(current_ > 0);
    next_->setEnabled(current_ < records - 1);
}

// Moves one record within 0 to records − 1. A press at either end, or a segment other than 0 or 1,
// changes nothing and skips the redraw.
void ImportCSVWindowController::recordNavigation(int segment)
{
    const int records = csv_.recordCount();
    if (segment == 0 && current_ > 0)
        --current_;
    else if (segment == 1 && current_ < records - 1)
        ++current_;
    else
        return;
    showRecordCounter();
    fillTable();
}

// Rebuilds every mapping row from CsvImport: a check for the main column, a name that is editable
// when CsvImport allows renaming, a Type pop-up and the current record's cell. filling_ stays set
// throughout so the cellChanged signals from setItem are not taken as user edits.
void ImportCSVWindowController::fillTable()
{
    filling_ = true;
    const int columns = csv_.columnCount();
    table_->setRowCount(columns);
    for (int column = 0; column < columns; ++column) {
        const bool main = csv_.columnType(column) == FieldType::Main;
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(main ? Qt::Checked : Qt::Unchecked);
        table_->setItem(column, MainColumn, check);
        auto* name = new QTableWidgetItem(csv_.columnName(column));
        name->setFlags(csv_.canRenameColumns() ? Qt::ItemIsEnabled | Qt::ItemIsEditable
                                               : Qt::ItemIsEnabled);
        table_->setItem(column, NameColumn, name);
        auto* type = new QComboBox;
        type->addItems(popUpTitles());
        // The main column's pop-up shows index 0 and is disabled, so its type cannot be changed
        // while it is main.
        type->setCurrentIndex(main ? 0 : CsvImport::popUpIndexOf(csv_.columnType(column)));
        type->setEnabled(!main);
        // Each pop-up captures its own column index. After CsvImport takes the new type, the whole
        // table is rebuilt so every row shows CsvImport's state.
        connect(type, &QComboBox::activated, this, [this, column](int index) {
            csv_.setColumnPopUpIndex(column, index);
            fillTable();
        });
        table_->setCellWidget(column, TypeColumn, type);
        auto* preview = new QTableWidgetItem(csv_.previewText(column, current_));
        preview->setFlags(Qt::ItemIsEnabled);
        table_->setItem(column, PreviewColumn, preview);
    }
    table_->resizeColumnToContents(MainColumn);
    filling_ = false;
}

// Applies user edits only. A click on a Main cell makes that row's column the main one, whether
// the check went on or off, and a Name edit renames the column. The Type and Preview cells are not
// editable items.
void ImportCSVWindowController::tableItemChanged(int row, int column)
{
    if (filling_)
        return;
    if (column == MainColumn) {
        // The rebuild shows only the new main column checked, with its Type pop-up disabled.
        csv_.setMainColumn(row);
        // Deferred: the item that changed is still in use by the table.
        QMetaObject::invokeMethod(
            this, [this] { fillTable(); }, Qt::QueuedConnection);
    } else if (column == NameColumn) {
        csv_.setColumnName(row, table_->item(row, column)->text());
    }
}

// Checks that the name is usable and that nothing exists at its bundle path in the databases
// folder; either failure shows an alert and returns false. Otherwise it builds the database from
// CsvImport's plan on a worker, with a progress text naming the database. The plan is copied out
// first so the worker does not read the sheet's state.
bool ImportCSVWindowController::import()
{
    const QString name = dbName_->text();
    if (!DatabaseNames::isUsable(name)) {
        Alert::run({tr("Warning"), DatabaseNames::unusableNameText(name), {tr("OK")}}, this);
        return false;
    }
    const QString bundlePath =
        QDir(FolderPaths::databasesPath()).filePath(name + DatabaseNames::kBundleExtension);
    if (DatabaseNames::somethingAt(bundlePath)) {
        Alert::run(
            {tr("The name “%1” is already taken.").arg(name),
             tr("A Database named “%1” already exists.\nPlease choose a different name.").arg(name),
             {tr("OK")}},
            this);
        return false;
    }
    const CsvImport::Plan plan = csv_.plan();
    // The creation time is taken once on the main thread and passed to the worker.
    const double now = double(Clock::now());
    LibraryJob::start<bool>(
        this, tr("Importing"), tr("Importing “%1” database…").arg(name), this,
        [plan, bundlePath, now] { return CsvImport::createDatabase(plan, bundlePath, now); },
        [this, name, bundlePath](bool ok) {
            // On failure the sheet stays open, so the user can change the name or the mapping and
            // try again.
            if (!ok) {
                Alert::run({tr("Warning"),
                            tr("Error during import of “%1 database”").arg(name),
                            {tr("OK")}},
                           this);
                return;
            }
            // The sheet may be closed while the alert is up; the library (which outlives it)
            // is told of the new database all the same.
            const QPointer<ImportCSVWindowController> self(this);
            // Read before the alert runs, because `this` may be gone once it returns.
            auto* const delegate = delegate_;
            Alert::run(
                {tr("Success"), tr("Database “%1” imported successfully").arg(name), {tr("OK")}},
                this);
            if (delegate)
                delegate->importedCSVDB(bundlePath);
            // Closes through cancel() so the checkbox setting is saved as on any other close.
            if (self)
                cancel();
        },
        [](bool done) { return done; });
    return true;
}

// Acts only on direct children: the arrows and the table go with tableBox_, and the separators'
// radio buttons are children of the sheet itself. cancelButton_ is skipped so a read can always be
// cancelled.
void ImportCSVWindowController::setControlsEnabled(bool on)
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != cancelButton_)
            child->setEnabled(on);
}

// While a read is pending, this only sets closeWhenRead_, and showReadResult calls cancel() again
// once readPending_ is false. Otherwise it saves the checkbox state and closes: through
// done(Rejected) when the sheet is shown, or through deleteLater() when it was never shown.
void ImportCSVWindowController::cancel()
{
    // A read under way ends at its next piece; the sheet closes once it has.
    csv_.requestStop();
    if (readPending_) {
        closeWhenRead_ = true;
        return;
    }
    Settings::instance().setValue(SettingsKey::CsvImport,
                                  QVariantMap{{kLabels, fieldsLabel_->isChecked()}});
    if (isVisible())
        done(Rejected);
    else
        deleteLater();
}

#include "moc_ImportCSVWindowController.cpp"
