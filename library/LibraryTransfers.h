#pragma once

#include "ExportCSVWindowController.h"
#include "ImportCSVWindowController.h"

#include "FieldDefinition.h"

#include <QObject>
#include <QString>

#include <functional>

struct DBEntry;
class OpenSectionController;
class QWidget;

// The library's exports, imports and mails of whole databases: a bundle to a chosen place, a
// CSV file, a template into the template library; a bundle (also from a ".cardexo.zip"), a
// template or a CSV file taken in; a bundle, a CSV file or a template handed to the mail
// program. Part of the library controller, which it works on directly.
class LibraryTransfers : public QObject,
                         public ExportCSVWindowControllerDelegate,
                         public ImportCSVControllerDelegate {
    Q_OBJECT
public:
    explicit LibraryTransfers(OpenSectionController& library);

    // Export type: 0 the bundle, 1 CSV, 2 template; any other does nothing.
    void exportDB(DBEntry* entry, int type);
    void exportBundle(DBEntry* entry);
    // The bundle export after the save panel; `done` learns whether it was copied.
    void exportBundleTo(DBEntry* entry, const QString& target, std::function<void(bool)> done = {});
    void exportTemplate(DBEntry* entry);

    // The CSV sheet's answers; `userInfo` is the bundle name.
    void exportCSVFile(const QString& path, CsvEncoding encoding, bool fieldsLabel, bool passwd,
                       const QVariant& userInfo, Done done) override;
    // Writes the CSV file into a private folder and hands it to a Dropbox export window.
    void exportCSVFileToDropbox(CsvEncoding encoding, bool fieldsLabel, bool passwd,
                                const QVariant& userInfo, Done done) override;
    void exportCSVFileToEmail(CsvEncoding encoding, bool fieldsLabel, bool passwd,
                              const QVariant& userInfo, Done done) override;

    // Takes in a bundle, or a mailed ".cardexo.zip"; the caller goes on at once. False when it
    // is refused at once. `done`, when given, learns on the main thread whether the database
    // was taken in, once that has been said.
    bool importCardexoFile(const QString& path, std::function<void(bool)> done = {});
    void importTemplate(const QString& path);
    ImportCSVWindowController* showImportCSVWindow(const QString& path);
    void importedCSVDB(const QString& bundlePath) override;

    // Mail type: 0 the bundle (as one zip file), 1 CSV, 2 template.
    void emailDBType(int kind);
    void emailDB(DBEntry* entry);
    void emailCSV(DBEntry* entry);
    void emailTemplate(DBEntry* entry);

    // Whether writing passwords needs the access code first.
    static bool needsAccessCode(const FieldStructure& structure, bool passwords);

    void openCSVSheet(DBEntry* entry, int mode);

private:
    DBEntry* menuEntry() const;
    QWidget* windowFor(const DBEntry* entry) const;
    // False when the access code is needed and not given.
    bool mayWritePasswords(const QString& bundlePath, bool passwords) const;
    // Writes the whole database to `file` under a sheet with Stop; `then` gets the writer's
    // result, or -1 when the database cannot be read.
    void writeDatabaseCSV(const DBEntry& entry, const QString& file, CsvEncoding encoding,
                          bool fieldsLabel, bool passwd, QWidget* window,
                          std::function<void(int)> then);
    static void showCSVError(int writerResult, QWidget* window);
    bool importBundleFolder(const QString& path, const QString& name,
                            std::function<void(bool)> done);
    // `problem`: the rule the file broke, when known.
    void refuseCorruptedFile(const QString& name, const QString& problem = {}) const;
    bool templateNameTaken(const QString& name) const;
    // A fresh private folder for one attachment, removed once the mail program has it.
    void mailFromPrivateFolder(const std::function<QString(const QString& folder)>& make);

    OpenSectionController& library_;
};
