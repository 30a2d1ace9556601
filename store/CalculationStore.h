#pragma once

#include "CalculationToken.h"
#include "FieldDefinition.h"

#include <QHash>
#include <QList>
#include <QString>

class RecordStore;
class StoreCore;
class StructureStore;

// Calculation fields: evaluation of a formula and recomputation of every stored result.
class CalculationStore {
public:
    CalculationStore(const CalculationStore&) = delete;
    CalculationStore& operator=(const CalculationStore&) = delete;

    // `values`: decimal field ID -> value text. The empty text when the formula is incomplete
    // or a value is missing.
    static QString calcExpression(const Formula& tokens, const QHash<QString, QString>& values);
    // The calculation fields of `fields` and the fields they read, each once: what a rebuild of
    // their results looks at.
    static QList<qint64> calculationFields(const FieldStructure& fields);
    bool shouldRebuildCalculationFields(qint64 fieldId) const;
    [[nodiscard]] bool rebuildAllCalculation();

protected:
    friend class DBManager; // builds the parts and binds them to each other
    CalculationStore(const StoreCore& core, const StructureStore& structure,
                     const RecordStore& records);
    ~CalculationStore() = default;

private:
    const StoreCore& core_;
    const StructureStore& structure_;
    const RecordStore& records_;
};
