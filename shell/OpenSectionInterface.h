#pragma once

#include "CommandTarget.h"
#include "DBWindowManagerDelegate.h"

#include <QString>

class QMenu;
class QWidget;

// The library controller (the Open section of the main window) as the application controller
// calls it: start-up and shut-down, files to import, keys of the main window, the questions of
// the menu validation, and the target of the whole-database commands.
class OpenSectionInterface : public DBWindowManagerDelegate {
public:
    // Performs the whole-database commands of the menu bar.
    virtual CommandTarget* commandTarget() = 0;
    // The library's root view, at the bottom of the main window's view stack.
    virtual QWidget* openView() = 0;

    virtual void openDBNameFromSavedState(const QString& nameWithoutExtension) = 0;
    // Ends editing and saves the window list and tile sizes.
    virtual void programEnding() = 0;
    // Escape and Return in the main window; true when the key was used.
    virtual bool manageEscape() = 0;
    virtual bool manageReturn() = 0;
    virtual void setShowImagesInListCol(bool show) = 0;
    // The database is copied in off the main thread, which says the outcome itself; false when
    // the file is refused at once.
    virtual bool importCardexoFile(const QString& path) = 0;
    virtual void importTemplate(const QString& path) = 0;

    // Questions of the menu validation.
    virtual bool canPerformMenuActions() = 0;
    virtual bool hasSelectedDB() = 0;
    virtual bool hasFrontMostDB() = 0;
    virtual bool hasDBsOpened() = 0;
    virtual bool closeAllDBs() = 0;

    // Takes a control of the main window into the library's own bottom bar, so that the
    // window has one bar; false when the library has no bar for it.
    virtual bool placeInBottomBar(QWidget* /*control*/) { return false; }
};
