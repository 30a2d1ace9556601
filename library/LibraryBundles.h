#pragma once

#include <QObject>
#include <QString>

struct DBEntry;
class OpenSectionController;
class StandardIconPicker;

// The whole-database commands of the library that change the set of bundles or a bundle's
// name, icon or settings: create from a template, take in a database made from a group,
// duplicate, change the icon, reset to defaults.
class LibraryBundles : public QObject {
    Q_OBJECT
public:
    explicit LibraryBundles(OpenSectionController& library);

    // The chooser's choice: a new bundle named after the template, selected with its name in
    // editing.
    void createNewDatabaseWithTemplate(const QString& templatePath);
    // "NewDatabaseCreatedNotification": the Use section made the database `name` (without
    // extension, under its "name" key) from a group; it is listed and opened.
    void newDbCreatedFromUseSection(const QString& name);
    void duplicateDB(DBEntry* entry);
    // Shows the icon picker for the entry; its end comes back to standardIconPickerDidEnd().
    void changeIcon(DBEntry* entry);
    void standardIconPickerDidEnd(StandardIconPicker* picker, int code, DBEntry* entry);
    // Closes the database's window first (asking), then shows the reset sheet.
    void recoverDB(DBEntry* entry);
    void recoverDBDone(const QString& bundleName, bool succeeded);

    // The bundle's folder in `Databases`.
    static QString bundlePathOf(const QString& bundleName);

private:
    OpenSectionController& library_;
};
