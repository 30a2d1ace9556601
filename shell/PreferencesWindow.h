#pragma once

#include <QMainWindow>

#include <functional>

class DropboxAccountLink;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

// The preferences window: General, Update, Sync, Dropbox and Export panes whose controls write
// the settings that the library, the Use section, the device sync and the version check read. One
// for the whole program, created on first use and only hidden when closed.
class PreferencesWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PreferencesWindow(QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // The program's window, created on first use; existing() answers nullptr before that.
    static PreferencesWindow& shared();
    static PreferencesWindow* existing();
    // The Dropbox account link of the Dropbox pane, kept for the whole run; without it the pane
    // cannot link an account.
    static void setDropboxAccountLink(std::function<DropboxAccountLink*()> link);
    // "SILC": pictures in the card list, on unless turned off.
    static bool showImagesInListColumn();

    // What "Check Now" runs: the application controller's manual check.
    void setCheckUpdatesNow(std::function<void()> check) { checkUpdatesNow_ = std::move(check); }

    void showPreferences();
    void showDropboxSelectTool();
    void showGeneral();
    void showUpdate();
    void showDropbox();
    void showSync();
    void showCSV();
    // The sync and cloud-folder commands without a cloud folder: an alert whose first button
    // opens the Sync pane.
    static void alertNoCloudFolder(QWidget* parent = nullptr);
    // What "Choose…" asks for a folder (a folder dialog unless a test sets it); empty: cancelled.
    void setFolderChooser(std::function<QString(QWidget*, const QString& start)> choose)
    {
        chooseFolder_ = std::move(choose);
    }
    // The status line after a manual check: last run now.
    void updateUpdateStatusLabel();
    // The status line for a check that last ran at `when` (invalid: never).
    static QString statusText(const QDateTime& when);

    // Controls, for tests and for the views around them.
    QToolBar* toolbar() const { return toolbar_; }
    QAction* toolbarItem(const QString& identifier) const;
    QComboBox* sortingPopUp() const { return sortingPopUp_; }
    QCheckBox* backupButton() const { return backupButton_; }
    QCheckBox* syncTemplatesButton() const { return syncTemplatesButton_; }
    QCheckBox* backupTemplates() const { return backupTemplates_; }
    QCheckBox* printBackground() const { return printBackground_; }
    QCheckBox* showImagesInListColumnButton() const { return showImagesInListColumn_; }
    QCheckBox* showExport() const { return showExport_; }
    QCheckBox* checkAtStartup() const { return checkAtStartup_; }
    QPushButton* checkUpdatesNowButton() const { return checkNow_; }
    QPushButton* csvPaneButton() const { return csvPaneButton_; }
    QLabel* updateLabel() const { return updateLabel_; }
    QLabel* userAccount() const { return userAccount_; }
    QPushButton* linkUnlinkDropbox() const { return linkUnlinkDropbox_; }
    QLabel* dropboxStatus() const { return dropboxStatus_; }
    QWidget* currentPane() const { return centralWidget(); }
    QWidget* generalView() const { return generalView_; }
    QWidget* updateView() const { return updateView_; }
    QWidget* dropboxView() const { return dropboxView_; }
    QWidget* csvView() const { return csvView_; }
    QWidget* syncView() const { return syncView_; }
    QLabel* cloudFolderLabel() const { return cloudFolder_; }
    QPushButton* chooseCloudFolderButton() const { return chooseCloudFolder_; }
    QLineEdit* syncPasswordField() const { return syncPassword_; }
    QLabel* syncPasswordStatus() const { return syncPasswordStatus_; }

    // Control actions.
    void sortingPopUpClick(int index);
    void linkUnlinkDropboxClick();

private:
    QWidget* buildGeneral();
    QWidget* buildUpdate();
    QWidget* buildDropbox();
    QWidget* buildCSV();
    QWidget* buildSync();
    void chooseCloudFolderClick();
    void storeSyncPassword();
    void showSyncPasswordState();
    void buildToolbar();
    void setControlsFromSettings();
    void showPane(QWidget* pane, const QString& title);
    void setLinked(bool linked);
    void showAccountEmail();
    DropboxAccountLink* dropbox() const;

    QToolBar* toolbar_ = nullptr;
    QWidget* generalView_ = nullptr;
    QWidget* updateView_ = nullptr;
    QWidget* dropboxView_ = nullptr;
    QWidget* csvView_ = nullptr;
    QWidget* syncView_ = nullptr;
    QLabel* cloudFolder_ = nullptr;
    QPushButton* chooseCloudFolder_ = nullptr;
    QLineEdit* syncPassword_ = nullptr;
    QLabel* syncPasswordStatus_ = nullptr;
    std::function<QString(QWidget*, const QString&)> chooseFolder_;
    QComboBox* sortingPopUp_ = nullptr;
    QCheckBox* backupButton_ = nullptr;
    QCheckBox* syncTemplatesButton_ = nullptr;
    QCheckBox* backupTemplates_ = nullptr;
    QCheckBox* printBackground_ = nullptr;
    QCheckBox* showImagesInListColumn_ = nullptr;
    QCheckBox* showExport_ = nullptr;
    QCheckBox* checkAtStartup_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    QPushButton* csvPaneButton_ = nullptr;
    QLabel* updateLabel_ = nullptr;
    QLabel* userAccount_ = nullptr;
    QPushButton* linkUnlinkDropbox_ = nullptr;
    QLabel* dropboxStatus_ = nullptr; // why linking is off, or how the last link ended
    std::function<void()> checkUpdatesNow_;
};
