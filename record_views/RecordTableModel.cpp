/*
 * Serves the record table from a shared record list and from columns built out of the field
 * structure. data decodes one cell per call by role. setData hands edits to the change queue and
 * pushes each effective change as an undo step aimed at editTarget_, which is this model unless
 * set otherwise; writeRecordStep then saves through the delegate. Picture cells ask
 * ThumbnailReads, whose results come back to pictureArrived. setRecords chooses between row
 * inserts or removals, a full redraw and a reset, so that the selection and open editors survive
 * wherever the row count allows.
 */
#include "RecordTableModel.h"

#include "CellGeometry.h"
#include "Clock.h"
#include "DatabaseDocument.h"
#include "FieldDisplayText.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "ImageCache.h"
#include "RecordListDelegate.h"
#include "RowDragPayload.h"
#include "ThumbnailReads.h"
#include "UndoHistory.h"
#include "ValueConversions.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QSet>
#include <QUndoStack>

#include <cmath>

namespace {

// Pictures kept for the cells: as many as a few screens of rows show.
constexpr int kKeptCellPictures = 200;

// A cell's picture, kept no larger than drawn on a screen of twice the density: cells are
// drawn often, and a stored picture may be large.
QImage cellPicture(const QImage& picture)
{
    // The cap is twice the row height tall and four times that wide; with a row height of 20 it is
    // 160 by 40, and a 1600 by 800 picture scales to 80 by 40, keeping its 2:1 shape.
    const int high = 2 * CellGeometry::kRowHeight;
    // Pictures within the cap are returned unchanged, so small ones are never enlarged.
    if (picture.height() <= high && picture.width() <= 4 * high)
        return picture;
    return picture.scaled(QSize(4 * high, high), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// ThumbnailReads gets a reader that loads from the shared cache and shrinks to cell size, a
// callback to pictureArrived carrying the cell that asked, and a limit of 200 kept pictures.
RecordTableModel::RecordTableModel(RecordListDelegate* delegate, QObject* parent)
    : QAbstractTableModel(parent), delegate_(delegate), queue_(delegate),
      reads_(new ThumbnailReads(
          [](const QString& path) { return cellPicture(ImageCache::sharedCache().getImage(path)); },
          [this](const QString& path, const ThumbnailReads::Cell& cell) {
              pictureArrived(path, cell.row, cell.column, cell.recordId);
          },
          kKeptCellPictures, this))
{
    // Until a structure is set, the columns come from an empty structure and the plain application
    // font.
    columns_ = RecordListColumns::columns({}, false, QApplication::font());
}

void RecordTableModel::setStructure(const FieldStructure& structure, bool showsCreatedModified)
{
    // Every column depends on the structure, so the model resets, and the queue and the kept
    // pictures follow the new structure inside the reset.
    beginResetModel();
    structure_ = structure;
    showsCreatedModified_ = showsCreatedModified;
    rebuildColumns();
    queue_.setStructure(structure_);
    // Kept pictures are dropped because a row and column may now show another field.
    reads_->forgetAll();
    endResetModel();
    // Steps of another structure would write into fields that changed.
    UndoHistory::clear(undoStack_);
}

void RecordTableModel::rebuildColumns()
{
    QFont header = QApplication::font();
    header.setBold(true);
    // Columns are built with a bold 12-point variant of the application font, unlike the plain
    // font used before any structure is set.
    header.setPointSize(12);
    columns_ = RecordListColumns::columns(structure_, showsCreatedModified_, header);
}

void RecordTableModel::setShowsCreatedModified(bool on)
{
    // Returns early when nothing changes, which avoids a reset that would drop the view's
    // selection.
    if (on == showsCreatedModified_)
        return;
    beginResetModel();
    showsCreatedModified_ = on;
    rebuildColumns();
    endResetModel();
}

void RecordTableModel::setColumnHidden(qint64 fieldId, bool hidden)
{
    // Only the first field with the id is changed; an unknown id changes nothing and causes no
    // reset.
    for (FieldDefinition& f : structure_) {
        if (f.id != fieldId)
            continue;
        beginResetModel();
        // The hidden state is folded into listViewColumn, the same value that setColumnWidth
        // writes the width into.
        f.listViewColumn = FieldDefinition::listViewColumnFor(f.listViewColumn, hidden);
        rebuildColumns();
        endResetModel();
        return;
    }
}

// No reset and no signal are emitted: the view already shows the width, and this only keeps it for
// the next rebuild.
void RecordTableModel::setColumnWidth(qint64 fieldId, int width)
{
    for (FieldDefinition& f : structure_)
        if (f.id == fieldId)
            f.listViewColumn = width;
    for (RecordListColumn& column : columns_)
        if (column.fieldId == fieldId)
            column.width = width;
}

void RecordTableModel::setRecords(const RecordList& records, const RecordRowChanges& rows)
{
    // When the list is non-empty and keeps its row count, the owner's row changes are set aside
    // for a default-built RecordRowChanges.
    const RecordRowChanges changes =
        !records_.isEmpty() && records.size() == records_.size() ? RecordRowChanges() : rows;
    switch (changes.kind) {
    case RecordRowChanges::Kind::Same:
        break;
    case RecordRowChanges::Kind::Inserted:
    case RecordRowChanges::Kind::Removed:
        // apply hands runs of rows, as first and last index, to the insert function or the remove
        // function.
        changes.apply(
            [this, &records](int first, int last) {
                beginInsertRows({}, first, last);
                // A first load into an empty model takes the whole list at once; for 100 records
                // the run is 0 to 99.
                if (records_.isEmpty() && first == 0 && last == records.size() - 1) {
                    records_ = records; // every row, as after a load: shared, not copied
                } else {
                    // The run's room made at once: the rows below move once, not once a row.
                    records_.insert(first, last - first + 1, RecordPtr());
                    for (int row = first; row <= last; ++row)
                        records_[row] = records.at(row);
                }
                endInsertRows();
            },
            [this](int first, int last) {
                beginRemoveRows({}, first, last);
                // remove takes a count, so a run from 3 to 5 removes 3 rows.
                records_.remove(first, last - first + 1);
                endRemoveRows();
            });
        break;
    case RecordRowChanges::Kind::Other:
        if (!records_.isEmpty() && records.size() == records_.size()) {
            // As many rows as before (an edit saved, a new order): the rows are redrawn, and
            // the selection and an open cell editor stay.
            records_ = records;
            // One dataChanged covers the whole table instead of one per row.
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        } else {
            beginResetModel();
            records_ = records;
            queue_.setRecords(records);
            endResetModel();
        }
        break;
    }
    // Whatever the case, the model ends up holding exactly the new list, and the queue sees the
    // same list.
    records_ = records;
    queue_.setRecords(records);
    // With endsHistory_ set, which is the default, steps naming records no longer listed end the
    // undo history here; leaveHistoryToOwner turns this off.
    if (endsHistory_)
        RecordEditCommand::endHistoryUnlessListed(undoStack_, records_);
}

void RecordTableModel::followDocument(const DatabaseDocument& document)
{
    connect(&document, &DatabaseDocument::recordsChanged, this, &RecordTableModel::redrawRecords);
    // The structure is read again from the document's store, keeping the current Created and
    // Modified choice; the document is captured by reference, so it must outlive the connection.
    connect(&document, &DatabaseDocument::structureChanged, this, [this, &document] {
        setStructure(document.store().structure().dbStructure(), showsCreatedModified_);
    });
}

void RecordTableModel::redrawRecords(const QList<qint64>& recordIds)
{
    if (records_.isEmpty() || columns_.isEmpty())
        return;
    // A set makes each row's check fast, and kept pictures of the changed records are dropped so
    // their cells read them again.
    const QSet<qint64> changed(recordIds.cbegin(), recordIds.cend());
    reads_->forgetRecords(changed);
    const int lastColumn = columnCount() - 1;
    for (qsizetype row = 0; row < records_.size(); ++row) {
        // Each changed row gets its own dataChanged across all columns; unchanged rows are not
        // touched.
        if (changed.contains(records_.at(row)->recId))
            emit dataChanged(index(int(row), 0), index(int(row), lastColumn));
    }
}

RecordPtr RecordTableModel::recordAt(int row) const
{
    // Gives an empty pointer for any row outside 0 to rowCount minus 1.
    return row >= 0 && row < records_.size() ? records_.at(row) : RecordPtr();
}

int RecordTableModel::rowOfRecord(qint64 recordId) const
{
    // Linear search that returns the first listed row holding the record.
    for (qsizetype row = 0; row < records_.size(); ++row)
        if (records_.at(row)->recId == recordId)
            return int(row);
    return -1;
}

int RecordTableModel::columnOfField(qint64 fieldId) const
{
    for (qsizetype column = 0; column < columns_.size(); ++column)
        if (columns_.at(column).fieldId == fieldId)
            return int(column);
    return -1;
}

QString RecordTableModel::picturePath(const RecordDict& record,
                                      const RecordListColumn& column) const
{
    // Only Image columns with an id above zero have a path; the delegate maps the id to it.
    if (column.fieldType != FieldType::Image)
        return {};
    const qint64 imageId = record.value(column.fieldId).toLongLong();
    return imageId > 0 ? delegate_->listViewImagePath(imageId) : QString();
}

void RecordTableModel::pictureArrived(const QString& path, int row, int column, qint64 recordId)
{
    // Rows that moved meanwhile are drawn again anyway, and then find the picture kept.
    if (row >= records_.size() || column >= columns_.size() ||
        records_.at(row)->recId != recordId ||
        picturePath(*records_.at(row), columns_.at(column)) != path)
        return;
    const QModelIndex cell = index(row, column);
    // Only the decoration role is named, so the view redraws the picture without asking for the
    // text again.
    emit dataChanged(cell, cell, {Qt::DecorationRole});
}

bool RecordTableModel::rowShowsPicture(int row) const
{
    const RecordPtr record = recordAt(row);
    if (!record)
        return false;
    // True as soon as any Image column holds an id above zero.
    for (const RecordListColumn& column : columns_)
        if (column.fieldType == FieldType::Image && record->value(column.fieldId).toLongLong() > 0)
            return true;
    return false;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(records_.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

const FieldDefinition* RecordTableModel::fieldOfColumn(int column) const
{
    // Columns out of range, and columns whose id names no field, give nullptr.
    return column >= 0 && column < columns_.size() ? field(columns_.at(column).fieldId) : nullptr;
}

const FieldDefinition* RecordTableModel::field(qint64 fieldId) const
{
    // Returns a pointer into structure_, which stays valid only until the structure is replaced or
    // changed.
    for (const FieldDefinition& f : structure_)
        if (f.id == fieldId)
            return &f;
    return nullptr;
}

QString RecordTableModel::displayText(const RecordDict& record,
                                      const RecordListColumn& column) const
{
    const QLocale locale;
    // Created shows its date in the locale's short format; Modified does the same but stays empty
    // when its stored seconds are 0.
    if (column.fieldId == RecordListColumn::kCreated)
        return locale.toString(FieldValueText::dateTimeFromSeconds(record.created).date(),
                               FieldValueText::shortDateFormat(locale));
    if (column.fieldId == RecordListColumn::kModified)
        return record.modified == 0
                   ? QString()
                   : locale.toString(FieldValueText::dateTimeFromSeconds(record.modified).date(),
                                     FieldValueText::shortDateFormat(locale));
    const FieldDefinition* f = field(column.fieldId);
    if (!column.isField() || !f)
        return {};
    DisplayTextOptions options;
    // Only date and time fields get the current time, floored to whole seconds, as the reference
    // their display text is made against.
    if (f->type == FieldType::DateTime)
        options.now = std::floor(Clock::now());
    return ::displayText(*f, record.value(column.fieldId), TextPurpose::Cell, options);
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= records_.size() || index.column() >= columns_.size())
        return {};
    const RecordDict& record = *records_.at(index.row());
    const RecordListColumn& column = columns_.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(record, column);
    case Qt::EditRole:
    case StoredValueRole:
        // Editors and StoredValueRole both get the raw stored value; columns with no field give
        // none.
        return column.isField() ? record.value(column.fieldId) : QVariant();
    case FieldTypeRole:
        return fieldTypeCode(column.fieldType);
    case FieldIdRole:
        return column.fieldId;
    case PasswordShownRole:
        return FieldValueText::passwordShown(record.value(column.fieldId));
    case ShowsNowRole:
        return column.showsNowButton;
    case ChooseItemsRole: {
        const FieldDefinition* f = column.isField() ? field(column.fieldId) : nullptr;
        return f ? f->chooseItems() : QStringList();
    }
    case Qt::CheckStateRole:
        // The checkbox's stored text is turned into a boolean by ValueConversions; every other
        // column has no check state.
        if (column.fieldType == FieldType::Checkbox)
            return ValueConversions::boolNumberFromString(record.value(column.fieldId).toString())
                       ? Qt::Checked
                       : Qt::Unchecked;
        return {};
    case Qt::DecorationRole: {
        const QString path = picturePath(record, column);
        if (path.isEmpty())
            return {};
        // ThumbnailReads gives the kept picture, or nothing while the read is on its way; an empty
        // image is drawn until pictureArrived asks for a redraw.
        return reads_->picture(path, {record.recId, index.row(), index.column()})
            .value_or(QImage());
    }
    case PrintedPictureRole: {
        const QString path = picturePath(record, column);
        // Read at once from the shared cache at full size, bypassing the thumbnail reads.
        return path.isEmpty() ? QImage() : ImageCache::sharedCache().getImage(path);
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Columns without a field, such as Created and Modified, are drawn in the placeholder
        // colour.
        if (!column.isField())
            return QApplication::palette().color(QPalette::PlaceholderText);
        return {};
    default:
        return {};
    }
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= records_.size() || index.column() >= columns_.size())
        return false;
    const RecordListColumn& column = columns_.at(index.column());
    if (!column.isField() || !column.editable)
        return false;
    QVariant handed = value;
    // EditRole is taken for any editable field column, and CheckStateRole only for checkbox
    // columns, where Qt::Checked becomes true and anything else false.
    if (role == Qt::CheckStateRole) {
        if (column.fieldType != FieldType::Checkbox)
            return false;
        handed = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    const RecordPtr record = records_.at(index.row());
    // The owner hands back a new record list after saving, which resets the model.
    QList<RecordFieldChange> changes = queue_.setValue(index.row(), column.fieldId, handed);
    // An empty change list means the queue found nothing to change, so no step is pushed and false
    // is returned.
    if (changes.isEmpty())
        return false;
    // A new picture may be written under the old one's name.
    if (column.fieldType == FieldType::Image)
        reads_->forgetRecords({record->recId});
    // Without an undo stack the edit still goes through the queue but leaves no step.
    if (undoStack_)
        RecordEditCommand::push(undoStack_, new RecordEditCommand(editTarget_, record->recId,
                                                                  std::move(changes), tr("Edit")));
    return true;
}

bool RecordTableModel::writeRecordStep(qint64 recordId,
                                       const QList<QPair<qint64, QVariant>>& fieldValues)
{
    // Refuses records that are not listed, and skips field ids unknown to the structure; a step
    // with no known field writes nothing and returns false, otherwise the delegate's save result
    // is returned.
    const bool listed = std::any_of(records_.begin(), records_.end(),
                                    [recordId](const auto& r) { return r->recId == recordId; });
    if (!listed)
        return false;
    // Kept pictures of the record are dropped first, since the step may put a new picture under
    // the same path.
    reads_->forgetRecords({recordId});
    QList<qint64> ids;
    RecordValues values;
    for (const auto& [fieldId, value] : fieldValues) {
        if (const FieldDefinition* f = field(fieldId)) {
            ids.append(fieldId);
            values.append(FieldValue(*f, value));
        }
    }
    return !ids.isEmpty() && delegate_->listViewSaveRecord(recordId, ids, values);
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell can be selected and dragged; editable field columns add a check box for
    // checkbox fields and an editor for the others.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    const RecordListColumn& column = columns_.at(index.column());
    if (column.isField() && column.editable) {
        if (column.fieldType == FieldType::Checkbox)
            flags |= Qt::ItemIsUserCheckable;
        else
            flags |= Qt::ItemIsEditable;
    }
    return flags;
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // The whole label also where the user made its column narrower than it.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return columns_.at(section).title;
    // FieldIdRole on a header lets the view map a section back to its field.
    if (role == FieldIdRole)
        return columns_.at(section).fieldId;
    return {};
}

QStringList RecordTableModel::mimeTypes() const
{
    return {RowDragPayload::kMimeType};
}

QMimeData* RecordTableModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid())
            rows.append(index.row());
    // With no valid index there is no drag data.
    if (rows.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // Only row numbers go into the payload; several cells of one row add that row once per cell,
    // passed on as given.
    RowDragPayload::write(*data, rows);
    return data;
}

#include "moc_RecordTableModel.cpp"
