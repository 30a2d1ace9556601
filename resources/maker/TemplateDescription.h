#pragma once

#include "FieldType.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One field of a template description.
struct FieldDescription {
    QString label;
    FieldType type = FieldType::Main; // the field type
    QStringList items;                // choose: the item texts
    QStringList formula;        // calculation: operand labels and operator symbols, alternating
    bool nowButton = true;      // date, time, date and time
    bool optimiseImage = true;  // image
    int height = 0;             // large text: saved height, 0 for the editor's own
    QString caption;            // checkbox
    bool askAccessCode = false; // password
    int line = 0;               // where it stands in the description
};

// The card look of a template; an unset colour keeps the store's default.
struct CardLook {
    std::optional<QColor> background; // background mode 1 with this colour
    std::optional<QColor> labels;
    std::optional<QColor> values;
    std::optional<QColor> labelShadow; // labels drawn with this shadow colour
    std::optional<QColor> valueShadow;
    bool fieldEdges = true;
    bool createdModifiedRow = true;
};

// A built-in template as its readable description file gives it:
//
//   # comment
//   name = Contacts
//   icon = iconContacts
//   sort = Name ascending
//   [card]
//   background = 226 236 248
//   labels = 56 100 160
//   [fields]
//   Name: main
//   Phone: phone | Mobile: phone           (two fields side by side)
//   Group: choose Family, Friends, Work
//   Total: calculation Amount + Tax
//
// Field types: main, text, large text [height N], number, date, time, date and time (each
// [without now button]), image [not optimised], choose ITEMS, separator, calculation FORMULA,
// e-mail, link, checkbox ["Caption"], password [ask], phone.
struct TemplateDescription {
    QString name;
    QString icon;
    CardLook card;
    QString sortField; // empty: the store's default (the main field, ascending)
    bool sortDescending = false;
    QList<QList<FieldDescription>> rows; // one or two fields each

    QList<FieldDescription> fields() const;
    const FieldDescription* field(const QString& label) const;

    // The description, or nullopt with `error` saying which line is wrong and why. Also checks
    // what the store would refuse or misread: one main field, first; unique labels; formulas
    // over number fields defined above them.
    static std::optional<TemplateDescription> parse(const QString& text, QString* error);
};
