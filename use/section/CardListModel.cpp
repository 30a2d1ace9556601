/*
 * Presents the listed records as list rows and answers the roles the card delegate draws: title,
 * thumbnail, a second line built from the sort field, and the record id. Rows normally come from
 * records_. While setRecords signals inserted or removed runs one at a time, recordAt and rowCount
 * read the rows from the old and new lists through interim_. Thumbnails are requested from
 * ThumbnailReads, whose loader scales pictures from the shared image cache; until one arrives the
 * row gets a blank image, and thumbnailArrived redraws the row if it still shows that record and
 * picture.
 */
#include "CardListModel.h"

#include "CustomNumberFormatter.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "ImageCache.h"
#include "RowDragPayload.h"
#include "StoreCore.h"
#include "StructureStore.h"
#include "ThumbnailReads.h"

#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QSet>

namespace {

// Joins the date in the given format and the locale's short time with a space; when withDate is
// false, only the time is given, whatever withTime says.
QString dateText(double seconds, QLocale::FormatType dateFormat, bool withDate, bool withTime)
{
    const QDateTime moment = FieldValueText::dateTimeFromSeconds(seconds);
    const QLocale locale;
    const QString timeFormat = FieldValueText::shortTimeFormat(locale);
    if (withDate && withTime)
        return locale.toString(moment.date(), dateFormat) + QLatin1Char(' ') +
               locale.toString(moment.time(), timeFormat);
    if (withDate)
        return locale.toString(moment.date(), dateFormat);
    return locale.toString(moment.time(), timeFormat);
}

// The stand-in thumbnail of a record without picture: a small index card.
QImage recordIcon()
{
    // Drawn once, on the first call, and shared by every model.
    static const QImage icon = [] {
        const int side = CardListModel::kThumbnailSize;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(120, 130, 150), 1.5));
        painter.setBrush(QColor(245, 247, 250));
        painter.drawRoundedRect(QRectF(3, 7, side - 6, side - 14), 3, 3);
        painter.setPen(QPen(QColor(160, 170, 185), 1.5));
        for (int line = 0; line < 3; ++line)
            painter.drawLine(QPointF(8, 14 + line * 5),
                             QPointF(side - 8 - line * 4, 14 + line * 5));
        return image;
    }();
    return icon;
}

// What a row shows while its thumbnail is read: an empty place, so that nothing moves when it
// comes.
QImage awaitedIcon()
{
    static const QImage icon = [] {
        const int side = CardListModel::kThumbnailSize;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return icon;
}

constexpr int kKeptThumbnails = 400;

} // namespace

CardListModel::CardListModel(const DatabaseDocument& document, QObject* parent)
    : QAbstractListModel(parent), fields_(document.store().structure()), core_(document.store()),
      reads_(new ThumbnailReads(
          [](const QString& path) {
              // Runs on the worker. A picture that cannot be had stays null, which thumbnail()
              // shows as the card icon; any other picture is fitted into the thumbnail square,
              // keeping its proportions.
              const QImage picture = ImageCache::sharedCache().getImage(path);
              return picture.isNull()
                         ? picture
                         : picture.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation);
          },
          [this](const QString& path, const ThumbnailReads::Cell& cell) {
              // The cell is the one given to picture() in thumbnail(), so it names the row and
              // record that asked.
              thumbnailArrived(path, cell.row, cell.recordId);
          },
          kKeptThumbnails, this))
{
    connect(&document, &DatabaseDocument::recordsChanged, this, &CardListModel::recordsChanged);
    connect(&document, &DatabaseDocument::structureChanged, this, [this] {
        // The sort field is kept, and every row is drawn again with the new structure.
        takeStructure(fields_.dbStructure());
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
    });
}

void CardListModel::takeStructure(const FieldStructure& structure)
{
    structure_ = structure;
    // Only the first picture field gives thumbnails; without one, -1 makes every row show the card
    // icon.
    imageFieldId_ = -1;
    for (const FieldDefinition& field : structure_)
        if (field.type == FieldType::Image) {
            imageFieldId_ = field.id;
            break;
        }
}

