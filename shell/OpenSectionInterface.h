#pragma once

#include "DBWindowManagerDelegate.h"

#include <QString>

class QMenu;
class QWidget;

// The library controller (the Open section of the main window) as the application controller
// calls it: start-up and shut-down, files to import, keys of the main window, and the menu
// commands and questions that reach database windows through it.
class OpenSectionInterface : public DBWindowManagerDelegate {
public:
    // The library's root view, at the bottom of the main window's view stack.
    virtual QWidget* openView() = 0;

    virtual void openDBNameFromSavedState(const QString& nameWithoutExtension) = 0;
    // Ends editing and saves the window list and tile sizes.
    virtual void applicationWillTerminate() = 0;
    // Escape and Return in the main window; true when the key was used.
    virtual bool manageEscape() = 0;
    virtual bool manageReturn() = 0;
    virtual void setShowImagesInListCol(bool show) = 0;
    virtual bool importCardexoFile(const QString& path) = 0;
    virtual void importTemplate(const QString& path) = 0;

    // Whole-database commands and questions of the menu.
    virtual bool canPerformMenuActions() = 0;
    virtual bool hasSelectedDB() = 0;
    virtual bool hasFrontMostDB() = 0;
    virtual bool hasDBsOpened() = 0;
    virtual bool closeAllDBs() = 0;
    virtual void emailDBType(int kind) = 0; // 0 bundle, 1 CSV file, 2 template

    // Commands passed on to the key database window.
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    virtual void performFind() = 0;
    virtual bool canPerformFind() = 0;
    virtual void switchSection() = 0;
    virtual int currentSection() = 0;
    virtual bool canSwitchToDefine() = 0;
    virtual void switchToNextDB() = 0;
    virtual void switchToPrevDB() = 0;
    virtual bool canSwitchBetweenDBs() = 0;
};
