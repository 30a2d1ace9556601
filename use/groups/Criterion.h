#pragma once

#include <QList>
#include <QString>

// What a rule row shows for its value: nothing or a choice list (a plain node), one or two text
// fields, one or two date pickers. The numbers are the kinds the rule conversion reads.
enum class CriterionKind { Node = 0, Text = 1, TwoTexts = 2, Date = 3, TwoDates = 4 };

// A value item of the criterion tree: the description of the editor a rule row makes for it.
// Rows make their editors from it only when they show it.
struct CriterionValueItem {
    CriterionKind kind = CriterionKind::Text;
    int style = -1;       // dates: 0 date, 1 time, 2 date and time
    bool numbers = false; // the text fields take numbers in the user's locale

    bool operator==(const CriterionValueItem&) const = default;
};

// A node of the criterion tree: a field (id the field ID), an operator (id the rule's operator
// index) or a choice (id the choice index).
struct Criterion {
    QString name;
    qint64 id = -1;
    QList<Criterion> children; // operators of a field, choices of a choose operator
    int valueItem = -1;        // operator: index of its value item in the template list, or -1
    int fieldType = -1;        // field: its type

    Criterion() = default;
    Criterion(const QString& name, qint64 id) : name(name), id(id) {}

    // Index of the child with that id, or -1.
    int childIndex(qint64 childId) const;
};