void CardListModel::setRecords(const RecordList* records, const FieldStructure& structure,
                               qint64 sortFieldId, const RecordRowChanges& rows)
{
    const RecordList after = records ? *records : RecordList();
    // The given runs are used only while structure and sort field stay the same, since the run
    // cases keep the current ones.
    const bool sameLook = structure == structure_ && sortFieldId == sortFieldId_;
    const RecordRowChanges changes = sameLook ? rows : RecordRowChanges();
    const RecordList before = records_;
    // Between the runs the rows are read from the two lists as they stand at that run: no list
    // is copied or shifted run by run.
    qsizetype moved = 0;
    switch (changes.kind) {
    case RecordRowChanges::Kind::Same:
        break;
    case RecordRowChanges::Kind::Inserted:
        for (const auto& [first, last] : changes.runs) {
            beginInsertRows({}, first, last);
            moved += last - first + 1;
            // Runs are ascending positions in the new list, and moved counts the rows put in so
            // far. Example: before A B C, after A X B Y C, runs 1–1 and 3–3. The first run shows A
            // X, then B C from before at 1; the second shows A X B Y, then C from before at 2.
            interim_ = {&after, &before, qsizetype(last) + 1, qsizetype(last) + 1 - moved};
            endInsertRows();
        }
        break;
    case RecordRowChanges::Kind::Removed:
        for (const auto& [first, last] : changes.runs)
            moved += last - first + 1;
        // Runs are ascending positions in the old list and are taken out from the last one, so the
        // earlier positions still hold; moved becomes the count of rows removed ahead of the run.
        for (auto run = changes.runs.crbegin(); run != changes.runs.crend(); ++run) {
            moved -= run->second - run->first + 1;
            beginRemoveRows({}, run->first, run->second);
            // Example: before A B C D E, after A C E, runs 1–1 and 3–3. Removing row 3 shows A B
            // C, then E from after at 2; removing row 1 shows A, then C E from after at 1.
            interim_ = {&before, &after, qsizetype(run->first), qsizetype(run->first) - moved};
            endRemoveRows();
        }
        break;
    case RecordRowChanges::Kind::Other:
        beginResetModel();
        // The only path that takes a new structure and sort field; list, structure and sort field
        // change together inside the reset.
        records_ = after;
        takeStructure(structure);
        sortFieldId_ = sortFieldId;
        endResetModel();
        return;
    }
    // interim_ points at the local lists, so it is cleared before they go out of scope.
    interim_ = {};
    records_ = after;
}

const RecordPtr& CardListModel::recordAt(qsizetype row) const
{
    if (!interim_.head)
        return records_.at(row);
    // Example: with split 2 and tailStart 1, row 3 is tail row 2.
    return row < interim_.split ? interim_.head->at(row)
                                : interim_.tail->at(row - interim_.split + interim_.tailStart);
}

void CardListModel::setShowImages(bool show)
{
    if (show == showImages_)
        return;
    showImages_ = show;
    // The rows draw again; a reset would drop the selection.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

void CardListModel::setSortField(qint64 sortFieldId)
{
    sortFieldId_ = sortFieldId;
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {SecondLineRole});
}

void CardListModel::recordsChanged(const QList<qint64>& recordIds)
{
    const QSet<qint64> changed(recordIds.cbegin(), recordIds.cend());
    // The reads forget these records first; then each row holding one of them is signalled alone.
    reads_->forgetRecords(changed);
    for (qsizetype row = 0; row < records_.size(); ++row)
        if (changed.contains(records_.at(row)->recId)) {
            const QModelIndex at = index(int(row));
            emit dataChanged(at, at);
        }
}

int CardListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (interim_.head)
        return int(interim_.split + interim_.tail->size() - interim_.tailStart);
    return int(records_.size());
}

Qt::ItemFlags CardListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QVariant CardListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RecordDict& record = *recordAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The title is the value of the field with id 1.
        return record.value(qint64(1)).toString();
    case Qt::DecorationRole:
        // With images off there is no decoration, so the delegate's text takes the whole width.
        return showImages_ ? QVariant(thumbnail(record, index.row())) : QVariant();
    case SecondLineRole:
        return secondLine(record, sortFieldId_, structure_);
    case RecordIdRole:
        return record.recId;
    default:
        return {};
    }
}

