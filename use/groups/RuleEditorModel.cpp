/*
 * Keeps the smart-group rule editor's rows as indexes into a criterion tree: a field in
 * criterionArray, an operator among that field's children, and either a value per template item or
 * a choice among the operator's children. setTree must come first, since setRules, freshRow and
 * every lookup read the tree, and it drops all rows. Rules enter through setRules and leave
 * through rules(); completedRules then gives each rule its field's current type. Every node lookup
 * checks its indexes, so a setter given a bad row or index does nothing.
 */
#include "RuleEditorModel.h"

#include "Clock.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Text, and any kind not listed, starts as an empty string. Date items start at the clock's
// current time.
QVariant emptyValue(const CriterionValueItem& item, const QDateTime& now)
{
    switch (item.kind) {
    case CriterionKind::TwoTexts:
        return QVariantList{QString(), QString()};
    case CriterionKind::Date:
        return now;
    case CriterionKind::TwoDates:
        return QVariantList{now, now};
    default:
        return QString();
    }
}

// A rule's value in the form a row keeps for that kind of item.
QVariant rowValue(CriterionKind kind, const QVariant& ruleValue, const QVariant& fallback)
{
    // Two-text values read a missing element as an empty string. A date that does not convert
    // leaves the fallback, which is the row's present value.
    switch (kind) {
    case CriterionKind::Text:
        return ruleValue.toString();
    case CriterionKind::TwoTexts: {
        const QVariantList pair = ruleValue.toList();
        return QVariantList{pair.value(0).toString(), pair.value(1).toString()};
    }
    case CriterionKind::Date: {
        const QDateTime date = ruleValue.toDateTime();
        return date.isValid() ? QVariant(date) : fallback;
    }
    case CriterionKind::TwoDates: {
        const QVariantList pair = ruleValue.toList();
        const QVariantList empty = fallback.toList();
        QVariantList dates;
        // Each date is checked on its own: a pair of a valid date and "x" keeps the first date and
        // takes the second from the fallback pair.
        for (int i = 0; i < 2; ++i) {
            const QDateTime date = pair.value(i).toDateTime();
            dates.append(date.isValid() ? QVariant(date) : empty.value(i));
        }
        return dates;
    }
    // Node has no value form and yields an invalid QVariant.
    case CriterionKind::Node:
        break;
    }
    return {};
}

} // namespace

void RuleEditorModel::setTree(const CriterionTree& tree)
{
    tree_ = tree;
    rows_.clear();
}

RuleRow RuleEditorModel::freshRow() const
{
    RuleRow row;
    // One clock reading for the whole row, so all its date items start at the same instant.
    const QDateTime now = Clock::currentDateTime();
    row.values.reserve(tree_.rulesTemplate.size());
    for (const CriterionValueItem& item : tree_.rulesTemplate)
        row.values.append(emptyValue(item, now));
    return row;
}

void RuleEditorModel::setRules(const QList<SmartRule>& rules)
{
    rows_.clear();
    for (const SmartRule& rule : rules) {
        // A rule whose field or operator ID the tree lacks is skipped without notice.
        const int field = tree_.fieldIndex(rule.fieldId);
        if (field < 0)
            continue;
        const Criterion& fieldNode = tree_.criterionArray.at(field);
        const int op = fieldNode.childIndex(rule.op);
        if (op < 0)
            continue;
        // Starting from a fresh row gives every other template item its empty value, so switching
        // the operator later shows empty editors.
        RuleRow row = freshRow();
        row.field = field;
        row.op = op;
        const Criterion& opNode = fieldNode.children.at(op);
        if (opNode.valueItem >= 0) {
            const CriterionKind kind = tree_.rulesTemplate.at(opNode.valueItem).kind;
            row.values[opNode.valueItem] =
                rowValue(kind, rule.value, row.values.at(opNode.valueItem));
        } else if (!opNode.children.isEmpty() && rule.value.isValid()) {
            // A choice operator keeps its choice's ID as the rule value. An ID not among the
            // children gives -1, which is clamped to the first choice.
            row.choice = std::max(0, opNode.childIndex(wholeNumberFromValue(rule.value)));
        }
        rows_.append(row);
    }
}

