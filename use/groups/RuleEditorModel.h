#pragma once

#include "CriterionTree.h"
#include "SmartRule.h"

#include <QList>
#include <QVariant>

// One row of the rule editor. Each row keeps its own value for every value item of the tree,
// so two rows never share a value and a row switching between operators of one item keeps it.
struct RuleRow {
    int field = 0;  // index into criterionArray
    int op = 0;     // index among the field's operators
    int choice = 0; // index among the operator's choices, for a choose field
    // One per template item. Text: QString; two texts: QVariantList of two QString; date:
    // QDateTime; two dates: QVariantList of two QDateTime.
    QVariantList values;
};

// The rows of the smart-group rule editor, without widgets: rules to rows and back, rows added
// and removed, the rules made ready for the store.
class RuleEditorModel {
public:
    void setTree(const CriterionTree& tree);
    const CriterionTree& tree() const { return tree_; }

    // Rows from rules. A rule naming no field or operator of the tree gives no row.
    void setRules(const QList<SmartRule>& rules);
    // Rules from rows: field ID, operator index and the value when the row has one; no type.
    QList<SmartRule> rules() const;

    int rowCount() const { return int(rows_.size()); }
    const RuleRow& row(int index) const { return rows_.at(index); }

    // A fresh row (first field, first operator, empty values) at `index`, clamped to the rows.
    void insertRow(int index);
    // One row per index, whatever order or repeats they come in.
    void removeRows(QList<int> indexes);

    // Choosing a field starts at its first operator and first choice.
    void setField(int row, int fieldIndex);
    void setOperator(int row, int operatorIndex);
    void setChoice(int row, int choiceIndex);
    // The value of the item the row shows now; nothing for a row without one.
    void setValue(int row, const QVariant& value);
    QVariant value(int row) const;

    const Criterion* fieldNode(int row) const;
    const Criterion* operatorNode(int row) const;
    // The template index of the value item the row shows, or -1 (choices, checkbox).
    int valueItem(int row) const;

    // The rules as the store takes them: each gets the current type of its field; rules of
    // fields that no longer exist are dropped.
    static QList<SmartRule> completedRules(const QList<SmartRule>& rules,
                                           const FieldStructure& structure);

private:
    RuleRow freshRow() const;

    CriterionTree tree_;
    QList<RuleRow> rows_;
};
