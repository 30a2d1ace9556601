/*
 * Builds the single preferences window. Five panes are made at construction, fixed in size and
 * swapped in as the central widget, either by the toolbar's exclusive actions or by callers such
 * as the Cloud Folder alert. Most controls write to Settings as soon as the user clicks them,
 * while setControlsFromSettings reads every value back into the controls. The shared instance is
 * made lazily and forgets itself when destroyed. The Dropbox link comes from a factory kept in a
 * function-local static, which stays empty until setDropboxAccountLink stores one.
 */
#include "PreferencesWindow.h"

#include "DropboxAccountLink.h"
#include "ServiceLog.h"
#include "WindowPlacement.h"

#include "Alert.h"
#include "Clock.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "SecretStore.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Set by shared() and cleared by the destructor, so existing() returns either null or the live
// window.
PreferencesWindow* g_shared = nullptr;

// A function-local static, so the factory exists whatever the order of initialisation. While it is
// empty, dropbox() returns null.
std::function<DropboxAccountLink*()>& dropboxAccountLink()
{
    static std::function<DropboxAccountLink*()> link;
    return link;
}

// Button states are stored as the integers 1 (on) and 0 (off).
int stateOf(const QCheckBox* box)
{
    return box->isChecked() ? 1 : 0;
}

// Stores on clicked rather than on toggled, so only a user's click writes a value and setChecked
// during setup writes nothing. asBool chooses between a bool and the integer form 1/0.
QCheckBox* storingBox(QWidget* parent, const QString& title, const QString& key, bool asBool)
{
    auto* box = new QCheckBox(title, parent);
    QObject::connect(box, &QCheckBox::clicked, box, [box, key, asBool] {
        if (asBool)
            Settings::instance().setValue(key, box->isChecked());
        else
            Settings::instance().setValue(key, stateOf(box));
    });
    return box;
}

QWidget* paneWidget(QWidget* parent, const QString& name)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(name);
    return pane;
}

// Each pane is fixed at its preferred size but at least 480 wide, so all panes share one minimum
// width and showPane can work out the window size from pane sizes.
void fixPaneSize(QWidget* pane, int minimumWidth)
{
    QSize size = pane->sizeHint();
    size.setWidth(std::max(size.width(), minimumWidth));
    pane->setFixedSize(size);
}

constexpr int kPaneWidth = 480;
} // namespace

PreferencesWindow::PreferencesWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("PreferencesWindow"));
    // The panes come before the toolbar and before the settings are read, because both of those
    // steps use the widgets created here.
    generalView_ = buildGeneral();
    updateView_ = buildUpdate();
    dropboxView_ = buildDropbox();
    csvView_ = buildCSV();
    syncView_ = buildSync();
    // All panes start hidden. showGeneral then installs the first one as the central widget.
    for (QWidget* pane : {generalView_, updateView_, syncView_, dropboxView_, csvView_}) {
        fixPaneSize(pane, kPaneWidth);
        pane->hide();
    }
    showGeneral();
    buildToolbar();
    WindowPlacement::centreOnScreen(this);
    setControlsFromSettings();
    // The window has no menu bar of its own: its keys to close it are its own.
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
}

PreferencesWindow::~PreferencesWindow()
{
    // Only the shared instance clears the pointer; a window built directly leaves it alone.
    if (g_shared == this)
        g_shared = nullptr;
}

PreferencesWindow& PreferencesWindow::shared()
{
    // Created without a parent, so it is a top-level window, and nothing here deletes it.
    if (!g_shared)
        g_shared = new PreferencesWindow;
    return *g_shared;
}

PreferencesWindow* PreferencesWindow::existing()
{
    return g_shared;
}

bool PreferencesWindow::showImagesInListColumn()
{
    // Defaults to true when the value was never stored.
    return Settings::instance().boolValue(SettingsKey::ShowImagesInListColumn, true);
}

// Building ------------------------------------------------------------------------------------

