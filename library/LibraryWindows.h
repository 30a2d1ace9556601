#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QVariantMap>

#include <optional>

struct DBEntry;
class DBWindowManager;
class OpenSectionController;

// The database windows of the library: one per open entry, opened at the frame kept from the
// last time (on screen, cascaded otherwise), their frames saved, the key one, the switch
// between them.
class LibraryWindows : public QObject {
    Q_OBJECT
public:
    explicit LibraryWindows(OpenSectionController& library);

    void openDB(DBEntry* entry);
    void openDBNameFromSavedState(const QString& nameWithoutExtension);
    void closeDB(DBWindowManager* manager);
    bool closeAllDBs();
    bool hasDBsOpened();
    void saveDBsWindowState();
    QList<DBWindowManager*> openManagers() const;
    DBWindowManager* keyWindowManager() const;
    DBEntry* keyEntry() const;

    void switchToNextDB();
    void switchToPrevDB();
    bool canSwitchBetweenDBs();
    // The one command for every open window, not only the key one.
    void setShowImagesInListCol(bool show);
    // Shown, raised and active, also when it was minimized.
    static void bringForward(QWidget* window);

private:
    DBWindowManager* openManager(DBEntry* entry, const std::optional<QVariantMap>& record);
    QList<QRect> screenFrames() const;

    OpenSectionController& library_;
};
