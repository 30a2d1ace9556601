#pragma once

#include <QString>
#include <QUrl>

// The application data folder tree. None of these creates a folder: the program's entry makes
// the tree at start-up.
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
