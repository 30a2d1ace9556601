#pragma once

#include "CalculationToken.h"
#include "FieldRows.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class DatabaseDocument;
struct DeletedFieldValues;
class CalculationStore;
class QUndoStack;
class SectionHost;
class StructureStore;

// How the records of a choose field follow a change of its items.
enum class ChooseRemap { ByIndex, ByText };

// The Define Fields logic: every change goes to the store at once and, when it succeeded, onto
// the document's Structure undo stack; a change the store refuses leaves rows and store as
// they were and is reported in an alert.
class StructureController : public QObject {
    Q_OBJECT
public:
    StructureController(DatabaseDocument& document, SectionHost* host, QObject* parent = nullptr);
    ~StructureController() override;

    // Builds the editors from the store's structure; drops undo entries of an earlier load.
    void load();

    const StructureRows& rows() const { return rows_; }
    const StructureField* field(int key) const;
    int keyForFieldId(qint64 fieldId) const; // 0 when no editor shows that field
    // The ID of the field with exactly this label, or -1.
    qint64 fieldExist(const QString& label) const;
    // {ID, NM} of every number field, in structure order: what calculation editors offer.
    QList<QPair<qint64, QString>> numberFields() const;

    // The user's changes. Each answers whether it was stored.
    bool addField(int paletteIndex, int row, RowLocation location);
    bool moveField(int key, int row, RowLocation location);
    // Asks first unless the field is a separator or `confirm` is false.
    bool deleteField(int key, bool confirm = true);
    bool setLabel(int key, const QString& label);
    bool setOptions(int key, const QVariant& options);
    bool setLabelAndOptions(int key, const QString& label, const QVariant& options,
                            ChooseRemap remap = ChooseRemap::ByIndex);
    // Switching off a password field's protection asks for the access code first.
    bool setAskPassword(int key, bool ask);

    // A choose field's items; rows outside the list change nothing. A removal asks "Caution"
    // unless the item was added since the user came to Define Fields, and a list of exactly
    // two items keeps them.
    bool addChooseItem(int key);
    bool removeChooseItem(int key, int row);
    bool renameChooseItem(int key, int row, const QString& text);
    bool moveChooseItem(int key, int from, int dropRow);

    // A calculation field's formula; rows outside the formula change nothing.
    bool appendToken(int key, const CalculationToken& token);
    bool replaceToken(int key, int row, const CalculationToken& token);
    bool removeToken(int key, int row);
    bool moveToken(int key, int from, int dropRow);
    // The formula in words, or "Not yet defined.".
    QString formulaText(int key) const;

    // The user leaves Define Fields: the section's undo history ends there.
    void leaveSection();

    QUndoStack* undoStack() const;

    // Used by the undo commands. The first three tell the user when the store refuses them.
    // `values`: what the records held in the field when it was deleted, written back.
    bool insertField(int key, const StructureRows& target,
                     const DeletedFieldValues* values = nullptr);
    // `keep`: where the records' values of the field are kept for an undo.
    bool removeField(int key, DeletedFieldValues* keep = nullptr);
    bool arrange(int key, const StructureRows& target);
    bool storeValues(int key, const QString& label, const QVariant& options, ChooseRemap remap);

signals:
    // Rows were added, removed or rearranged.
    void rowsChanged();
    // A field's label or options changed (also when a refused change was put back).
    void fieldChanged(int key);

private:
    StructureField* mutableField(int key);
    QString uniqueLabel(const QString& wanted, qint64 ownId) const;
    void refreshCalculation(bool formulas);
    bool finishChange(bool rebuildCalculations);
    void putBackStoredValues(int key);
    const StructureStore& structure() const;
    const CalculationStore& calculations() const;
    QStringList chooseItems(int key) const;
    Formula formula(int key) const;
    bool storeItems(int key, const QStringList& items, ChooseRemap remap);
    bool storeFormula(int key, const Formula& formula);

    DatabaseDocument& document_;
    SectionHost* host_;
    StructureRows rows_;
    QHash<int, StructureField> fields_;
    // Per choose editor, the items added since the user came to Define Fields.
    QHash<int, QStringList> justAdded_;
    int nextKey_ = 1;
};
