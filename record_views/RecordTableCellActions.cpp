/*
 * Carries out the record table's cell buttons and menus: each handler looks up the column's field
 * and the row's record in the model, then writes through the model's setData as an edit would.
 * Menus are made on the heap and handed to runMenu, which lets a test's runner answer them or else
 * pops them up. Picture files are read on a worker through Background::run. reads_ numbers each
 * read, latestReads_ keeps the newest number per (record, field), and reading_ counts reads under
 * way so the busy cursor is set once and restored once.
 */
#include "RecordTableCellActions.h"

#include "Background.h"
#include "CellGeometry.h"
#include "Clock.h"
#include "ContactMenu.h"
#include "ContactUrls.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "ImageCache.h"
#include "MenuChoice.h"
#include "ModalChild.h"
#include "PictureFieldEditor.h"
#include "PopUpMenu.h"
#include "RecordListDelegate.h"
#include "RecordTableModel.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TableViewClickManager.h"
#include "UrlOpener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <cmath>

namespace {

// A single runner shared by every instance, made on first use; while it holds an empty function,
// real menus pop up.
RecordTableCellActions::MenuRunner& cellMenuRunner()
{
    static RecordTableCellActions::MenuRunner runner;
    return runner;
}

} // namespace

RecordTableCellActions::RecordTableCellActions(RecordTableModel* model,
                                               TableViewClickManager* table,
                                               RecordListDelegate* delegate, QObject* parent)
    : QObject(parent), model_(model), table_(table), delegate_(delegate)
{
}

RecordTableCellActions::~RecordTableCellActions()
{
    // A read still under way ends unseen.
    if (reading_ > 0)
        QGuiApplication::restoreOverrideCursor();
}

void RecordTableCellActions::setMenuRunner(MenuRunner runner)
{
    // Stored in the function-local static, so it applies to every cell action until it is
    // replaced.
    cellMenuRunner() = std::move(runner);
}

void RecordTableCellActions::runMenu(QMenu* menu, const QPoint& globalPosition)
{
    if (!menu)
        return;
    // With a runner set, the menu is held in a ModalChild for the length of the call and answered
    // within it instead of popping up.
    if (cellMenuRunner()) {
        const ModalChild<QMenu> shown(menu);
        cellMenuRunner()(*menu, globalPosition);
        return;
    }
    PopUpMenu::popUp(menu, globalPosition);
}

void RecordTableCellActions::endEditing()
{
    if (table_)
        table_->endEdit();
}

void RecordTableCellActions::nowDate(int row, int column)
{
    // The clock's fraction is dropped, so a reading of 125.7 seconds is stored as 125.
    endEditing();
    // Columns with no field, such as Created and Modified, are left alone.
    if (!model_->fieldOfColumn(column))
        return;
    model_->setData(model_->index(row, column),
                    FieldValueText::dateTimeFromSeconds(std::floor(Clock::now())));
}

void RecordTableCellActions::clearDate(int row, int column)
{
    endEditing();
    // An empty QVariant is the cleared value.
    if (model_->fieldOfColumn(column))
        model_->setData(model_->index(row, column), QVariant());
}

// Acts on the cell's stored value: a link opens at once, phone and mail get a menu of contact
// actions under the button, and a password gets Copy and Show or Hide at the click point; an empty
// value does nothing.
void RecordTableCellActions::cellButton(int row, int column, const QRect& frame,
                                        const QPoint& globalPosition)
{
    const FieldDefinition* field = model_->fieldOfColumn(column);
    const RecordPtr record = model_->recordAt(row);
    if (!field || !record)
        return;
    const QVariant stored = record->value(field->id);
    switch (field->type) {
    case FieldType::Link:
        if (!stored.toString().isEmpty())
            ContactMenu::openLink(stored.toString(), table_);
        return;
    case FieldType::Phone:
    case FieldType::Email: {
        if (stored.toString().isEmpty())
            return;
        auto* menu = new QMenu(tr("Contextual Menu"));
        const QList<QAction*> actions = ContactMenu::actions(field->type, stored.toString(), menu);
        // ContactMenu may offer nothing for this value, and then the menu is deleted here because
        // nothing else takes it over.
        if (actions.isEmpty()) {
            delete menu;
            return;
        }
        menu->addActions(actions);
        const QRectF button = CellGeometry::buttonRect(field->type, QRectF(frame));
        // The button rect is in viewport coordinates, so mapping through the viewport gives the
        // screen point; a button at (300, 40) opens the menu at viewport (300, 60).
        runMenu(menu, table_->viewport()->mapToGlobal(button.topLeft().toPoint() + QPoint(0, 20)));
        return;
    }
    case FieldType::Password: {
        if (FieldValueText::passwordText(stored).isEmpty())
            return;
        const bool shown = FieldValueText::passwordShown(stored);
        auto* menu = new QMenu(tr("Contextual Menu"));
        MenuChoice::add(menu, tr("Copy"), this, [this, row, column] { copyPassword(row, column); });
        // The item toggles: a shown password offers Hide, which calls showPassword with false.
        MenuChoice::add(menu, shown ? tr("Hide") : tr("Show"), this,
                        [this, row, column, shown] { showPassword(row, column, !shown); });
        runMenu(menu, globalPosition);
        return;
    }
    default:
        return;
    }
}

// True when the field and the Protect setting need no access code for this action; otherwise asks
// through the delegate, and also needs this object and the table still alive after the modal
// prompt returns.
bool RecordTableCellActions::mayShowOrCopy(int column, PasswordPrompt::Action action)
{
    const FieldDefinition* field = model_->fieldOfColumn(column);
    if (!field)
        return false;
    if (!PasswordPrompt::needsAccessCode(action, PasswordPrompt::passwordAskFlag(field->structure),
                                         Settings::instance().boolValue(SettingsKey::Protect)))
        return true;
    // The prompt is modal: the table may go while it is up.
    const QPointer<RecordTableCellActions> self(this);
    return delegate_->askPasswordForCopyShow() && self && table_;
}

