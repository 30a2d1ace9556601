/*
 * A window-modal dialog that implements SyncView with a stack of five pages: progress, restore,
 * sync table, structure and review. The order of pages in the stack must match both the Page enum
 * and the names in currentPage. The sync manager calls the show methods to switch pages, and
 * buttons and Escape are forwarded back to it. The manager is held by QPointer, and each forward
 * checks it first. Answering pages switch to the progress page before they tell the manager. The
 * restore page keeps the last RestoreView, and its table selection decides which buttons are
 * enabled and what the confirmations say.
 */
#include "SyncSheet.h"

#include "Alert.h"
#include "BusyBar.h"
#include "ReviewConflictView.h"
#include "StructureConflictView.h"
#include "SyncManager.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

SyncSheet::SyncSheet(QWidget* window) : QDialog(window)
{
    // Window modality blocks input to the parent window only, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Cardexo"));
    setMinimumWidth(420);
    pages_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);

    auto* progress = new QWidget(pages_);
    auto* progressLayout = new QVBoxLayout(progress);
    progressTitle_ = new QLabel(progress);
    progressTitle_->setTextFormat(Qt::PlainText);
    progressTitle_->setWordWrap(true);
    progressBar_ = new BusyBar(progress); // the steps are not counted
    abort_ = new QPushButton(tr("Stop"), progress);
    // Stop stays disabled until the manager calls enableAbortButton(true).
    abort_->setEnabled(false);
    auto* progressButtons = new QHBoxLayout;
    progressButtons->addStretch();
    progressButtons->addWidget(abort_);
    progressLayout->addWidget(progressTitle_);
    progressLayout->addWidget(progressBar_);
    progressLayout->addLayout(progressButtons);
    // Added first, so index 0 is ProgressPage; the restore page then takes index 1.
    pages_->addWidget(progress);
    connect(abort_, &QPushButton::clicked, this, [this] {
        if (manager_)
            manager_->abort();
    });

    auto* restore = new QWidget(pages_);
    auto* restoreLayout = new QVBoxLayout(restore);
    restoreTitle_ = new QLabel(restore);
    restoreTitle_->setTextFormat(Qt::PlainText);
    QFont bold = restoreTitle_->font();
    bold.setBold(true);
    restoreTitle_->setFont(bold);
    restoreInfo_ = new QLabel(restore);
    restoreInfo_->setTextFormat(Qt::PlainText);
    restoreInfo_->setWordWrap(true);
    table_ = new QTableView(restore);
    table_->setObjectName(QStringLiteral("backupsTable"));
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    templates_ = new QCheckBox(tr("Restore templates"), restore);
    details_ = new QPushButton(tr("Details…"), restore);
    cancel_ = new QPushButton(tr("Cancel"), restore);
    action_ = new QPushButton(tr("Restore"), restore);
    action_->setObjectName(QStringLiteral("manageBackup"));
    action_->setDefault(true);
    auto* restoreButtons = new QHBoxLayout;
    restoreButtons->addWidget(templates_);
    restoreButtons->addStretch();
    restoreButtons->addWidget(details_);
    restoreButtons->addWidget(cancel_);
    restoreButtons->addWidget(action_);
    restoreLayout->addWidget(restoreTitle_);
    restoreLayout->addWidget(restoreInfo_);
    restoreLayout->addWidget(table_);
    restoreLayout->addLayout(restoreButtons);
    pages_->addWidget(restore);
    // The selection model exists only once setModel has run, so this connection must follow it.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SyncSheet::selectionChanged);
    // A double-click on a row acts exactly like the action button.
    connect(table_, &QTableView::doubleClicked, this, &SyncSheet::manageBackupAction);
    connect(action_, &QPushButton::clicked, this, &SyncSheet::manageBackupAction);
    connect(details_, &QPushButton::clicked, this, &SyncSheet::showDetails);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (manager_)
            manager_->cancelRestore();
    });
    // The sync table, structure and review pages must be added after progress and restore so they
    // land at indices 2, 3 and 4.
    buildSyncPages();
}

