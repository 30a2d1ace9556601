#pragma once

#include "FieldDefinition.h"
#include "RecordDict.h"
#include "RecordRowChanges.h"

#include <QAbstractListModel>
#include <QImage>

class DatabaseDocument;
class StoreCore;
class StructureStore;
class ThumbnailReads;

// The card list: one row per listed record, titled with its main field, with the picture of
// the first picture field as thumbnail and a second line that shows the sort field's value.
// A thumbnail is read on a worker; its row shows an empty place until it is there.
class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int SecondLineRole = Qt::UserRole + 1;
    static constexpr int RecordIdRole = Qt::UserRole + 2;
    static constexpr int kThumbnailSize = 36;

    // Follows the document: changed records are drawn again, a new structure is taken over.
    explicit CardListModel(const DatabaseDocument& document, QObject* parent = nullptr);

    // A new list with its structure and sort field. The rows its owner says were only put in
    // or taken out are shown as such, and the selection stays on its records; anything else is
    // shown anew.
    void setRecords(const RecordList* records, const FieldStructure& structure, qint64 sortFieldId,
                    const RecordRowChanges& rows = {});
    void setShowImages(bool show);
    // The second lines show another field.
    void setSortField(qint64 sortFieldId);
    // Rows of these records were changed in place.
    void recordsChanged(const QList<qint64>& recordIds);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The second line of a record for a sort field; empty when there is none.
    static QString secondLine(const RecordDict& record, qint64 sortFieldId,
                              const FieldStructure& structure);
    // The thumbnails' reads (for tests).
    const ThumbnailReads& thumbnailReads() const { return *reads_; }

private:
    QImage thumbnail(const RecordDict& record, int row) const;
    void thumbnailArrived(const QString& path, int row, qint64 recordId);
    const RecordPtr& recordAt(qsizetype row) const;
    void takeStructure(const FieldStructure& structure);

    const StructureStore& fields_;
    const StoreCore& core_;
    RecordList records_;
    // While rows are put in or taken out run by run: rows above `split` are those of `head`,
    // the others those of `tail` from `tailStart` on.
    struct Interim {
        const RecordList* head = nullptr;
        const RecordList* tail = nullptr;
        qsizetype split = 0;
        qsizetype tailStart = 0;
    } interim_;
    FieldStructure structure_;
    qint64 sortFieldId_ = -1;
    qint64 imageFieldId_ = -1;
    bool showImages_ = true;
    ThumbnailReads* reads_;
};