QList<SmartRule> RuleEditorModel::rules() const
{
    QList<SmartRule> rules;
    for (int i = 0; i < rows_.size(); ++i) {
        // A row whose indexes no longer fit the tree gives no rule.
        const Criterion* field = fieldNode(i);
        const Criterion* op = operatorNode(i);
        if (!field || !op)
            continue;
        SmartRule rule;
        rule.fieldId = field->id;
        rule.fieldType = field->fieldType;
        rule.op = op->id;
        const int item = valueItem(i);
        if (item >= 0) {
            rule.value = value(i);
        } else if (!op->children.isEmpty()) {
            // An out-of-range choice leaves rule.value an invalid QVariant.
            const int choice = rows_.at(i).choice;
            if (choice >= 0 && choice < op->children.size())
                rule.value = op->children.at(choice).id;
        }
        rules.append(rule);
    }
    return rules;
}

void RuleEditorModel::insertRow(int index)
{
    // With 3 rows, index 7 appends at 3 and index -2 inserts at 0.
    rows_.insert(std::clamp(index, 0, rowCount()), freshRow());
}

void RuleEditorModel::removeRows(QList<int> indexes)
{
    // Indexes {2, 0, 2} become {0, 2}, so row 2 is removed and then row 0.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // From the last, so the earlier indexes still name their rows.
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
        // Indexes outside the rows are ignored.
        if (*it >= 0 && *it < rowCount())
            rows_.removeAt(*it);
    }
}

void RuleEditorModel::setField(int row, int fieldIndex)
{
    if (row < 0 || row >= rowCount() || fieldIndex < 0 || fieldIndex >= tree_.criterionArray.size())
        return;
    RuleRow& r = rows_[row];
    // Choosing the same field again keeps its operator and choice.
    if (r.field == fieldIndex)
        return;
    r.field = fieldIndex;
    r.op = 0;
    r.choice = 0;
}

void RuleEditorModel::setOperator(int row, int operatorIndex)
{
    // fieldNode also checks the row, so an out-of-range row is ignored.
    const Criterion* field = fieldNode(row);
    if (!field || operatorIndex < 0 || operatorIndex >= field->children.size())
        return;
    RuleRow& r = rows_[row];
    if (r.op != operatorIndex) {
        r.op = operatorIndex;
        r.choice = 0;
    }
}

void RuleEditorModel::setChoice(int row, int choiceIndex)
{
    const Criterion* op = operatorNode(row);
    if (op && choiceIndex >= 0 && choiceIndex < op->children.size())
        rows_[row].choice = choiceIndex;
}

void RuleEditorModel::setValue(int row, const QVariant& value)
{
    const int item = valueItem(row);
    if (item < 0)
        return;
    const CriterionKind kind = tree_.rulesTemplate.at(item).kind;
    // The current value serves as the fallback, so a date that does not convert leaves the row
    // unchanged.
    rows_[row].values[item] = rowValue(kind, value, rows_.at(row).values.at(item));
}

QVariant RuleEditorModel::value(int row) const
{
    const int item = valueItem(row);
    return item < 0 ? QVariant() : rows_.at(row).values.at(item);
}

const Criterion* RuleEditorModel::fieldNode(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const int field = rows_.at(row).field;
    if (field < 0 || field >= tree_.criterionArray.size())
        return nullptr;
    return &tree_.criterionArray.at(field);
}

const Criterion* RuleEditorModel::operatorNode(int row) const
{
    const Criterion* field = fieldNode(row);
    if (!field)
        return nullptr;
    const int op = rows_.at(row).op;
    return op >= 0 && op < field->children.size() ? &field->children.at(op) : nullptr;
}

int RuleEditorModel::valueItem(int row) const
{
    const Criterion* op = operatorNode(row);
    // Also -1 when the row, field or operator index is out of range.
    return op ? op->valueItem : -1;
}

QList<SmartRule> RuleEditorModel::completedRules(const QList<SmartRule>& rules,
                                                 const FieldStructure& structure)
{
    QList<SmartRule> completed;
    // Each rule is a copy, so setting its type leaves the input list as it was.
    for (SmartRule rule : rules) {
        const auto field =
            std::find_if(structure.cbegin(), structure.cend(),
                         [&](const FieldDefinition& f) { return f.id == rule.fieldId; });
        // Matched by field ID against the current structure.
        if (field == structure.cend())
            continue;
        rule.fieldType = fieldTypeCode(field->type);
        completed.append(rule);
    }
    return completed;
}
