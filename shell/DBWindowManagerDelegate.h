#pragma once

class DBWindowManager;

// What a database window tells its owner, the library controller.
class DBWindowManagerDelegate {
public:
    virtual ~DBWindowManagerDelegate() = default;
    // The window is about to close; the owner drops the manager (deleteLater is safe, and so is
    // deleting it at once).
    virtual void closeDB(DBWindowManager* manager) = 0;
    // The window's Databases command: show the library window.
    virtual void showDatabasesWindow() = 0;
};
