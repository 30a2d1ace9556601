#pragma once

#include "TemplateDescription.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class DatabaseDocument;

// Makes a template file from its description through the store's own operations: a bundle is
// built in a temporary folder through a document of its own (fields, pairs, icon, card look,
// sorting), then its database file is copied and emptied as every template is.
class TemplateBuilder {
public:
    // False, with `error` set, when any step failed; nothing is left at `destination` then.
    // An existing file at `destination` is replaced.
    static bool build(const TemplateDescription& description, const QString& destination,
                      QString* error);

    // The stored structure value of a field. `fieldIds` maps the labels above it to their IDs
    // (for formulas).
    static QVariant structureValue(const FieldDescription& field,
                                   const QHash<QString, qint64>& fieldIds);

    // Writes the card look through the document's setters.
    static bool applyCardLook(const CardLook& look, DatabaseDocument& document);

    // The three tables the store never makes itself. Field IDs are never reused, so formulas,
    // sort settings and pairs cannot silently move to a later field.
    static const QStringList& baseSchema();
};
