/*
 * Declares the doubles and the fixture for card-form and record-table tests. RecordingDelegate
 * stands in for a form editor's delegate and only logs calls, with preset answers for password
 * prompts. StoreListOwner stands in for the record table's owner: it writes saves, column widths
 * and hidden flags to the real store and logs everything else. FormTest derives from the store
 * fixture, holds the field ids that SetUp assigns, and owns the window, document and controller
 * that showForm creates.
 */
#pragma once

#include "StoreFixture.h"

#include "DatabaseDocument.h"

#include "FieldEditorDelegate.h"
#include "FieldsView.h"
#include "RecordFormController.h"
#include "RecordListDelegate.h"

#include <QScrollArea>
#include <QUndoStack>

#include <memory>

class RecordTableModel;

namespace formtest {

// What a delegate heard, in order.
class RecordingDelegate : public FieldEditorDelegate {
public:
    // One undo registration: the edited field and its value before the change.
    struct Entry {
        qint64 fieldId;
        QVariant before;
    };
    QList<Entry> undoEntries;
    int saves = 0;
    // Each height a large-text editor reported after growing, in order.
    QList<double> grownHeights;
    int accessCodeQuestions = 0;
    bool accessCodeAnswer = true;
    // The password show state after each toggle, in order.
    QList<bool> shownStates;

    void addToUndoArray(const FieldEditor& editor, const QVariant& before) override;
    void save() override { ++saves; }
    void largeTextFieldDidGrow(const FieldEditor&, double height) override
    {
        grownHeights.append(height);
    }
    bool askPasswordForCopyShow() override
    {
        ++accessCodeQuestions;
        return accessCodeAnswer;
    }
    void passwdShowButtonChanged(const FieldEditor&, bool shown) override
    {
        shownStates.append(shown);
    }
};

// The record table's owner: writes through the store and hands back the new record list, and
// keeps what the table reported.
class StoreListOwner : public RecordListDelegate {
public:
    // model_ refers to the caller's pointer variable rather than copying it, so the model can be
    // created after this owner.
    StoreListOwner(DBManager& db, RecordTableModel*& model) : db_(db), model_(model) {}
    int saves = 0;
    QList<QList<qint64>> savedFields;
    int accessCodeQuestions = 0;
    bool accessCodeAnswer = true;
    // The defaulted == lets a test compare shownPasswords to an expected list with EXPECT_EQ.
    struct Shown {
        qint64 recordId, fieldId;
        bool shown;
        bool operator==(const Shown&) const = default;
    };
    QList<Shown> shownPasswords;
    QList<std::pair<qint64, bool>> sortings, hiddenColumns;
    QList<std::pair<qint64, int>> widths;
    QList<QList<int>> selections, deletions;
    QList<int> menuRows;

    bool listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                            const RecordValues& values) override;
    bool listViewShouldRebuildCalculationFields(qint64 fieldId) override;
    QString listViewCalcExpression(const Formula& formula,
                                   const QHash<QString, QString>& values) override;
    QString listViewImagePath(qint64 imageId) override { return db_.imagePath(imageId); }
    // This is false only while listViewSaveRecord is writing.
    bool canCleanUndoRedo() override { return !saving_; }
    bool askPasswordForCopyShow() override
    {
        ++accessCodeQuestions;
        return accessCodeAnswer;
    }
    void listViewSortingChanged(qint64 fieldId, bool ascending) override
    {
        sortings.append({fieldId, ascending});
    }
    void listViewColumnWidth(qint64 fieldId, int width) override
    {
        widths.append({fieldId, width});
        // A failed store write fails the test. In a void override, ASSERT also returns at once.
        ASSERT_TRUE(db_.structure().setdbFieldListViewColSize(width, fieldId));
    }
    void listViewColumnHidden(qint64 fieldId, bool hidden) override
    {
        hiddenColumns.append({fieldId, hidden});
        ASSERT_TRUE(db_.structure().setdbFieldListViewHidden(hidden, fieldId));
    }
    void listViewRecordShowsPassword(qint64 recordId, qint64 fieldId, bool shown) override
    {
        shownPasswords.append({recordId, fieldId, shown});
    }
    void listViewSelectRows(const RowSelection& rows) override { selections.append(rows.toList()); }
    void listViewDeleteRecords(const RowSelection& rows) override
    {
        deletions.append(rows.toList());
    }
    QMenu* listViewMenuForRow(int row) override
    {
        menuRows.append(row);
        // Returning no menu means a row request is logged without opening anything.
        return nullptr;
    }

private:
    DBManager& db_;
    RecordTableModel*& model_;
    bool saving_ = false;
};

// A bundle with one field of every type that has an editor, one record, and the card form of
// that record in a shown window.
class FormTest : public storetest::StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads the record as stored, through a second store object.
    QVariant storedValue(qint64 fieldId);
    FieldEditor* editor(qint64 fieldId) const;
    void showForm();

    // Each id stays 0 until SetUp adds its field.
    qint64 mainId = 0, smallId = 0, largeId = 0, numberId = 0, number2Id = 0, dateId = 0,
           timeId = 0, dateTimeId = 0, imageId = 0, chooseId = 0, separatorId = 0, calcId = 0,
           emailId = 0, linkId = 0, checkboxId = 0, passwordId = 0, phoneId = 0;
    qint64 recordId = 0;
    std::unique_ptr<QWidget> window;
    FieldsView* view = nullptr;
    // The controller is given this stack's address, and it is declared before controller so it is
    // destroyed after it.
    QUndoStack undoStack;
    // The open database the form shows, read from the bundle `db` built.
    std::unique_ptr<DatabaseDocument> document;
    std::unique_ptr<RecordFormController> controller;
    // Counts the prompts made through showForm's callback, whose answer is accessCodeAnswer.
    int accessCodePrompts = 0;
    bool accessCodeAnswer = true;
};

} // namespace formtest
