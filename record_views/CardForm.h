#pragma once

#include "FieldDefinition.h"
#include "FieldValue.h"
#include "FormLook.h"
#include "RecordDict.h"

#include <QList>
#include <QObject>
#include <QPointer>

class CalculationStore;
class FieldEditor;
class FieldEditorDelegate;
class FieldsView;
class StoreCore;

// Builds the card form of a structure and shows records in it: one editor per field from the
// factory, rows paired by ADJ, the created/modified row last, the label column's width, and
// the record values handed to each editor in its own form. What the delegate writes back is
// collected here too. The editors' owner (the Use section) keeps the delegate role.
class CardForm : public QObject {
    Q_OBJECT
public:
    explicit CardForm(FieldsView* view, QObject* parent = nullptr);
    ~CardForm() override;

    // Creates the editors of `structure` with `delegate` and the database's look.
    void loadStructure(const FieldStructure& structure, FieldEditorDelegate* delegate,
                       const FormLook& look);
    // Shows a record; nullptr empties every editor. Pictures come from the store's own bundle:
    // one not read yet is read on a worker and shown when it arrives (pictureShown), unless
    // another record was shown meanwhile.
    void showRecord(const RecordDict* record, const StoreCore& store);
    // Printing renders the form at once: every picture is then read before showRecord returns
    // (on workers, side by side; the caller waits for them).
    void setWaitsForPictures(bool wait) { waitsForPictures_ = wait; }
    // Whether a picture of the shown record is still being read.
    bool readingPictures() const { return pendingPictures_ > 0; }
    // The thumbnail files the form shows for a record.
    QStringList picturePaths(const RecordDict* record, const StoreCore& store) const;
    // The same for a structure whose form is not built yet.
    static QStringList picturePaths(const FieldStructure& structure, const RecordDict* record,
                                    const StoreCore& store);

    FieldsView* view() const;
    // In row order, the created/modified row last.
    QList<FieldEditor*> editors() const;
    QList<QList<FieldEditor*>> rows() const { return rows_; }
    FieldEditor* editorForField(qint64 fieldId) const;
    const FieldDefinition* fieldForEditor(const FieldEditor* editor) const;

    // The pairing pass: two editors of a row agree on being multi-line.
    void layoutFields();
    // The label column for the view's current width; lays the form out again.
    void rebuildLabelLength();
    double longestLabelWidth() const { return longestLabel_; }

    // New results for the calculation editors that use an edited number field.
    void recomputeCalculations(const CalculationStore& store);

    struct EditedValues {
        QList<qint64> fieldIds;
        RecordValues values;
        bool isEmpty() const { return fieldIds.isEmpty(); }
    };
    // The values of every edited editor, in row order; each such editor then ends its edit.
    // The form is laid out again when an editor's height changed.
    EditedValues takeEditedValues();

signals:
    // A picture read on a worker is now shown in its field.
    void pictureShown(qint64 fieldId);

private:
    void clearEditors();

    QPointer<FieldsView> view_;
    FieldStructure structure_;
    QList<QList<FieldEditor*>> rows_;
    QHash<qint64, FieldEditor*> byField_;
    double longestLabel_ = 0;
    bool anyPair_ = false;
    bool waitsForPictures_ = false;
    qint64 shownRecordId_ = -1;
    quint64 showRound_ = 0; // the latest showRecord wins
    int pendingPictures_ = 0;
};
