/*
 * Carries out the Use section's output commands: printing through a RecordPrintPanel, PDF files,
 * the record mails and CSV export. validate and perform map menu tags onto these commands. The
 * commands that take the selection first commit the section's pending edit. Mail and export ask
 * for the access code before passwords may leave, then check a QPointer, because the section's
 * window, and this object with it, may be gone after the question. The CSV export keeps its
 * records in exporting_ until the export sheet calls exportCSVFile back, which writes the file
 * through a LibraryJob and reports the outcome in an alert.
 */
#include "RecordOutputCommands.h"

#include "Alert.h"
#include "CsvWriter.h"
#include "DatabaseDocument.h"
#include "ImageCache.h"
#include "LibraryJob.h"
#include "LibraryTransfers.h"
#include "MailHelper.h"
#include "MailOptionsWindowController.h"
#include "MenuCommandTag.h"
#include "Printing.h"
#include "ProgressSheet.h"
#include "RecordCardPrinter.h"
#include "RecordPrintPanel.h"
#include "RecordTableOutput.h"
#include "SettingsKeys.h"
#include "UseSectionContext.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>

#include <utility>

RecordOutputCommands::RecordOutputCommands(UseSectionContext& section, QObject* parent)
    : QObject(parent), section_(section)
{
}

RecordOutputCommands::~RecordOutputCommands()
{
    // The card printer's painting calls back into this object for the access code, so an open
    // panel is closed with the commands. The QPointer is already null once the panel has deleted
    // itself on close.
    if (panel_)
        panel_->reject();
}

bool RecordOutputCommands::validate(int tag, QAction& action)
{
    switch (tag) {
    case MenuExportRecord:
        // With two or more selected rows the item reads in the plural, otherwise in the singular.
        // It then falls through so it is enabled by the same rule as Print and the mails.
        action.setText(section_.selectedRows().size() >= 2 ? tr("Export Records…")
                                                           : tr("Export Record…"));
        [[fallthrough]];
    case MenuPrint:
    case MenuMailRecordsAsText:
    case MenuMailRecordsAsPDF:
    case MenuMailRecordsAsCSV:
        // Enabled only with at least one selected row. Every other tag is disabled.
        return !section_.selectedRows().isEmpty();
    default:
        return false;
    }
}

void RecordOutputCommands::perform(int tag)
{
    switch (tag) {
    case MenuPrint:
        print();
        break;
    case MenuMailRecordsAsText:
        emailRecordsType(MailAsText);
        break;
    case MenuMailRecordsAsPDF:
        // The per-record PDF type is asked for here; emailRecords turns it into the list PDF while
        // the table is shown.
        emailRecordsType(MailAsPdfPerRecord);
        break;
    case MenuMailRecordsAsCSV:
        emailRecordsType(MailAsCsv);
        break;
    case MenuExportRecord:
        exportRecord();
        break;
    default:
        break;
    }
}

// --- Printing --------------------------------------------------------------------------------

void RecordOutputCommands::print()
{
    // A second Print while the panel is open does nothing.
    if (panel_)
        return;
    QString missing;
    // Printing::module fills `missing` with why printing is unavailable, and the alert shows that
    // text.
    if (!Printing::module(&missing)) {
        Alert::run({tr("The records could not be printed."), missing}, section_.hostWindow());
        return;
    }
    // Committed first so the printed records include the edit in progress.
    section_.commitPendingEdit();
    const bool table = section_.isTableViewShown();
    // The table prints every record it lists; the card form the selected ones.
    const RecordList records = table ? section_.listedRecords() : section_.selectedRecords();
    DatabaseDocument& document = section_.document();
    RecordPrintPanel::Paint paint;
    RecordPrintPanel::Pages pages;
    // The table supplies both the painting and page-by-page preview functions from
    // RecordTableOutput::forPanel.
    if (table) {
        RecordTableOutput::PanelPrinting printing =
            RecordTableOutput::forPanel(document.store(), records, section_.hostWindow());
        paint = std::move(printing.paint);
        pages = std::move(printing.pages);
    } else {
        // Shared because both the paint function and previewPages keep the printer, which then
        // lives as long as the panel holds them.
        auto printer = std::make_shared<RecordCardPrinter>(document, [this](const QString& text) {
            return section_.askAccessCodeWithInfoText(text);
        });
        printer->setOriginalWidth(section_.cardFormWidth());
        paint = [printer, records](QPrinter& device, const PrintOptions& options) {
            return printer->print(device, records, options);
        };
        pages = RecordCardPrinter::previewPages(printer, records);
    }
    // Table and card form store their options under different settings keys. Only the card form
    // gets the background option.
    panel_ = new RecordPrintPanel(
        section_.hostWindow(), table ? SettingsKey::PrintPrefsTableView : SettingsKey::PrintPrefs,
        !table, std::move(paint), std::move(pages));
    // panel_ is a QPointer, so it clears when the panel deletes itself on close, and print() can
    // open a new one.
    panel_->begin();
}