QWidget* PreferencesWindow::buildGeneral()
{
    QWidget* pane = paneWidget(this, QStringLiteral("generalView"));
    sortingPopUp_ = new QComboBox(pane);
    sortingPopUp_->setObjectName(QStringLiteral("sortingPopUp"));
    // Index 0 is by name and index 1 by edit time; sortingPopUpClick stores the index unchanged.
    sortingPopUp_->addItems({tr("by name"), tr("by edit time")});
    // Only a choice of the user is stored, not the selection the window starts with.
    connect(sortingPopUp_, &QComboBox::activated, this, &PreferencesWindow::sortingPopUpClick);

    // These four boxes store the integer form rather than a bool.
    backupButton_ = storingBox(pane, tr("Back up the databases before each sync with the device"),
                               SettingsKey::Backup, false);
    syncTemplatesButton_ = storingBox(pane, tr("Sync templates with the device"),
                                      SettingsKey::SyncTemplatesWithDevice, false);
    backupTemplates_ =
        storingBox(pane, tr("Include templates in backups"), SettingsKey::TemplateBackup, false);
    printBackground_ =
        storingBox(pane, tr("Print the card background"), SettingsKey::PrintCardBackground, false);
    showImagesInListColumn_ = new QCheckBox(tr("Show pictures in the card list"), pane);
    // Besides storing the value, posts a notification that carries it, so listeners receive the
    // new value without reading Settings.
    connect(showImagesInListColumn_, &QCheckBox::clicked, this, [](bool on) {
        Settings::instance().setValue(SettingsKey::ShowImagesInListColumn, on);
        NotificationCenter::defaultCenter().post(NotificationName::ShowImagesInListColChanged,
                                                 nullptr,
                                                 {{NotificationKey::ShowImagesInListCol, on}});
    });
    csvPaneButton_ = new QPushButton(tr("CSV Export Options…"), pane);
    // The CSV pane has no toolbar item; in this window this button is the way to reach it.
    connect(csvPaneButton_, &QPushButton::clicked, this, &PreferencesWindow::showCSV);

    auto* form = new QFormLayout;
    form->addRow(tr("Sort databases:"), sortingPopUp_);
    auto* layout = new QVBoxLayout(pane);
    layout->addLayout(form);
    // The casts give the braced list a single element type so that it can be iterated.
    for (QWidget* w :
         {static_cast<QWidget*>(backupButton_), static_cast<QWidget*>(syncTemplatesButton_),
          static_cast<QWidget*>(backupTemplates_), static_cast<QWidget*>(printBackground_),
          static_cast<QWidget*>(showImagesInListColumn_)})
        layout->addWidget(w);
    auto* csvRow = new QHBoxLayout;
    csvRow->addStretch();
    csvRow->addWidget(csvPaneButton_);
    layout->addLayout(csvRow);
    return pane;
}

QWidget* PreferencesWindow::buildUpdate()
{
    QWidget* pane = paneWidget(this, QStringLiteral("updateView"));
    checkAtStartup_ = new QCheckBox(tr("Check for updates automatically"), pane);
    // The box is the weekly check itself: unticked, no check runs until it is ticked again.
    connect(checkAtStartup_, &QCheckBox::clicked, this, [](bool on) {
        // Both keys are written with the same value. setControlsFromSettings reads
        // AutoCheckForUpdates first and falls back to SUCheckAtStartup.
        Settings::instance().setValue(SettingsKey::AutoCheckForUpdates, on);
        Settings::instance().setValue(SettingsKey::SUCheckAtStartup, on);
    });
    checkNow_ = new QPushButton(tr("Check Now"), pane);
    // Does nothing until a check callback has been given to the window.
    connect(checkNow_, &QPushButton::clicked, this, [this] {
        if (checkUpdatesNow_)
            checkUpdatesNow_();
    });
    updateLabel_ = new QLabel(pane);
    updateLabel_->setObjectName(QStringLiteral("updateLabel"));
    updateLabel_->setWordWrap(true);

    auto* layout = new QVBoxLayout(pane);
    auto* row = new QHBoxLayout;
    row->addWidget(checkAtStartup_, 1);
    row->addWidget(checkNow_);
    layout->addLayout(row);
    layout->addWidget(updateLabel_);
    layout->addStretch();
    return pane;
}

