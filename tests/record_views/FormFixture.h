#pragma once

#include "StoreFixture.h"

#include "FieldEditorDelegate.h"
#include "FieldsView.h"
#include "RecordFormController.h"

#include <QScrollArea>
#include <QUndoStack>

#include <memory>

namespace formtest {

// What a delegate heard, in order.
class RecordingDelegate : public FieldEditorDelegate {
public:
    struct Entry {
        qint64 fieldId;
        QVariant before;
    };
    QList<Entry> undoEntries;
    int saves = 0;
    QList<double> grownHeights;
    int accessCodeQuestions = 0;
    bool accessCodeAnswer = true;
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

    qint64 mainId = 0, smallId = 0, largeId = 0, numberId = 0, number2Id = 0, dateId = 0,
           timeId = 0, dateTimeId = 0, imageId = 0, chooseId = 0, separatorId = 0, calcId = 0,
           emailId = 0, linkId = 0, checkboxId = 0, passwordId = 0, phoneId = 0;
    qint64 recordId = 0;
    std::unique_ptr<QWidget> window;
    FieldsView* view = nullptr;
    QUndoStack undoStack;
    std::unique_ptr<RecordFormController> controller;
    int accessCodePrompts = 0;
    bool accessCodeAnswer = true;
};

} // namespace formtest