void SyncSheet::buildSyncPages()
{
    auto* table = new QWidget(pages_);
    auto* tableLayout = new QVBoxLayout(table);
    auto* tableTitle = new QLabel(tr("Choose the databases to sync:"), table);
    syncTable_ = new QTableView(table);
    syncTable_->setObjectName(QStringLiteral("syncTable"));
    syncTable_->setModel(&syncModel_);
    syncTable_->verticalHeader()->hide();
    syncTable_->horizontalHeader()->setStretchLastSection(true);
    syncTable_->setSelectionMode(QAbstractItemView::NoSelection);
    syncTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    syncCancel_ = new QPushButton(tr("Cancel"), table);
    syncCancel_->setObjectName(QStringLiteral("syncCancel"));
    sync_ = new QPushButton(tr("Sync"), table);
    sync_->setObjectName(QStringLiteral("sync"));
    sync_->setDefault(true);
    auto* tableButtons = new QHBoxLayout;
    tableButtons->addStretch();
    tableButtons->addWidget(syncCancel_);
    tableButtons->addWidget(sync_);
    tableLayout->addWidget(tableTitle);
    tableLayout->addWidget(syncTable_);
    tableLayout->addLayout(tableButtons);
    pages_->addWidget(table);
    // The model reports whether any row is ticked, which keeps Sync enabled only when there is
    // something to sync.
    connect(&syncModel_, &SyncTableModel::tickedChanged, sync_, &QPushButton::setEnabled);
    connect(sync_, &QPushButton::clicked, this, [this] {
        if (manager_ && syncModel_.anyTicked()) {
            // The run goes on at once; the sheet lays out its progress page meanwhile.
            manager_->syncTableAnswered(syncModel_.entries());
            // Passing the current title leaves the text as it is and only brings the progress page
            // forward.
            showProgress(progressTitle_->text());
        }
    });
    connect(syncCancel_, &QPushButton::clicked, this, [this] {
        if (manager_)
            manager_->syncTableAnswered(std::nullopt);
    });

    structureView_ = new StructureConflictView(pages_);
    pages_->addWidget(structureView_);
    connect(structureView_, &StructureConflictView::answered, this, [this](StructureChoice c) {
        // The page switches before the manager is told, so any page the manager shows during
        // structureAnswered replaces the progress page rather than being covered by it.
        showProgress(progressTitle_->text());
        if (manager_)
            manager_->structureAnswered(c);
    });
    reviewView_ = new ReviewConflictView(pages_);
    reviewView_->setMinimumWidth(760); // two tables of text and dates side by side
    pages_->addWidget(reviewView_);
    connect(reviewView_, &ReviewConflictView::answered, this, [this](bool keep) {
        showProgress(progressTitle_->text());
        if (manager_)
            manager_->reviewAnswered(keep);
    });
}

QString SyncSheet::currentPage() const
{
    // Indexed by the stack's current index, so this list must follow the Page enum order.
    static const char* names[] = {"progress", "restore", "syncTable", "structure", "review"};
    return QString::fromLatin1(names[pages_->currentIndex()]);
}

void SyncSheet::showPage(Page page)
{
    pages_->setCurrentIndex(page);
    // The busy bar runs only while the progress view shows.
    progressBar_->setRange(0, page == ProgressPage ? 0 : 1);
    // adjustSize fits the layout first. The sheet then only grows, to at least the page's minimum
    // plus 24 px each way, so a 400×300 page gives at least 424×324.
    adjustSize();
    const QWidget* current = pages_->currentWidget();
    const QSize wanted =
        current->minimumSize().expandedTo(current->minimumSizeHint()) + QSize(24, 24);
    resize(size().expandedTo(wanted));
    // open() shows the sheet window-modal and returns at once; later calls just switch pages.
    if (!isVisible())
        open();
}

void SyncSheet::showSyncTable(const QList<SyncListEntry>& entries)
{
    syncModel_.setEntries(entries);
    // Only the first column is fitted to its contents; the last one stretches.
    syncTable_->resizeColumnToContents(0);
    showPage(SyncTablePage);
}