void RecordTableCellActions::showPassword(int row, int column, bool show)
{
    endEditing();
    const FieldDefinition* field = model_->fieldOfColumn(column);
    const RecordPtr record = model_->recordAt(row);
    // Hiding needs no access code; only showing asks.
    if (!field || !record || (show && !mayShowOrCopy(column, PasswordPrompt::Action::Show)))
        return;
    delegate_->listViewRecordShowsPassword(record->recId, field->id, show);
    // The repaint redraws the cell with the state the delegate was just told.
    table_->viewport()->update();
}

void RecordTableCellActions::copyPassword(int row, int column)
{
    endEditing();
    const FieldDefinition* field = model_->fieldOfColumn(column);
    const RecordPtr record = model_->recordAt(row);
    if (!field || !record || !mayShowOrCopy(column, PasswordPrompt::Action::Copy))
        return;
    // Only the password's text, taken out of the stored value, goes to the clipboard.
    QGuiApplication::clipboard()->setText(FieldValueText::passwordText(record->value(field->id)));
}

void RecordTableCellActions::imageMenu(int row, int column, const QPoint& globalPosition)
{
    const FieldDefinition* field = model_->fieldOfColumn(column);
    const RecordPtr record = model_->recordAt(row);
    if (!field || !record)
        return;
    // A stored id of 0, or a value that does not convert to a number, means an empty cell, so the
    // file chooser opens at once instead of a menu.
    if (record->value(field->id).toLongLong() == 0) {
        changeImage(row, column);
        return;
    }
    auto* menu = new QMenu(tr("Contextual Menu"));
    MenuChoice::add(menu, tr("Open Image"), this, [this, row, column] { openImage(row, column); });
    menu->addSeparator();
    MenuChoice::add(menu, tr("Change Image"), this,
                    [this, row, column] { changeImage(row, column); });
    MenuChoice::add(menu, tr("Delete Image"), this,
                    [this, row, column] { deleteImage(row, column); });
    runMenu(menu, globalPosition);
}

void RecordTableCellActions::changeImage(int row, int column)
{
    // The window may close (from a queued call) while the chooser is up.
    const QPointer<RecordTableCellActions> self(this);
    const QString path = PictureFieldEditor::choosePictureFile(table_ ? table_->window() : nullptr);
    if (self && !path.isEmpty())
        takeImageFile(row, column, path);
}

void RecordTableCellActions::takeImageFile(int row, int column, const QString& path)
{
    const FieldDefinition* field = model_->fieldOfColumn(column);
    const RecordPtr record = model_->recordAt(row);
    if (!field || field->type != FieldType::Image || !record)
        return;
    const QPair<qint64, qint64> cell{record->recId, field->id};
    // Each read gets a number above every earlier one; if reads 4 and 5 are for the same cell, 5
    // replaces 4 in the hash and read 4's result is dropped when it arrives.
    const quint64 read = ++reads_;
    latestReads_.insert(cell, read);
    // Only the first read under way sets the busy cursor; overlapping reads share it through the
    // count.
    if (reading_++ == 0)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    Background::run(
        this,
        [path, keep = field->pictureOptions().keepsFullResolution] {
            return PictureFieldEditor::readPictureFile(path, keep);
        },
        [this, cell, read](const PictureFieldEditor::ReadPicture& result) {
            // The count drops before the staleness check, so a dropped result still gives back its
            // share of the busy cursor.
            if (--reading_ == 0)
                QGuiApplication::restoreOverrideCursor();
            if (latestReads_.value(cell) != read)
                return;
            // The entry goes once its read is taken, so the hash holds only cells with a read
            // still pending.
            latestReads_.remove(cell);
            if (result.pair.isNull()) {
                // The record keeps its picture.
                PictureFieldEditor::refuseRead(table_ ? table_->window() : nullptr, result);
                emit imageFileRead(false);
                return;
            }
            // The rows may have been sorted, or the record deleted, meanwhile.
            const int row = model_->rowOfRecord(cell.first);
            const int column = model_->columnOfField(cell.second);
            if (row < 0 || column < 0) {
                emit imageFileRead(false);
                return;
            }
            // A cell being typed in meanwhile stays open: the picture is another field's value.
            QVariantList pictures{result.pair.thumbnail};
            // The thumbnail always comes first, and the full-size picture is added only when the
            // read kept one, so the list has one or two entries.
            if (!result.pair.fullSize.isNull())
                pictures.append(result.pair.fullSize);
            // The signal carries whether the model accepted the write.
            emit imageFileRead(model_->setData(model_->index(row, column), pictures));
        });
}

void RecordTableCellActions::deleteImage(int row, int column)
{
    // Clears the picture cell by writing an empty value, as clearDate does.
    if (model_->fieldOfColumn(column))
        model_->setData(model_->index(row, column), QVariant());
}

void RecordTableCellActions::openImage(int row, int column)
{
    const FieldDefinition* field = model_->fieldOfColumn(column);
    const RecordPtr record = model_->recordAt(row);
    if (!field || !record)
        return;
    const qint64 imageId = record->value(field->id).toLongLong();
    // Ids at or below zero mean the cell has no picture.
    if (imageId <= 0)
        return;
    // The image cache turns the delegate's path for the id into a temporary file URL; an invalid
    // URL opens nothing.
    const QUrl copy = ImageCache::temporaryImageURLFromPath(delegate_->listViewImagePath(imageId));
    if (copy.isValid())
        UrlOpener::open(copy);
}
