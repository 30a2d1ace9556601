#pragma once

#include "CommandTarget.h"
#include "ExportCSVWindowController.h"
#include "PrintOptions.h"
#include "RecordMailBody.h"
#include "RecordPrintPanel.h"

#include <QObject>
#include <QPointer>

class UseSectionContext;

// Printing, PDF files, mail and CSV export of the records of the Use section. Works on what
// the section lists and selects, and on the document; the sheets attach to the section's
// window. The group menu hands its records in directly.
class RecordOutputCommands : public QObject,
                             public CommandTarget,
                             public ExportCSVWindowControllerDelegate {
    Q_OBJECT
public:
    explicit RecordOutputCommands(UseSectionContext& section, QObject* parent = nullptr);
    ~RecordOutputCommands() override;

    // Print, the three record mails and Export Record; disabled without a selected record.
    bool validate(int tag, QAction& action) override;
    void perform(int tag) override;

    // The print panel for the selected records as card forms, or for the record table while
    // the table is shown.
    void print();
    // The selected records, or `records`, as a PDF file at `path` without any panel; the
    // options are the caller's and no footer is drawn. False when the file was not written.
    bool writePdf(const QString& path, const PrintOptions& options);
    bool writePdf(const QString& path, const RecordList& records, const PrintOptions& options,
                  bool asTable);

    // The selected records mailed as `type` (a RecordMailType).
    void emailRecordsType(int type);
    // Type 2 shows the options sheet first; type 1 becomes 3 while the table is shown.
    void emailRecords(const RecordList& records, int type);
    // Builds the attachments and hands the mail over; false when nothing was handed over.
    bool generateMail(const RecordList& records, int type, const MailOptions& options);

    // The CSV options sheet and the file choice for the selected records, or `records`.
    void exportRecord();
    void exportRecords(const RecordList& records);

    // ExportCSVWindowControllerDelegate.
    void exportCSVFile(const QString& path, CsvEncoding encoding, bool fieldsLabel, bool passwd,
                       const QVariant& userInfo, Done done) override;
    void exportCSVFileToDropbox(CsvEncoding, bool, bool, const QVariant&, Done done) override
    {
        if (done)
            done(false);
    }
    void exportCSVFileToEmail(CsvEncoding, bool, bool, const QVariant&, Done done) override
    {
        if (done)
            done(false); // the records' CSV mail has its own sheet
    }

    // The open print panel, if any.
    RecordPrintPanel* printPanel() const { return panel_; }

private:
    // False when passwords would leave and the access code was not given.
    bool mayIncludePasswords(bool passwords);
    void attachmentError(const QString& informativeText);

    UseSectionContext& section_;
    QPointer<RecordPrintPanel> panel_;
    // The records of the export sheet that is open, handed back by its callback.
    RecordList exporting_;
};