QImage CardListModel::thumbnail(const RecordDict& record, int row) const
{
    const qint64 imageId = imageFieldId_ >= 0 ? record.value(imageFieldId_).toLongLong() : 0;
    if (imageId <= 0)
        return recordIcon();
    const std::optional<QImage> picture =
        reads_->picture(core_.imagePath(imageId), {record.recId, row, 0});
    if (!picture)
        return awaitedIcon();
    return picture->isNull() ? recordIcon() : *picture;
}

void CardListModel::thumbnailArrived(const QString& path, int row, qint64 recordId)
{
    // A row that moved meanwhile is drawn again anyway, and then finds the thumbnail kept.
    if (row >= rowCount())
        return;
    // The row is redrawn only if it still holds the same record with the same picture path.
    const RecordDict& record = *recordAt(row);
    const qint64 imageId = imageFieldId_ >= 0 ? record.value(imageFieldId_).toLongLong() : 0;
    if (record.recId != recordId || imageId <= 0 || core_.imagePath(imageId) != path)
        return;
    emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

QString CardListModel::secondLine(const RecordDict& record, qint64 sortFieldId,
                                  const FieldStructure& structure)
{
    // -1 shows the creation time and -2 the modification time; a time of 0 gives no second line.
    if (sortFieldId == -1 || sortFieldId == -2) {
        const double seconds = sortFieldId == -1 ? record.created : record.modified;
        if (seconds == 0)
            return {};
        return QLocale().toString(FieldValueText::dateTimeFromSeconds(seconds),
                                  QStringLiteral("d MMMM yyyy HH:mm"));
    }
    const auto field =
        std::find_if(structure.begin(), structure.end(),
                     [sortFieldId](const FieldDefinition& f) { return f.id == sortFieldId; });
    if (field == structure.end())
        return {};
    const QVariant value = record.value(sortFieldId);
    switch (field->type) {
    case FieldType::SmallText:
    case FieldType::LargeText:
    case FieldType::Email:
    case FieldType::Link:
    case FieldType::Phone:
        return value.toString();
    case FieldType::Number:
    case FieldType::Calculation: {
        const QString text = value.toString();
        if (text.isEmpty())
            return {};
        bool ok = false;
        const double number = text.toDouble(&ok);
        // A value that does not parse as a number is shown as it stands. Example: "12.50" is
        // formatted, while "n/a" stays "n/a".
        return ok ? CustomNumberFormatter::forThisThread().stringFromNumber(number) : text;
    }
    case FieldType::Date:
    case FieldType::Time: {
        const auto seconds = FieldValueText::secondsFromText(value.toString());
        if (!seconds)
            return {};
        return dateText(*seconds, QLocale::ShortFormat, field->type == FieldType::Date,
                        field->type == FieldType::Time);
    }
    case FieldType::DateTime: {
        // A date and time value is a list whose first item holds the text.
        const auto seconds = FieldValueText::secondsFromText(value.toList().value(0).toString());
        return seconds ? dateText(*seconds, QLocale::ShortFormat, true, true) : QString();
    }
    case FieldType::Choose: {
        const QStringList items = field->chooseItems();
        const qint64 chosen = FieldValueText::choiceIndex(value);
        // An index outside the items, such as -1, gives no second line.
        return chosen >= 0 && chosen < items.size() ? items.at(chosen) : QString();
    }
    case FieldType::Checkbox:
        // Only the text "1" counts as checked.
        return value.toString() == QLatin1String("1") ? QStringLiteral("√") : QString();
    case FieldType::Password:
        // The same mask is shown for every password, empty or not.
        return QStringLiteral("•••••");
    default:
        return {};
    }
}

QStringList CardListModel::mimeTypes() const
{
    return {RowDragPayload::kMimeType};
}

QMimeData* CardListModel::mimeData(const QModelIndexList& indexes) const
{
    // An empty list of indexes gives no drag data; invalid indexes are skipped.
    if (indexes.isEmpty())
        return nullptr;
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid())
            rows.append(index.row());
    auto* data = new QMimeData;
    RowDragPayload::write(*data, rows);
    return data;
}

#include "moc_CardListModel.cpp"
