/*
 * Builds the rule editor's choice tree in one pass over the structure's fields. A field gets a
 * node only when SmartRuleOperators lists operators for its type code. Below it, each operator
 * becomes a child keyed by its table index. A typed-value operator points by index into
 * rulesTemplate, where the field's value items are appended as they are first needed. A choice
 * operator instead gets one child per choice of the field.
 */
#include "CriterionTree.h"

#include "FieldType.h"
#include "SmartRuleOperators.h"

namespace {

using SmartRuleOperators::Family;
using SmartRuleOperators::ValueKind;

// Offset of the type code from Date's code, so Date itself gives 0; used only for fields that are
// neither number nor text.
int dateStyle(FieldType fieldType)
{
    return fieldTypeCode(fieldType) - fieldTypeCode(FieldType::Date);
}

} // namespace

CriterionTree CriterionTree::build(const FieldStructure& structure)
{
    CriterionTree tree;
    for (const FieldDefinition& field : structure) {
        const Family family = SmartRuleOperators::familyForFieldType(fieldTypeCode(field.type));
        const QList<SmartRuleOperators::Operator> operators =
            SmartRuleOperators::operatorsForFieldType(fieldTypeCode(field.type));
        // Fields without operators get no node, so fieldIndex can return -1 for a field that is in
        // the structure.
        if (operators.isEmpty())
            continue;
        Criterion fieldNode(field.name, field.id);
        fieldNode.fieldType = fieldTypeCode(field.type);
        // Operators taking the same kind of value share one item, made when first needed.
        int single = -1;
        int pair = -1;
        const bool numbers = family == Family::Number;
        const int style = numbers || family == Family::Text ? -1 : dateStyle(field.type);
        const auto itemFor = [&](ValueKind kind) {
            int& slot =
                (kind == ValueKind::TwoTexts || kind == ValueKind::TwoDates) ? pair : single;
            if (slot < 0) {
                CriterionValueItem item;
                switch (kind) {
                case ValueKind::Text:
                    item.kind = CriterionKind::Text;
                    break;
                case ValueKind::TwoTexts:
                    item.kind = CriterionKind::TwoTexts;
                    break;
                case ValueKind::Date:
                    item.kind = CriterionKind::Date;
                    break;
                // Any kind not named above is built as TwoDates; None and Choice never reach
                // itemFor.
                default:
                    item.kind = CriterionKind::TwoDates;
                    break;
                }
                item.numbers = numbers;
                item.style = style;
                // The slot takes the size before the append, which is the new item's index.
                slot = int(tree.rulesTemplate.size());
                tree.rulesTemplate.append(item);
            }
            return slot;
        };
        const QStringList choices = field.chooseItems();
        for (const SmartRuleOperators::Operator& op : operators) {
            Criterion opNode(QString::fromLatin1(op.label), op.index);
            switch (op.value) {
            case ValueKind::None:
                break;
            case ValueKind::Choice:
                // Each choice child is keyed by its position in chooseItems, e.g. the third choice
                // gets 2.
                for (int i = 0; i < choices.size(); ++i)
                    opNode.children.append(Criterion(choices.at(i), i));
                break;
            default:
                opNode.valueItem = itemFor(op.value);
                break;
            }
            fieldNode.children.append(opNode);
        }
        tree.criterionArray.append(fieldNode);
    }
    return tree;
}

int CriterionTree::fieldIndex(qint64 fieldId) const
{
    for (int i = 0; i < criterionArray.size(); ++i) {
        if (criterionArray.at(i).id == fieldId)
            return i;
    }
    return -1;
}