void SyncSheet::showStructureConflict(const QList<StructureRow>& here,
                                      const QList<StructureRow>& other, const QString& databaseName)
{
    structureView_->show(here, other, databaseName);
    showPage(StructurePage);
}

void SyncSheet::showReviewConflict(MergeReview* review)
{
    reviewView_->show(review);
    showPage(ReviewPage);
}

void SyncSheet::setOtherSide(const QString& name)
{
    structureView_->setOtherSide(name);
    reviewView_->setOtherSide(name);
    syncModel_.setOtherSide(name);
}

bool SyncSheet::showingRestoreView() const
{
    // The current index alone is not enough, because it stays at RestorePage after the sheet is
    // hidden.
    return isVisible() && pages_->currentIndex() == RestorePage;
}

void SyncSheet::showProgress(const QString& title)
{
    // For example, a title that wraps to two lines on a one-line label fails the height check
    // below and lays the sheet out again.
    progressTitle_->setText(title);
    // The next step of a run on show: the sheet is laid out again (every page's wrapped text
    // measured) only when the new title needs more room than its line has.
    if (pages_->currentIndex() == ProgressPage && isVisible() &&
        progressTitle_->heightForWidth(progressTitle_->width()) <= progressTitle_->height())
        return;
    showPage(ProgressPage);
}

void SyncSheet::enableAbortButton(bool enabled)
{
    abort_->setEnabled(enabled);
}

void SyncSheet::showRestoreView(const RestoreView& view)
{
    // Kept so manageBackupAction can later tell deletion from restore.
    restoreView_ = view;
    restoreTitle_->setText(view.title);
    restoreInfo_->setText(view.info);
    action_->setText(view.actionTitle);
    model_.setBackups(view.backups);
    // Deletion may take several rows; a restore takes one.
    table_->setSelectionMode(view.deletion ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
    templates_->setVisible(!view.deletion);
    // Details is hidden for a device restore.
    details_->setVisible(!view.deviceRestore);
    // A restore starts from the newest; nothing is chosen for deletion but by the user.
    table_->clearSelection();
    if (!view.backups.isEmpty() && !view.deletion)
        table_->selectRow(int(view.backups.size()) - 1);
    // Called directly because clearing or reselecting may not change the selection and then emits
    // nothing, which would leave the buttons describing the previous view.
    selectionChanged();
    showPage(RestorePage);
}

void SyncSheet::selectionChanged()
{
    const QList<int> rows = selectedRows();
    action_->setEnabled(!rows.isEmpty());
    details_->setEnabled(rows.size() == 1);
    // The templates box is enabled and ticked only when exactly one selected backup has templates;
    // any other selection unticks it.
    const bool hasTemplates = rows.size() == 1 && model_.backups().at(rows.first()).hasTemplates;
    templates_->setEnabled(hasTemplates);
    templates_->setChecked(hasTemplates);
}

QList<int> SyncSheet::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows << index.row();
    // Selection order follows the user's clicks, so rows are sorted ascending and rows.first() is
    // the lowest selected row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SyncSheet::manageBackupAction()
{
    const QList<int> rows = selectedRows();
    if (!manager_ || rows.isEmpty())
        return;
    if (restoreView_.deletion) {
        AlertRequest confirm;
        confirm.messageText = rows.size() == 1
                                  ? tr("Delete the selected backup?")
                                  : tr("Delete the %1 selected backups?").arg(rows.size());
        confirm.informativeText = tr("A deleted backup cannot be restored.");
        confirm.buttons = {tr("Delete"), tr("Cancel")};
        // Cancel is the default, so Return does not delete.
        confirm.defaultButton = 1;
        // Button 0 is Delete; any other result leaves the backups untouched.
        if (Alert::run(confirm, this).button == 0)
            manager_->deleteBackups(rows);
        return;
    }
    AlertRequest confirm;
    confirm.messageText = tr("Warning");
    confirm.informativeText = templates_->isChecked()
                                  ? tr("All databases and templates will be replaced with the "
                                       "backed-up ones")
                                  : tr("All databases will be replaced with the backed-up ones");
    confirm.buttons = {tr("Restore"), tr("Cancel")};
    // Any answer but Restore, button 0, abandons the restore.
    if (Alert::run(confirm, this).button != 0)
        return;
    // In single selection the first row is the only row.
    manager_->restore(rows.first(), templates_->isChecked());
}

namespace {

// Where the Details list goes: above the row of buttons, left-aligned with Details, so that it
// covers none of them; below the sheet when there is no room above.
QPoint detailsPlace(const SyncSheet& sheet, const QSize& size)
{
    const QPushButton* details = sheet.detailsButton();
    const QPoint buttonTop = details->mapToGlobal(QPoint(0, 0));
    // The popup starts 4 px above the Details button, with its left edge aligned to the button.
    QPoint place(buttonTop.x(), buttonTop.y() - size.height() - 4);
    const QScreen* screen = details->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isValid() && place.y() < available.top())
        place.setY(sheet.mapToGlobal(QPoint(0, sheet.height())).y() + 4);
    if (available.isValid() && place.x() + size.width() > available.right())
        place.setX(std::max(available.left(), available.right() - size.width()));
    return place;
}

} // namespace

