#pragma once

#include "Criterion.h"
#include "FieldDefinition.h"

// The choices of the smart-group rule editor, built from a database structure: one node per
// field that rules can test, below it its operators (from the one operator table the matcher
// uses), below an operator its value item or the field's choices. Plain data: building it makes
// no widget, so a structure of many fields costs nothing until a row shows one of them.
struct CriterionTree {
    QList<Criterion> criterionArray;         // field nodes, in structure order
    QList<CriterionValueItem> rulesTemplate; // every value item, in creation order

    static CriterionTree build(const FieldStructure& structure);

    // Index into criterionArray of the node of that field, or -1.
    int fieldIndex(qint64 fieldId) const;
};