bool RecordOutputCommands::writePdf(const QString& path, const PrintOptions& options)
{
    section_.commitPendingEdit();
    // This writes the selected records, not the listed ones, even while the table is shown.
    return writePdf(path, section_.selectedRecords(), options, section_.isTableViewShown());
}

bool RecordOutputCommands::writePdf(const QString& path, const RecordList& records,
                                    const PrintOptions& options, bool asTable)
{
    DatabaseDocument& document = section_.document();
    // While the table is shown the records go out as the table, otherwise as card forms.
    if (asTable)
        return RecordTableOutput::writePdf(path, document.store(), records, options);
    RecordCardPrinter printer(
        document, [this](const QString& text) { return section_.askAccessCodeWithInfoText(text); });
    printer.setOriginalWidth(section_.cardFormWidth());
    return printer.writePdf(path, records, options);
}

// --- Mail ------------------------------------------------------------------------------------

bool RecordOutputCommands::mayIncludePasswords(bool passwords)
{
    // The access code is asked only when LibraryTransfers says this structure and the passwords
    // flag need it.
    if (!LibraryTransfers::needsAccessCode(section_.document().store().structure().dbStructure(),
                                           passwords))
        return true;
    // True only when the code was given.
    return section_.askAccessCodeWithInfoText(
        tr("Enter access code to export record passwords data:"));
}

void RecordOutputCommands::attachmentError(const QString& informativeText)
{
    Alert::run({tr("An error occurred creating attachment"), informativeText, {tr("OK")}},
               section_.hostWindow());
}

void RecordOutputCommands::emailRecordsType(int type)
{
    section_.commitPendingEdit();
    emailRecords(section_.selectedRecords(), type);
}

void RecordOutputCommands::emailRecords(const RecordList& records, int type)
{
    if (type == MailAsCsv) {
        // The CSV mail asks for its options first. The callback holds `self`, so a window closed
        // meanwhile drops the mail, and code 1 means the sheet was confirmed. The records are
        // captured by value.
        auto* sheet = new MailOptionsWindowController;
        QPointer<RecordOutputCommands> self(this);
        sheet->displayAttachedTo(section_.hostWindow(), type,
                                 [self, records](int code, const MailOptions& options) {
                                     if (self && code == 1)
                                         self->generateMail(records, MailAsCsv, options);
                                 });
        return;
    }
    // While the table is shown, one PDF per record becomes one PDF of the whole list.
    if (type == MailAsPdfPerRecord && section_.isTableViewShown())
        type = MailAsPdfOfList;
    // The text and PDF mails use the default options: every flag true and encoding tag 0.
    generateMail(records, type, MailOptions{});
}

bool RecordOutputCommands::generateMail(const RecordList& records, int type,
                                        const MailOptions& options)
{
    // Committed again because the CSV mail arrives here later, from its options sheet.
    section_.commitPendingEdit();
    const QPointer<RecordOutputCommands> self(this);
    // The access code question may let the window close, which is why `self` is checked after it.
    if (!mayIncludePasswords(options.passwords) || !self)
        return false;
    DatabaseDocument& document = section_.document();
    const DBManager& store = document.store();
    const QString imagesFolder = store.imagesPath();
    RecordMailBody::Body body;
    // Only the text mail has body text. The other types send an empty body with their attachments.
    if (type == MailAsText)
        body =
            RecordMailBody::build(records, store.structure().dbStructure(), options, imagesFolder);
    const PrintOptions pdf =
        PrintOptions::forPdf(true, options.images, options.appearance, options.fullSize);

    // Held as a QPointer and checked before end(), since the sheet may be gone once the mail is
    // handed off.
    QPointer<ProgressSheet> progress =
        new ProgressSheet(tr("Mail"), tr("Creating mail…"), section_.hostWindow());
    progress->begin();
    QString error;
    // MailHelper calls this with the folder for the attachments. It returns their paths, or
    // nullopt to stop the mail, with `error` holding the reason.
    const auto make = [&](const QString& folder) -> std::optional<QStringList> {
        const QDir dir(folder);
        QStringList attachments;
        switch (type) {
        case MailAsText:
            for (const RecordMailBody::Picture& picture : std::as_const(body.pictures)) {
                const QString copy =
                    ImageCache::temporaryImageCopy(picture.storedPath, folder, false);
                // A picture that yields no copy is skipped. A path is attached only once, even
                // when several values name the same picture.
                if (!copy.isEmpty() && !attachments.contains(copy))
                    attachments.append(copy);
            }
            return attachments;
        case MailAsPdfPerRecord: {
            RecordCardPrinter printer(document, [this](const QString& text) {
                return section_.askAccessCodeWithInfoText(text);
            });
            printer.setOriginalWidth(section_.cardFormWidth());
            // Files are numbered from 1 ("record 1.pdf", "record 2.pdf", …), and the first failed
            // file stops the whole mail.
            for (int k = 0; k < records.size(); ++k) {
                const QString file = dir.filePath(RecordMailBody::recordPdfName(k + 1));
                if (!printer.writePdf(file, {records.at(k)}, pdf)) {
                    error = tr("Error: unexpected error.");
                    return std::nullopt;
                }
                attachments.append(file);
            }
            return attachments;
        }
        case MailAsPdfOfList: {
            const QString file = dir.filePath(RecordMailBody::listPdfName());
            if (!RecordTableOutput::writePdf(file, store, records, pdf)) {
                error = tr("Error: unexpected error.");
                return std::nullopt;
            }
            return QStringList{file};
        }
        case MailAsCsv: {
            const QString file = dir.filePath(RecordMailBody::csvName());
            // The callback lets the user decide about text the chosen encoding cannot hold.
            // StoppedAtEncoding means the writing stopped there.
            const int result = CsvWriter::createCSVToFile(
                file, store.structure().dbStructure(), options.labels, options.passwords, records,
                options.encoding(), &ExportCSVWindowController::askUserAboutEncodingError);
            if (result == CsvWriter::Written)
                return QStringList{file};
            error = result == CsvWriter::StoppedAtEncoding
                        ? tr("Error: records content doesn't conform with the chosen encoding.")
                        : tr("Error: unexpected error.");
            return std::nullopt;
        }
        default:
            // An unknown type leaves `error` empty, so the generic message is shown.
            return std::nullopt;
        }
    };
    const bool handedOff = MailHelper::emailFromPrivateFolder(body.text, make);
    if (progress)
        progress->end();
    if (!handedOff)
        attachmentError(error.isEmpty() ? tr("Error: unexpected error.") : error);
    return handedOff;
}