QWidget* PreferencesWindow::buildDropbox()
{
    QWidget* pane = paneWidget(this, QStringLiteral("dropboxView"));
    auto* info = new QLabel(
        tr("Link your Dropbox account to back up, export and import databases there."), pane);
    info->setWordWrap(true);
    userAccount_ = new QLabel(pane);
    userAccount_->setObjectName(QStringLiteral("userAccount"));
    userAccount_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linkUnlinkDropbox_ = new QPushButton(tr("Link Account"), pane);
    linkUnlinkDropbox_->setObjectName(QStringLiteral("linkUnlinkDropbox"));
    // The dynamic property "tag" records the button's mode, 0 to link and 1 to unlink; setLinked
    // keeps it in step with the button text.
    linkUnlinkDropbox_->setProperty("tag", 0);
    connect(linkUnlinkDropbox_, &QPushButton::clicked, this,
            &PreferencesWindow::linkUnlinkDropboxClick);

    dropboxStatus_ = new QLabel(pane);
    dropboxStatus_->setObjectName(QStringLiteral("dropboxStatus"));
    dropboxStatus_->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(tr("Account:"), userAccount_);
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(info);
    layout->addLayout(form);
    layout->addWidget(dropboxStatus_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(linkUnlinkDropbox_);
    layout->addLayout(row);
    layout->addStretch();
    return pane;
}

QWidget* PreferencesWindow::buildSync()
{
    QWidget* pane = paneWidget(this, QStringLiteral("syncView"));
    auto* folderInfo = new QLabel(
        tr("The Cloud Folder holds the backups and the sync folder that your computers share. "
           "Choose a folder that a cloud-drive client keeps in step."),
        pane);
    folderInfo->setWordWrap(true);
    cloudFolder_ = new QLabel(pane);
    cloudFolder_->setObjectName(QStringLiteral("cloudFolder"));
    cloudFolder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cloudFolder_->setWordWrap(true);
    chooseCloudFolder_ = new QPushButton(tr("Choose…"), pane);
    chooseCloudFolder_->setObjectName(QStringLiteral("chooseCloudFolder"));
    connect(chooseCloudFolder_, &QPushButton::clicked, this,
            &PreferencesWindow::chooseCloudFolderClick);

    auto* passwordInfo = new QLabel(
        tr("The password that Cardexo for iOS asks of this computer when it syncs."), pane);
    passwordInfo->setWordWrap(true);
    syncPassword_ = new QLineEdit(pane);
    syncPassword_->setObjectName(QStringLiteral("syncPassword"));
    syncPassword_->setEchoMode(QLineEdit::Password);
    // editingFinished fires on Return or when focus leaves the field, so no separate button is
    // needed to store the password.
    connect(syncPassword_, &QLineEdit::editingFinished, this,
            &PreferencesWindow::storeSyncPassword);
    syncPasswordStatus_ = new QLabel(pane);
    syncPasswordStatus_->setObjectName(QStringLiteral("syncPasswordStatus"));
    syncPasswordStatus_->setWordWrap(true);

    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(folderInfo);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(tr("Cloud Folder:"), pane));
    folderRow->addWidget(cloudFolder_, 1);
    folderRow->addWidget(chooseCloudFolder_);
    layout->addLayout(folderRow);
    layout->addSpacing(12);
    layout->addWidget(passwordInfo);
    auto* form = new QFormLayout;
    form->addRow(tr("Sync password:"), syncPassword_);
    layout->addLayout(form);
    layout->addWidget(syncPasswordStatus_);
    layout->addStretch();
    return pane;
}

void PreferencesWindow::chooseCloudFolderClick()
{
    const QString now = Settings::instance().stringValue(SettingsKey::CloudDriveFolder);
    // The dialog starts at the current folder only if it is still a directory; otherwise it starts
    // at the home folder.
    const QString start = !now.isEmpty() && QFileInfo(now).isDir() ? now : QDir::homePath();
    // When chooseFolder_ is set, it replaces the standard folder dialog.
    const QString chosen =
        chooseFolder_
            ? chooseFolder_(this, start)
            : QFileDialog::getExistingDirectory(this, tr("Choose the Cloud Folder"), start);
    // An empty result means the dialog was cancelled, and the stored folder stays as it was.
    if (chosen.isEmpty())
        return;
    // Stored as a cleaned path and shown with the platform's own separators.
    Settings::instance().setValue(SettingsKey::CloudDriveFolder, QDir::cleanPath(chosen));
    cloudFolder_->setText(QDir::toNativeSeparators(QDir::cleanPath(chosen)));
}

