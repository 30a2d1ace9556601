#pragma once

#include "CardForm.h"
#include "FieldEditorDelegate.h"
#include "RecordEditCommand.h"

#include "LongRun.h"

#include <QObject>

#include <functional>

class DBManager;
class DatabaseDocument;
class FieldsView;
class QUndoStack;

// Shows one record of an open database in a card form and writes the form's edits back through
// the document: the editors' delegate, with one undo step per save on the given stack. Unless the
// owner names another target, a step writes into the record while it is the one shown. It is the
// card-form side that the Use section builds on (and what the developer program and the tests
// drive); record lists, groups and search are the Use section's.
class RecordFormController : public QObject, public FieldEditorDelegate, public RecordEditTarget {
    Q_OBJECT
public:
    // `askAccessCode` runs the program's access-code prompt with an informative text and
    // answers whether the right code was entered.
    RecordFormController(DatabaseDocument& document, FieldsView* view, QUndoStack* undoStack,
                         std::function<bool(const QString&)> askAccessCode,
                         QObject* parent = nullptr);
    ~RecordFormController() override;

    // Builds the form of the store's structure and look. The pictures of `firstRecordId`, the
    // record to be shown next, are read in the background meanwhile.
    void load(qint64 firstRecordId = -1);
    // The store's look and background again, on the editors already built.
    void applyLook();
    // Shows a record, then reads the pictures of the records before and after it in the
    // background so that moving there finds them ready.
    // `row`, when the caller knows it, is where the record stands in the record order: the
    // record and its neighbours are then taken from there, not looked for among all records.
    void showRecord(qint64 recordId, qsizetype row = -1);
    // The records moved through, in their order; empty for the store's own order.
    void setRecordOrder(const RecordList& records) { order_ = records; }
    bool prefetching() const { return prefetch_.isRunning(); }
    qint64 shownRecordId() const { return recordId_; }
    CardForm& form() { return form_; }

    // FieldEditorDelegate
    void addToUndoArray(const FieldEditor& editor, const QVariant& valueBefore) override;
    void save() override;
    void largeTextFieldDidGrow(const FieldEditor& editor, double overallHeight) override;
    bool askPasswordForCopyShow() override;
    void passwdShowButtonChanged(const FieldEditor& editor, bool shown) override;

    // Whom the form's undo steps write through.
    void setEditTarget(RecordEditTarget* target) { editTarget_ = target; }
    RecordEditTarget* editTarget() const { return editTarget_; }
    bool writeRecordStep(qint64 recordId,
                         const QList<QPair<qint64, QVariant>>& fieldValues) override;

    int saveCount() const { return saveCount_; }
    // While the form writes its record (a save, a password shown or hidden): whoever follows the
    // document waits for `writeEnded` rather than show the record anew under the editors.
    bool isWriting() const { return writing_; }

signals:
    // The form's write is over, a failed one too: its rows may have been saved all the same.
    void writeEnded(qint64 recordId);
    void prefetchFinished();
    // Pictures start being read in the background, in this order.
    void readingAhead(const QStringList& paths);

private:
    void applyBackground();
    void prefetchNeighbours(qsizetype row);
    // Decodes pictures into the shared cache on a worker, one after another.
    void readAhead(const QStringList& paths);

    DatabaseDocument& document_;
    const DBManager& store_;
    CardForm form_;
    QUndoStack* undoStack_;
    std::function<bool(const QString&)> askAccessCode_;
    FormEditRecorder recorder_;
    RecordEditTarget* editTarget_ = this;
    qint64 recordId_ = -1;
    RecordList order_;
    Background::Run prefetch_;
    int prefetchRun_ = 0; // the latest read-ahead's number: only its end is told
    bool applying_ = false;
    bool writing_ = false;
    int saveCount_ = 0;
};
