#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The application data folder tree. None of the paths creates a folder: the program's entry
// makes the tree at start-up, and every run that writes there makes it again where a file
// manager removed a part meanwhile.
class FolderPaths {
public:
    // The user's data folder ($XDG_DATA_HOME, else ~/.local/share).
    static QString applicationSupportPath();
    static QString tarselPath();
    static QString CardexoPath(); // the application data folder
    static QString databasesPath();
    static QString modelsPath();
    static QString backupsPath();
    static QString thisComputerBackupsPath();
    static QString deviceBackupsPath();
    static QString tempFolderPath();
    // The built-in templates, "db models": beside the program in the build tree, in the
    // program's data folder once installed.
    static QString builtInTemplatesPath();
    // What each database held when it last met each other side: this computer's alone.
    static QString syncBasesPath();

    // The application data folder with its Databases, Models, Backups, Backups/iPhone and
    // Backups/Mac folders, in that order.
    static QStringList programFolders();
    // Makes those of programFolders() that are missing; false, with the FileFailure recorded,
    // when one cannot be made.
    static bool makeProgramFolders();

    static QUrl applicationSupportURL();
    static QUrl tarselURL();
    static QUrl CardexoURL();
    static QUrl databasesURL();
    static QUrl modelsURL();
    static QUrl backupsURL();
    static QUrl thisComputerBackupsURL();
    static QUrl deviceBackupsURL();
    static QUrl tempFolderURL();
};