void PreferencesWindow::storeSyncPassword()
{
    const QString password = syncPassword_->text();
    // An empty field means no change, so leaving the field without typing never clears a stored
    // password.
    if (password.isEmpty())
        return;
    // The field is cleared at once so the typed text does not stay in the widget; the placeholder
    // then shows the state.
    syncPassword_->clear();
    // The result arrives through a callback that may run after the window is gone. The guarded
    // pointer is null then, and the callback returns.
    QPointer<PreferencesWindow> self = this;
    SyncPassword::set(password, [self](bool stored) {
        if (!self)
            return;
        // The state is shown first, and on failure the message then overwrites its status line.
        self->showSyncPasswordState();
        if (!stored)
            self->syncPasswordStatus_->setText(
                tr("No secret store is running on this desktop: the password is kept until "
                   "Cardexo quits."));
    });
}

void PreferencesWindow::showSyncPasswordState()
{
    // Counts as set when the password is either in the secret store or held only in memory, which
    // is the case named by the failure message above.
    const bool set = SyncPassword::isSet() || !SyncPassword::current().isEmpty();
    syncPassword_->setPlaceholderText(set ? tr("Set (type to change)") : tr("Not set"));
    syncPasswordStatus_->setText(set ? tr("Kept in the desktop's secret store.") : QString());
}

QWidget* PreferencesWindow::buildCSV()
{
    QWidget* pane = paneWidget(this, QStringLiteral("csvView"));
    showExport_ = new QCheckBox(tr("Show the export options before each CSV export"), pane);
    connect(showExport_, &QCheckBox::clicked, this,
            [](bool on) { Settings::instance().setValue(SettingsKey::ExportCSV, on); });
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(showExport_);
    layout->addStretch();
    return pane;
}

