#pragma once

#include "CommandTarget.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class MainController;
class OpenSectionInterface;
class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;

// The program's menus and their one action: the shared actions of the menu table, the menus of
// every window's menu bar, and the routing of each command by its tag's scope to one target (the
// key database window, the library, the device sync). As a command target it performs the
// application's own commands: About, the preferences, the access code, the web pages, import, the
// text commands of the focused field.
class MainMenuCommands : public QObject, public CommandTarget {
    Q_OBJECT
public:
    explicit MainMenuCommands(MainController& app);

    // Closed menus keep their items enabled (a disabled action would swallow its shortcut); a
    // menu enables its items by validation when it opens, and menuAction validates again.
    void menuAction(QAction* item);
    bool validateMenuItem(QAction* item);
    // Titles, tags and submenus follow the state; enabling is left to the opening menus.
    void validateAllMenuItems();
    // Fills a window's menu bar with the program's menus; the actions are shared.
    void populateMenuBar(QMenuBar* bar);
    // Lists the open database windows at the end of the Window menu `menu`.
    static void listOpenWindows(QMenu* menu);
    QAction* actionForTag(int tag) const { return actions_.value(tag); }
    QAction* quitAction() const { return quitAction_; }

    // Before a sync, backup or restore: asks to close every open database window; true when
    // the operation may go on.
    bool closeAllDbsBeforeOperation(const QString& title);
    bool closeAllDbsBeforeSync(const QString& place);
    bool closeAllDbsBeforeRestore(const QString& place);
    bool closeAllDbsBeforeBackup(const QString& place);

    // CommandTarget: the application's own commands.
    bool validate(int tag, QAction& item) override;
    void perform(int tag) override;

private:
    struct ClosedWindow {
        QString name;     // without extension
        QString identity; // of its bundle when it closed
    };
    OpenSectionInterface* library() const;
    CommandTarget* targetFor(int tag) const;
    void buildActions();
    QAction* makeAction(int tag, const QString& title, const QKeySequence& shortcut);
    // The close-all confirmation of the commands that need one; true when the command may run.
    bool confirmCloseAllFor(int tag);
    static QString bundleIdentity(const QString& nameWithoutExtension);
    void reopenAfterRun(const QList<ClosedWindow>& closed);
    // `closed`: the windows closed for it, to come back when a run ends.
    void performCommand(int tag, const QList<ClosedWindow>& closed);

    MainController& app_;
    QHash<int, QAction*> actions_;
    QAction* quitAction_ = nullptr;
    // The windows the close-all confirmation of the running command closed.
    QList<ClosedWindow> closedForCommand_;
};