// --- CSV export ------------------------------------------------------------------------------

void RecordOutputCommands::exportRecord()
{
    section_.commitPendingEdit();
    exportRecords(section_.selectedRecords());
}

void RecordOutputCommands::exportRecords(const RecordList& records)
{
    // Kept until the sheet calls exportCSVFile back. A new export replaces the records of an
    // earlier one.
    exporting_ = records;
    auto* sheet = new ExportCSVWindowController;
    // The sheet suggests the bundle's file name and gets the record count as its user info.
    sheet->displayAttachedTo(section_.hostWindow(), this,
                             QFileInfo(section_.document().bundlePath()).fileName(),
                             QVariant(int(records.size())), ExportCSVWindowController::File);
}

void RecordOutputCommands::exportCSVFile(const QString& path, CsvEncoding encoding,
                                         bool fieldsLabel, bool passwd, const QVariant&, Done done)
{
    // An empty callback becomes a no-op, so the calls below need no check.
    if (!done)
        done = [](bool) {};
    // The exchange empties exporting_, so a second callback finds no records.
    const RecordList records = std::exchange(exporting_, {});
    // Zero or one record use the singular texts.
    const bool one = records.size() < 2;
    // The database window, and these commands with it, may close (a restore or a sync closing
    // every window) while the access code is asked or the file is written.
    const QPointer<RecordOutputCommands> self(this);
    if (!mayIncludePasswords(passwd) || !self) {
        done(false);
        return;
    }
    // The structure and window are copied out here so the job's functions capture nothing of
    // `this`. `window` is a QPointer and is null in the alerts once the window is gone.
    const FieldStructure structure = section_.document().store().structure().dbStructure();
    const QPointer<QWidget> window = section_.hostWindow();
    // The outcome is said even when the window has gone meanwhile: nothing below holds `this`.
    LibraryJob::start<int>(
        qApp, tr("Exporting"), one ? tr("Exporting record…") : tr("Exporting records…"), window,
        [=] {
            return CsvWriter::createCSVToFile(
                path, structure, fieldsLabel, passwd, records, encoding,
                &ExportCSVWindowController::askUserAboutEncodingError);
        },
        [one, window, done](int result) {
            // Only Written counts as success. Every other result shows an error alert and calls
            // done(false).
            if (result == CsvWriter::Written) {
                Alert::run(
                    {tr("Success"),
                     one ? tr("Record exported successfully") : tr("Records exported successfully"),
                     {tr("OK")}},
                    window);
                done(true);
                return;
            }
            const QString message = one ? tr("An error occurred exporting record")
                                        : tr("An error occurred exporting records");
            QString informative = tr("Error: unexpected error.");
            // Encoding stops get their own text; any other failure gets the generic one.
            if (result == CsvWriter::StoppedAtEncoding)
                informative =
                    one ? tr("Error: record content doesn't conform with the chosen encoding.")
                        : tr("Error: records content doesn't conform with the chosen encoding.");
            Alert::run({message, informative, {tr("OK")}}, window);
            done(false);
        },
        [](const int& written) { return written == CsvWriter::Written; });
}

#include "moc_RecordOutputCommands.cpp"