void PreferencesWindow::buildToolbar()
{
    // Fixed in place, with no context menu and a disabled toggle action, so the user cannot move
    // or hide it.
    toolbar_ = new QToolBar(QStringLiteral("PToolBar"), this);
    toolbar_->setObjectName(QStringLiteral("PToolBar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->toggleViewAction()->setEnabled(false);
    auto* group = new QActionGroup(this);
    const auto add = [this, group](const QString& id, const QString& label,
                                   QStyle::StandardPixmap icon, void (PreferencesWindow::*show)()) {
        QAction* item = toolbar_->addAction(style()->standardIcon(icon), label);
        item->setObjectName(id);
        item->setCheckable(true);
        group->addAction(item);
        // A toolbar's buttons take no focus: the panes would be out of the keyboard's reach.
        if (QWidget* button = toolbar_->widgetForAction(item))
            button->setFocusPolicy(Qt::TabFocus);
        connect(item, &QAction::triggered, this, show);
    };
    add(QStringLiteral("PGen"), tr("General"), QStyle::SP_ComputerIcon,
        &PreferencesWindow::showGeneral);
    add(QStringLiteral("PUpd"), tr("Update"), QStyle::SP_BrowserReload,
        &PreferencesWindow::showUpdate);
    add(QStringLiteral("PSyn"), tr("Sync"), QStyle::SP_DirHomeIcon, &PreferencesWindow::showSync);
    add(QStringLiteral("PDBx"), tr("Dropbox"), QStyle::SP_DriveNetIcon,
        &PreferencesWindow::showDropbox);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    // Checked here by hand because showGeneral ran before the toolbar existed.
    toolbarItem(QStringLiteral("PGen"))->setChecked(true);
}

QAction* PreferencesWindow::toolbarItem(const QString& identifier) const
{
    // A linear search by object name that returns null for an unknown identifier. The callers here
    // pass only identifiers made in buildToolbar and use the result directly.
    for (QAction* item : toolbar_->actions()) {
        if (item->objectName() == identifier)
            return item;
    }
    return nullptr;
}

void PreferencesWindow::setControlsFromSettings()
{
    const Settings& settings = Settings::instance();
    // The library sorts by name for 0 and by edit time for anything else.
    sortingPopUp_->setCurrentIndex(settings.intValue(SettingsKey::Sorting, 2) == 0 ? 0 : 1);
    // For these integer settings, any nonzero value counts as on.
    backupButton_->setChecked(settings.intValue(SettingsKey::Backup) != 0);
    syncTemplatesButton_->setChecked(settings.intValue(SettingsKey::SyncTemplatesWithDevice) != 0);
    backupTemplates_->setChecked(settings.intValue(SettingsKey::TemplateBackup) != 0);
    // Until the box is used, it shows what the card printing does.
    const bool printed = settings.mapValue(SettingsKey::PrintPrefs)
                             .value(QStringLiteral("printBackground"), true)
                             .toBool();
    // A stored PrintCardBackground wins. Without it, the printBackground entry of the print
    // preferences decides, and with neither the box starts ticked.
    printBackground_->setChecked(settings.boolValue(SettingsKey::PrintCardBackground, printed));
    showImagesInListColumn_->setChecked(showImagesInListColumn());
    showExport_->setChecked(settings.boolValue(SettingsKey::ExportCSV, true));
    // The same order the Update box writes both keys for: AutoCheckForUpdates, then
    // SUCheckAtStartup, then on.
    checkAtStartup_->setChecked(settings.boolValue(
        SettingsKey::AutoCheckForUpdates, settings.boolValue(SettingsKey::SUCheckAtStartup, true)));
    const QString folder = settings.stringValue(SettingsKey::CloudDriveFolder);
    cloudFolder_->setText(folder.isEmpty() ? tr("None chosen") : QDir::toNativeSeparators(folder));
    showSyncPasswordState();

    // SULastCheckTime is preferred; LastUpdatesCheck is read only when that value is missing or is
    // not a valid date.
    QDateTime last = settings.value(SettingsKey::SULastCheckTime).toDateTime();
    if (!last.isValid())
        last = settings.value(SettingsKey::LastUpdatesCheck).toDateTime();
    updateLabel_->setText(statusText(last));

    // The link is null when no factory is set, and the unlinked branch is taken then.
    if (DropboxAccountLink* link = dropbox(); link && link->isLinked()) {
        setLinked(true);
        showAccountEmail();
    } else {
        setLinked(false);
    }
    // Without an app key no link can be made; an existing one can still be undone.
    const bool canLink =
        dropbox() != nullptr && !settings.stringValue(SettingsKey::DropboxAppKey).isEmpty();
    // A tag of 1 means an account is linked, so Unlink stays usable without an app key. For
    // example, with no key and no link the button is disabled and the status line says why.
    linkUnlinkDropbox_->setEnabled(canLink || linkUnlinkDropbox_->property("tag").toInt() == 1);
    dropboxStatus_->setText(canLink ? QString()
                                    : tr("Linking to Dropbox is not set up: no Dropbox app key "
                                         "is configured."));
}

// Panes ---------------------------------------------------------------------------------------

void PreferencesWindow::showPane(QWidget* pane, const QString& title)
{
    // takeCentralWidget returns the old pane without deleting it, and reparenting it to the window
    // keeps it owned for later use. Calling setCentralWidget alone would delete the previous pane.
    QWidget* current = centralWidget();
    if (current != pane) {
        const QRect frame = geometry();
        const QSize before = current ? current->size() : QSize(0, 0);
        const QSize after = pane->size();
        if (current) {
            takeCentralWidget();
            current->setParent(this);
            current->hide();
        }
        setCentralWidget(pane);
        pane->show();
        // Resizes only when a visible window replaces a pane. On the first call, during
        // construction, the window takes its size from the pane.
        if (current && isVisible()) {
            // The window keeps its top edge and its centre line around the new pane.
            const int width = frame.width() - before.width() + after.width();
            const int height = frame.height() - before.height() + after.height();
            setGeometry(frame.x() + (frame.width() - width) / 2, frame.y(), width, height);
        }
    }
    // The title is set even when the pane is already shown.
    setWindowTitle(title);
}

void PreferencesWindow::showGeneral()
{
    showPane(generalView_, tr("General"));
}

void PreferencesWindow::showUpdate()
{
    showPane(updateView_, tr("Update"));
}

void PreferencesWindow::showDropbox()
{
    showPane(dropboxView_, tr("Dropbox"));
}

void PreferencesWindow::showSync()
{
    // Checks its own toolbar item because callers such as alertNoCloudFolder reach this pane
    // without a toolbar click.
    toolbarItem(QStringLiteral("PSyn"))->setChecked(true);
    showPane(syncView_, tr("Sync"));
}

void PreferencesWindow::alertNoCloudFolder(QWidget* parent)
{
    AlertRequest request;
    request.messageText = tr("No Cloud Folder is set");
    request.informativeText =
        tr("Choose the Cloud Folder in the preferences to back up, restore and sync there.");
    request.buttons = {tr("Choose Cloud Folder…"), tr("Cancel")};
    // Button 0 is Choose Cloud Folder. Cancel, or any other answer, returns without creating or
    // showing the window.
    if (Alert::run(request, parent).button != 0)
        return;
    // Creates the window if needed, brings it to the front, then switches to the Sync pane.
    PreferencesWindow& preferences = shared();
    preferences.showPreferences();
    preferences.showSync();
}

void PreferencesWindow::showCSV()
{
    // The Export pane has no toolbar item of its own.
    if (QAction* checked = toolbarItem(QStringLiteral("PGen"))->actionGroup()->checkedAction())
        checked->setChecked(false);
    showPane(csvView_, tr("Export"));
}

void PreferencesWindow::showPreferences()
{
    WindowPlacement::bringToFront(this);
}

void PreferencesWindow::showDropboxSelectTool()
{
    // Checks the item for callers outside the toolbar, as showSync does.
    toolbarItem(QStringLiteral("PDBx"))->setChecked(true);
    showDropbox();
}

// Settings ------------------------------------------------------------------------------------

void PreferencesWindow::sortingPopUpClick(int index)
{
    // setControlsFromSettings maps 0 to by name and anything else to by edit time. A key that was
    // never stored reads 2 and shows as by edit time.
    Settings::instance().setValue(SettingsKey::Sorting, index);
}

QString PreferencesWindow::statusText(const QDateTime& when)
{
    // An invalid date means no check was ever recorded.
    if (!when.isValid())
        return tr("Status: ") + tr("never run");
    // Date and time of day both in local time.
    const QDateTime local = when.toLocalTime();
    // The date uses the locale's short form, and the time is always 24-hour HH:mm:ss.
    return tr("Status: ") + tr("version checking was last run on ") +
           QLocale().toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           local.time().toString(QStringLiteral("HH:mm:ss"));
}

void PreferencesWindow::updateUpdateStatusLabel()
{
    // Reports the check as having run at the clock's current time, not at a stored time.
    updateLabel_->setText(statusText(Clock::currentDateTime()));
}

// Dropbox -------------------------------------------------------------------------------------

DropboxAccountLink* PreferencesWindow::dropbox() const
{
    // Calls the factory every time, so the returned link can differ between calls; the result is
    // null when no factory is set.
    const auto& make = dropboxAccountLink();
    return make ? make() : nullptr;
}

void PreferencesWindow::setDropboxAccountLink(std::function<DropboxAccountLink*()> link)
{
    dropboxAccountLink() = std::move(link);
}

void PreferencesWindow::setLinked(bool linked)
{
    linkUnlinkDropbox_->setProperty("tag", linked ? 1 : 0);
    linkUnlinkDropbox_->setText(linked ? tr("Unlink Account") : tr("Link Account"));
    if (!linked)
        userAccount_->clear();
}

void PreferencesWindow::showAccountEmail()
{
    // The e-mail arrives later through the callback and fills the account label. Without a link,
    // nothing is fetched.
    if (DropboxAccountLink* link = dropbox())
        link->fetchAccountEmail(this,
                                [this](const QString& email) { userAccount_->setText(email); });
}

void PreferencesWindow::linkUnlinkDropboxClick()
{
    DropboxAccountLink* link = dropbox();
    if (!link)
        return;
    dropboxStatus_->clear();
    // Mode 1 unlinks at once and resets the button without waiting for any callback.
    if (linkUnlinkDropbox_->property("tag").toInt() == 1) {
        link->unlink();
        setLinked(false);
        return;
    }
    // The result arrives through the callback. None leaves everything unchanged, Success marks the
    // account linked and fetches the e-mail, and Cancel and Error break out of the switch to reach
    // the unlinked state.
    link->link(this, [this](DropboxAccountLink::AuthResult result, const QString& errorText) {
        switch (result) {
        case DropboxAccountLink::AuthResult::None:
            return;
        case DropboxAccountLink::AuthResult::Success:
            qCInfo(lcServices, "Success! User is logged into Dropbox.");
            // The text is shown as given, so an empty string clears the status line.
            dropboxStatus_->setText(errorText);
            setLinked(true);
            showAccountEmail();
            return;
        case DropboxAccountLink::AuthResult::Cancel:
            qCInfo(lcServices, "Authorization flow was manually canceled by user!");
            break;
        case DropboxAccountLink::AuthResult::Error:
            qWarning("Error: %s", qUtf8Printable(errorText));
            dropboxStatus_->setText(errorText);
            break;
        }
        // Reached only by Cancel and Error.
        setLinked(false);
    });
}

#include "moc_PreferencesWindow.cpp"
