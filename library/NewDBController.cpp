/*
 * Lets the user pick a template for a new database, or manage their own templates, in two views
 * stacked by a navigation controller: a tile grid of the template library with a size slider, and
 * a preview that lists the chosen template's fields. showTemplatesCreate switches modes: creating
 * shows Cancel, Choose and Create, while managing shows only Done. Choose, or opening a tile,
 * fills the preview from the template file and pushes it, and Create emits the chosen path. Tile
 * looks are read off the main thread, one batch at a time. Rename, delete and export act only on
 * editable templates, and the export save panel can be replaced through setSavePanel.
 */
#include "NewDBController.h"
#include "SettingsKeys.h"

#include "DialogFolders.h"

#include "Alert.h"
#include "Background.h"
#include "CopySide.h"
#include "DatabaseNames.h"
#include "MenuChoice.h"
#include "NavigationController.h"
#include "Settings.h"
#include "TemplateFile.h"
#include "TemplateList.h"
#include "TemplateListModel.h"
#include "TemplatePreviewCell.h"
#include "TypeAheadSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <utility>

namespace {

// Guards the replaceable save panel that setSavePanel writes and runSavePanel reads.
QMutex panelMutex;
NewDBController::SavePanel& savePanelOverride()
{
    // Empty until setSavePanel gives it a function; while empty, runSavePanel shows the file
    // dialog.
    static NewDBController::SavePanel panel;
    return panel;
}

// Returns the chosen path, or nullopt when the user cancels.
std::optional<QString> runSavePanel(QWidget* parent, const QString& proposedName)
{
    {
        QMutexLocker lock(&panelMutex);
        // The lock stays held while a replacement runs, so the replacement must not call
        // setSavePanel. Its answer is returned as it is, and no folder is remembered.
        if (savePanelOverride())
            return savePanelOverride()(parent, proposedName);
    }
    // Opens in the folder last used for template exports, with the template's name proposed as the
    // file name.
    const QString path = QFileDialog::getSaveFileName(
        parent, QString(),
        QDir(DialogFolders::startFolder(DialogFolders::Kind::TemplateExport))
            .filePath(proposedName),
        QCoreApplication::translate("NewDBController", "Cardexo Templates (*.cardexoTemplate)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return std::nullopt;
    DialogFolders::remember(DialogFolders::Kind::TemplateExport, path);
    return path;
}

QLabel* titleLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    // For example, a 10-point default becomes 14 points.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* button(QWidget* parent, const QString& title, const QString& name)
{
    auto* b = new QPushButton(title, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

NewDBController::NewDBController(NavigationController* navController, QObject* parent)
    : QObject(parent), navController_(navController)
{
    // The library is loaded first, so the model created in buildChooserView starts with its
    // templates.
    library_.load();
    buildChooserView();
    buildPreviewView();

    // Restores the slider value saved by programEnding under the same key, before sliderChanged
    // lays out the tiles.
    grid_->setStoredSize(Settings::instance().doubleValue(SettingsKey::TemplateListViewSize));
    sliderChanged();
    // Nothing is selected yet, so this leaves Choose disabled.
    selectionChanged();
}

NewDBController::~NewDBController()
{
    // The views live in the main window's container; they go with this controller.
    delete view_.data();
    // Both views are created without a Qt parent, so this controller deletes them. If a view is
    // already gone, data() is null and the delete does nothing.
    delete preview_.data();
}

void NewDBController::buildChooserView()
{
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("newDBView"));
    auto* layout = new QVBoxLayout(view_);
    title_ = titleLabel(view_, QStringLiteral("title"));
    layout->addWidget(title_);

    templateList_ = new TemplateList(view_);
    templateList_->setObjectName(QStringLiteral("templateList"));
    model_ = new TemplateListModel(library_, this);
    // Queued, so the read starts from the event loop rather than inside the model's own call.
    connect(model_, &TemplateListModel::looksWanted, this, &NewDBController::readLooksInBackground,
            Qt::QueuedConnection);
    tileDelegate_ = new TemplateListItemDelegate(templateList_);
    slider_ = new QSlider(Qt::Horizontal, view_);
    grid_ = new TileGrid(
        templateList_, model_, tileDelegate_, slider_,
        {.tileSize = &NewDBController::tileSize,
         .names = [this] { return library_.names(); },
         .rename = [this](const QModelIndex& index,
                          const QString& value) { return renameTemplate(index.row(), value); },
         .open = [this](int row) { openTemplate(row); },
         .menu = [this](int row) { return tileMenu(row); },
         // Managing templates has no Choose button to press.
         .returnPressed =
             [this] {
                 // Only the creating mode has a visible Choose button, so Return does nothing
                 // while managing templates.
                 if (state_)
                     chooseTemplateButton_->click();
             },
         .deletePressed = [this] { deleteSelected(); }},
        this);
    // The Choose button follows the selection.
    connect(templateList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NewDBController::selectionChanged);
    // After a reset the selection handler is connected again. UniqueConnection keeps an unchanged
    // selection model from being connected twice, and Choose is re-checked because the selection
    // may be gone.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        connect(templateList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &NewDBController::selectionChanged, Qt::UniqueConnection);
        selectionChanged();
    });
    layout->addWidget(templateList_, 1);

    auto* bar = new QHBoxLayout;
    slider_->setObjectName(QStringLiteral("templateSlider"));
    slider_->setMaximumWidth(160);
    cancelButton_ = button(view_, tr("Cancel"), QStringLiteral("cancel"));
    chooseTemplateButton_ = button(view_, tr("Choose…"), QStringLiteral("choose"));
    chooseTemplateButton_->setDefault(true);
    doneButton_ = button(view_, tr("Done"), QStringLiteral("done"));
    // Cancel and Done both just leave this view.
    for (QPushButton* back : {cancelButton_, doneButton_}) {
        connect(back, &QPushButton::clicked, this, [this] {
            if (navController_)
                navController_->pop();
        });
    }
    connect(chooseTemplateButton_, &QPushButton::clicked, this, &NewDBController::chooseTemplate);
    bar->addWidget(slider_);
    bar->addStretch();
    bar->addWidget(cancelButton_);
    bar->addWidget(chooseTemplateButton_);
    bar->addWidget(doneButton_);
    layout->addLayout(bar);
}

void NewDBController::buildPreviewView()
{
    preview_ = new QWidget;
    preview_->setObjectName(QStringLiteral("templatePreview"));
    auto* layout = new QVBoxLayout(preview_);
    previewTitle_ = titleLabel(preview_, QStringLiteral("previewTitle"));
    layout->addWidget(previewTitle_);

    previewTable_ = new QListView(preview_);
    previewTable_->setObjectName(QStringLiteral("previewTable"));
    previewModel_ = new QStandardItemModel(this);
    previewTable_->setModel(previewModel_);
    previewTable_->setItemDelegate(new TemplatePreviewCell(previewTable_));
    previewTable_->setSelectionMode(QAbstractItemView::NoSelection);
    previewTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    previewTable_->setFocusPolicy(Qt::NoFocus);
    previewTable_->setUniformItemSizes(true);
    previewTable_->setFrameShape(QFrame::NoFrame);
    // Each row spans the list; its band is centred in it.
    previewTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = previewTable_->palette();
    palette.setColor(QPalette::Base, QColor(232, 234, 238));
    previewTable_->setPalette(palette);
    layout->addWidget(previewTable_, 1);

    auto* bar = new QHBoxLayout;
    cancelPreviewButton_ = button(preview_, tr("Back"), QStringLiteral("cancelPreview"));
    createButton_ = button(preview_, tr("Create"), QStringLiteral("create"));
    createButton_->setDefault(true);
    connect(cancelPreviewButton_, &QPushButton::clicked, this, &NewDBController::cancelPreview);
    connect(createButton_, &QPushButton::clicked, this, &NewDBController::createNewDB);
    bar->addWidget(cancelPreviewButton_);
    bar->addStretch();
    bar->addWidget(createButton_);
    layout->addLayout(bar);
}

void NewDBController::setWindowTitle(const QString& title)
{
    if (QWidget* window = view_->window())
        window->setWindowTitle(title);
}

// --- Modes and the preview -------------------------------------------------------------------

void NewDBController::showTemplatesCreate(bool create)
{
    // True while creating a database, false while managing templates; manageReturn, Return in the
    // grid and cancelPreview all read it.
    state_ = create;
    const QString title = create ? tr("Choose Template") : tr("Templates");
    setWindowTitle(title);
    title_->setText(title);
    for (QPushButton* b : {createButton_, cancelButton_, chooseTemplateButton_})
        b->setVisible(create);
    doneButton_->setVisible(!create);
    doneButton_->setDefault(!create);
    templateList_->setFocus();
}

void NewDBController::openTemplate(int index)
{
    // A row outside the library, such as -1 when nothing is selected, opens nothing.
    if (index < 0 || index >= library_.count())
        return;
    const TemplateEntry& entry = library_.at(index);
    // The fields are read from the template file, and the path is kept so that Create can emit it
    // later.
    templateStructure_ = TemplateFile::previewFields(entry.path);
    selectedModelPath_ = entry.path;
    previewTitle_->setText(entry.name);
    reloadPreview();
    if (navController_)
        navController_->pushView(preview_);
    setWindowTitle(tr("Template Preview"));
}

void NewDBController::reloadPreview()
{
    previewModel_->clear();
    const int count = int(templateStructure_.size());
    for (int row = 0; row < count; ++row) {
        auto* item = new QStandardItem(templateStructure_[row].label);
        item->setData(fieldTypeCode(templateStructure_[row].type),
                      TemplatePreviewCell::FieldTypeRole);
        // Each cell's type comes from its row and the total count, so every row is rebuilt on each
        // reload.
        item->setData(TemplatePreviewCell::cellType(row, count), TemplatePreviewCell::CellTypeRole);
        previewModel_->appendRow(item);
    }
}

void NewDBController::createNewDB()
{
    emit createNewDatabaseWithTemplate(selectedModelPath_);
}

bool NewDBController::manageReturn()
{
    // Returns whether Return was used. While managing templates the preview has no Create button
    // to stand in for.
    if (!state_)
        return false;
    createNewDB();
    return true;
}

void NewDBController::cancelPreview()
{
    if (navController_)
        navController_->pop();
    // Leaving the preview restores the title of the mode still in force.
    setWindowTitle(state_ ? tr("Choose Template") : tr("Templates"));
}

void NewDBController::chooseTemplate()
{
    openTemplate(selectedIndex());
}

int NewDBController::selectedIndex() const
{
    return templateList_->firstSelectedRow();
}

void NewDBController::selectionChanged()
{
    // Choose needs a selected row, since chooseTemplate opens the first selected one.
    chooseTemplateButton_->setEnabled(selectedIndex() >= 0);
}

// --- Size and shut-down ------------------------------------------------------------------------

QSizeF NewDBController::tileSize(double v)
{
    // Keeps a 191:261 tile shape. A slider value of 100 gives 191 × 261, and 50 gives 95.5 ×
    // 130.5.
    return QSizeF(v * 191 / 100, v * 261 / 100);
}

void NewDBController::sliderChanged()
{
    grid_->sliderChanged();
}

void NewDBController::programEnding()
{
    // Saved here and read back by the constructor the next time.
    Settings::instance().setValue(SettingsKey::TemplateListViewSize, double(slider_->value()));
}

// --- The user's templates ----------------------------------------------------------------------

void NewDBController::reloadCustomTemplates()
{
    // The library changes inside the model reset, so the views never see it half changed.
    model_->reset([this] { library_.reloadCustomTemplates(); });
}

void NewDBController::addTemplate(const QString& path, bool select, bool edit)
{
    int index = -1;
    // The row is known only once the reset has run. startRename ignores an index outside the
    // library.
    model_->reset([&] { index = library_.addTemplate(path); });
    if (select)
        templateList_->selectOnly(index);
    if (edit)
        startRename(index);
}

void NewDBController::readLooksInBackground()
{
    // One read at a time; templates listed meanwhile are read after it.
    if (readingLooks_) {
        // A request made during a read is remembered, and served when that read finishes.
        looksWantedAgain_ = true;
        return;
    }
    // Only templates without a look are read; when there are none, nothing starts.
    const QStringList paths = library_.pathsWithoutLook();
    if (paths.isEmpty())
        return;
    readingLooks_ = true;
    Background::run(
        this,
        [paths] {
            // This step uses only its own copy of the paths. The library is updated only in the
            // second step.
            QHash<QString, TemplateFile::Look> looks;
            for (const QString& path : paths)
                looks.insert(path, TemplateFile::readLook(path));
            return looks;
        },
        [this](const QHash<QString, TemplateFile::Look>& looks) {
            // Cleared before any further read can start, so the reread below is not turned away.
            readingLooks_ = false;
            library_.takeLooks(looks);
            // Rows are matched by path, because a template's row may have changed while the read
            // ran.
            for (int row = 0; row < library_.count(); ++row)
                if (looks.contains(library_.at(row).path))
                    model_->refresh(row);
            // Clears the flag and starts a read for whatever was listed meanwhile.
            if (std::exchange(looksWantedAgain_, false))
                readLooksInBackground();
        });
}

void NewDBController::startRename(int index)
{
    // Built-in templates cannot be renamed.
    if (index < 0 || index >= library_.count() || !library_.at(index).isEditable())
        return;
    templateList_->selectOnly(index);
    templateList_->edit(model_->index(index));
}

bool NewDBController::renameTemplate(int index, const QString& value)
{
    QWidget* window = view_->window();
    // Returns true when the new name is accepted or unchanged. Every refusal shows its own alert
    // and returns false.
    switch (library_.renameTemplate(index, value)) {
    case TemplateLibrary::RenameResult::Unchanged:
        return true;
    case TemplateLibrary::RenameResult::Renamed:
        model_->refresh(index);
        return true;
    case TemplateLibrary::RenameResult::Unusable:
        Alert::run({tr("Warning"), DatabaseNames::unusableNameText(value), {tr("OK")}}, window);
        return false;
    case TemplateLibrary::RenameResult::TooLong:
        Alert::run({tr("Warning"), DatabaseNames::tooLongNameText(value), {tr("OK")}}, window);
        return false;
    case TemplateLibrary::RenameResult::Taken:
        Alert::run({tr("Warning"),
                    tr("The \"%1\" template already exists.\nPlease enter a new name").arg(value),
                    {tr("OK")}},
                   window);
        return false;
    case TemplateLibrary::RenameResult::Failed:
        Alert::run({tr("Error"), tr("Error during rename of template"), {tr("OK")}}, window);
        return false;
    }
    // Reached only for a value outside the listed results.
    return false;
}

void NewDBController::deleteTemplate(int index)
{
    if (index < 0 || index >= library_.count())
        return;
    AlertRequest confirm{
        tr("Are you sure you want to delete \"%1\" template?").arg(library_.at(index).name),
        QString(),
        {tr("OK"), tr("Cancel")}};
    // Return keeps the template.
    confirm.defaultButton = 1; // Return keeps the template
    const AlertResult answer = Alert::run(confirm, view_->window());
    // Only OK, button 0, deletes; Cancel and closing the alert keep the template.
    if (answer.button != 0)
        return;
    model_->reset([&] { library_.removeTemplate(index); });
}

bool NewDBController::canDeleteSelected() const
{
    const int index = selectedIndex();
    // Built-in templates cannot be deleted.
    return index >= 0 && library_.at(index).isEditable();
}

void NewDBController::deleteSelected()
{
    if (canDeleteSelected())
        deleteTemplate(selectedIndex());
}

QString NewDBController::exportPath(const QString& chosenPath)
{
    // A chosen "Recipes" gets the template extension appended, while a path already carrying it is
    // kept. The suffix comparison is case-sensitive.
    if (QFileInfo(chosenPath).suffix() == TemplateFile::kExtension)
        return chosenPath;
    return chosenPath + DatabaseNames::kTemplateExtension;
}

void NewDBController::exportTemplate(int index)
{
    if (index < 0 || index >= library_.count())
        return;
    // Nothing happens when the save panel is cancelled.
    const std::optional<QString> chosen = runSavePanel(view_->window(), library_.at(index).name);
    if (chosen)
        exportTemplateTo(index, *chosen);
}

bool NewDBController::exportTemplateTo(int index, const QString& chosenPath)
{
    // Returns whether the file ended up at the target; success and failure each show an alert.
    if (index < 0 || index >= library_.count())
        return false;
    const QString source = library_.at(index).path;
    const QString target = exportPath(chosenPath);
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    bool ok = false;
    // Canonical paths resolve links, so a link to the template also counts as the template itself.
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath()) {
        ok = true; // the template itself was chosen: replacing it would delete it
    } else {
        // The copy is made aside; a file the save panel let the user replace goes only once
        // the copy is complete, and a failure never costs it.
        const QString partial = target + QStringLiteral("_temp");
        // Any leftover partial copy is cleared first. Each step in this chain runs only if the
        // steps before it succeeded.
        ok = LocalSteps::remove(partial) && LocalSteps::writeFile(source, partial);
        if (ok && DatabaseNames::somethingAt(target))
            ok = LocalSteps::remove(target);
        ok = ok && LocalSteps::rename(partial, target);
        // A failed step leaves no partial copy behind.
        if (!ok)
            LocalSteps::remove(partial);
    }
    if (ok)
        Alert::run({tr("Success"), tr("Database template exported successfully"), {tr("OK")}},
                   view_->window());
    else
        Alert::run({tr("Warning"), tr("Error during export of database template"), {tr("OK")}},
                   view_->window());
    return ok;
}

QMenu* NewDBController::tileMenu(int index)
{
    // Returning nullptr means no menu is shown for this tile.
    if (index < 0 || index >= library_.count() || !library_.at(index).isEditable())
        return nullptr; // built-in templates have no menu
    auto* menu = new QMenu(templateList_);
    const QString path = library_.at(index).path;
    // The entry may move while the menu is up: act on the template that has this file now.
    const auto current = [this, path] {
        for (int i = 0; i < library_.count(); ++i) {
            if (library_.at(i).path == path)
                return i;
        }
        return -1;
    };
    MenuChoice::add(menu, tr("Rename"), this, [this, current] { startRename(current()); });
    MenuChoice::add(menu, tr("Delete"), this, [this, current] { deleteTemplate(current()); });
    MenuChoice::add(menu, tr("Export"), this, [this, current] { exportTemplate(current()); });
    menu->addSeparator();
    MenuChoice::add(menu, tr("Export to Dropbox"), this, [this, current] {
        const int index = current();
        if (index >= 0)
            emit dropboxExportTemplate(library_.at(index).path, library_.at(index).name);
    });
    return menu;
}

// An empty function brings back the standard file dialog.
void NewDBController::setSavePanel(SavePanel panel)
{
    QMutexLocker lock(&panelMutex);
    savePanelOverride() = std::move(panel);
}

#include "moc_NewDBController.cpp"
