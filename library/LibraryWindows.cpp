#include "LibraryWindows.h"

#include "IdleDelete.h"
#include "OpenSectionController.h"
#include "WindowStateList.h"

#include "Alert.h"
#include "DBWindow.h"
#include "DBWindowManager.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

LibraryWindows::LibraryWindows(OpenSectionController& library)
    : QObject(&library), library_(library)
{
}

QList<QRect> LibraryWindows::screenFrames() const
{
    QList<QRect> frames;
    for (QScreen* screen : QGuiApplication::screens())
        frames.append(screen->availableGeometry());
    return frames;
}

DBWindowManager* LibraryWindows::openManager(DBEntry* entry,
                                             const std::optional<QVariantMap>& record)
{
    // The last database window shown, before the new one joins them.
    QRect previous;
    for (DBWindow* window : DBWindow::allWindows()) {
        if (window->isVisible())
            previous = window->geometry();
    }
    auto* manager = new DBWindowManager(entry->name, library_.app_, library_.sections_);
    std::optional<DBWindowInfo> info;
    if (record)
        info = DBWindowInfo::fromMap(WindowStateList::keptOnScreen(*record, screenFrames()));
    if (info)
        manager->setWindowInfo(*info);
    // Without a frame of its own, a window would open exactly on top of the last one.
    const bool hasFrame = info && DBWindowInfo::windowFrameFromSaved(info->frame).has_value();
    if (!hasFrame && previous.isValid())
        manager->window()->setGeometry(WindowStateList::cascaded(
            previous, manager->window()->geometry().size(), screenFrames()));
    // All of it, title bar and bottom bar too, on a screen: a saved frame comes back as it was
    // where it fits, and is made smaller where the screen is (one saved on a larger screen, or
    // at a smaller scale).
    WindowPlacement::fitToScreen(manager->window());
    // The window manager may have placed it elsewhere, or framed it larger than the screen.
    WindowPlacement::settleWhenFramed(manager->window(), manager->window()->geometry(), true);
    manager->loadDb();
    entry->manager = manager;
    manager->setMainController(&library_);
    return manager;
}

void LibraryWindows::openDB(DBEntry* entry)
{
    if (!entry || library_.rowOf(entry) < 0)
        return;
    if (entry->isOpen()) {
        entry->manager->showWindow();
    } else if (entry->isLocked()) {
        Alert::run({tr("Warning"),
                    tr("“%1” database cannot be opened because is in use by another process.")
                        .arg(entry->displayName()),
                    {tr("OK")}},
                   library_.libraryWindow());
        return;
    } else {
        const QVariantList stored = Settings::instance().listValue(SettingsKey::DBsWindowInfo);
        openManager(entry, WindowStateList::firstNamed(stored, entry->name));
    }
    library_.libraryWindow()->hide();
}

void LibraryWindows::openDBNameFromSavedState(const QString& nameWithoutExtension)
{
    const int row = library_.list_.indexOfNameWithoutExtension(nameWithoutExtension);
    if (row < 0)
        return;
    DBEntry* entry = library_.list_.at(row).get();
    if (entry->isOpen()) {
        entry->manager->showWindow();
        return;
    }
    const QVariantList stored = Settings::instance().listValue(SettingsKey::DBsWindowInfo);
    openManager(entry, WindowStateList::firstNamedWithoutExtension(stored, nameWithoutExtension));
}

void LibraryWindows::closeDB(DBWindowManager* manager)
{
    if (!*library_.alive_)
        return;           // the library itself is going: its windows go with it
    saveDBsWindowState(); // the closing window still counts as open: its state is kept
    for (const LibraryList::EntryPtr& entry : library_.list_.entries()) {
        if (entry->manager == manager) {
            entry->manager.clear();
            break;
        }
    }
    // Its window may be closing from within its own menu, button or alert: it goes once all
    // of that handling has returned.
    if (manager)
        deleteWhenIdle(manager);
}

bool LibraryWindows::closeAllDBs()
{
    bool all = true;
    for (DBWindowManager* manager : openManagers()) {
        if (!manager->closeDB())
            all = false;
    }
    return all;
}

QList<DBWindowManager*> LibraryWindows::openManagers() const
{
    QList<DBWindowManager*> managers;
    for (const LibraryList::EntryPtr& entry : library_.list_.entries()) {
        if (entry->manager)
            managers.append(entry->manager.data());
    }
    return managers;
}

bool LibraryWindows::hasDBsOpened()
{
    return !openManagers().isEmpty();
}

void LibraryWindows::saveDBsWindowState()
{
    QList<QVariantMap> open;
    for (DBWindowManager* manager : openManagers())
        open.append(manager->windowInfo().toMap());
    Settings& settings = Settings::instance();
    settings.setValue(SettingsKey::DBsWindowInfo,
                      WindowStateList::merged(settings.listValue(SettingsKey::DBsWindowInfo),
                                              library_.list_.names(), open));
}

DBWindowManager* LibraryWindows::keyWindowManager() const
{
    for (DBWindowManager* manager : openManagers()) {
        if (manager->isKeyWindow())
            return manager;
    }
    return nullptr;
}

DBEntry* LibraryWindows::keyEntry() const
{
    for (const LibraryList::EntryPtr& entry : library_.list_.entries()) {
        if (entry->manager && entry->manager->isKeyWindow())
            return entry.get();
    }
    return nullptr;
}

void LibraryWindows::bringForward(QWidget* window)
{
    // A minimized window would stay minimized: show() alone does not bring it back.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void LibraryWindows::switchToNextDB()
{
    const QList<DBWindow*> windows = DBWindow::allWindows();
    int key = -1;
    for (int i = 0; i < windows.size(); ++i) {
        if (windows[i]->isActiveWindow())
            key = i;
    }
    const int next = WindowStateList::nextIndex(int(windows.size()), key);
    if (next >= 0)
        bringForward(windows[next]);
}

void LibraryWindows::switchToPrevDB()
{
    const QList<DBWindow*> windows = DBWindow::allWindows();
    int key = -1;
    for (int i = 0; i < windows.size(); ++i) {
        if (windows[i]->isActiveWindow())
            key = i;
    }
    const int previous = WindowStateList::previousIndex(int(windows.size()), key);
    if (previous >= 0)
        bringForward(windows[previous]);
}

bool LibraryWindows::canSwitchBetweenDBs()
{
    return DBWindow::allWindows().size() > 1;
}

void LibraryWindows::setShowImagesInListCol(bool show)
{
    // The one command for every open window, not only the key one.
    for (DBWindowManager* m : openManagers())
        m->setShowImagesInListCol(show);
}

#include "moc_LibraryWindows.cpp"