void SyncSheet::showDetails()
{
    const QList<int> rows = selectedRows();
    if (!manager_ || rows.size() != 1)
        return;
    const QString title = BackupListModel::backupTitle(model_.backups().at(rows.first()));
    // The details arrive through a callback that may run after the sheet is destroyed, so the
    // QPointer is checked before use.
    QPointer<SyncSheet> self = this;
    manager_->backupDetails(rows.first(), [self, title](const QStringList& items) {
        if (!self)
            return;
        // A Qt::Popup closes on a click outside it, and WA_DeleteOnClose frees it then.
        auto* popup = new QDialog(self, Qt::Popup);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(popup);
        auto* heading = new QLabel(title, popup);
        heading->setTextFormat(Qt::PlainText);
        layout->addWidget(heading);
        auto* list = new QListWidget(popup);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        QStringList names;
        for (const QString& item : items)
            names << QFileInfo(item).completeBaseName();
        names.sort();
        list->addItems(names);
        layout->addWidget(list);
        popup->adjustSize();
        // Moved only after adjustSize, because detailsPlace needs the final size.
        popup->move(detailsPlace(*self, popup->size()));
        popup->show();
    });
}

void SyncSheet::showError(const QString& title, const QString& message)
{
    AlertRequest request;
    request.messageText = title;
    request.informativeText = message;
    Alert::run(request, this);
}

void SyncSheet::showSuccess(const QString& message)
{
    // The run is over: its sheet goes before the result is shown, not behind it.
    hide();
    AlertRequest request;
    request.messageText = message;
    request.icon = AlertIcon::Information;
    // The sheet is hidden by now, so the alert is parented to the window.
    Alert::run(request, parentWidget());
}

void SyncSheet::showInfo(const QString& message)
{
    // Also parented to the window, not the sheet.
    Alert::info(message, parentWidget());
}

void SyncSheet::endSheet()
{
    done(QDialog::Accepted);
    hide();
}

void SyncSheet::reject()
{
    // Without a manager, Escape does nothing and the sheet stays open.
    if (!manager_)
        return;
    // Each page maps Escape to its own cancel. The structure and review pages click their Cancel
    // button, so the usual answered path runs, and on the progress page Escape aborts only while
    // Stop is enabled.
    if (pages_->currentIndex() == RestorePage)
        manager_->cancelRestore();
    else if (pages_->currentIndex() == SyncTablePage)
        manager_->syncTableAnswered(std::nullopt);
    else if (pages_->currentIndex() == StructurePage)
        structureView_->cancelButton()->click();
    else if (pages_->currentIndex() == ReviewPage)
        reviewView_->cancelButton()->click();
    else if (abort_->isEnabled())
        manager_->abort();
}

#include "moc_SyncSheet.cpp"
