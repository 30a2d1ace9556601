#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

struct ShellServices;

namespace librarytest {

// The data folder's `Databases`, made afresh (emptied) for one case.
QString freshDatabasesFolder();
// Makes an empty folder or a file with some bytes below `folder`.
void makeFolder(const QString& folder, const QString& name);
void makeFile(const QString& folder, const QString& name);
// The names in `folder`, sorted.
QStringList folderEntries(const QString& folder);

// A database bundle `name` (extension included) in `folder`, made from a few lines of SQL, with
// its creation and edit times (0: unset). Answers its path.
QString makeBundle(const QString& folder, const QString& name, double created = 1000,
                   double edited = 0);
// Runs one statement on a bundle's file.
void exec(const QString& bundle, const QString& sql);

// The shell's services with the library controller in them, as the program's entry fills them.
ShellServices& libraryServices();

// A database window's saved frame comes back exactly where the screen holds it, title bar and
// all; on a smaller screen (the offscreen one is 800 × 600) it is made to fit, down to what the
// window's content needs.
void expectFrameBack(const QWidget* window, const QRect& saved);

} // namespace librarytest
