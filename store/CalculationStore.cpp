// Calculation fields: evaluation of a formula and recomputation of every stored result.
#include "CalculationStore.h"

#include "RecordStore.h"
#include "StoreCore.h"
#include "StructureStore.h"

#include "FieldType.h"
#include "SQLiteHelper.h"
#include "ValueConversions.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace {

struct Item {
    bool isOperator = false;
    double value = 0;
    QChar op;
};

// One pass over the items, left to right, applying the operators `applies` accepts.
void applyPass(QList<Item>& items, const std::function<bool(QChar)>& applies)
{
    for (qsizetype i = 1; i + 1 < items.size();) {
        const QChar op = items.at(i).op;
        if (!applies(op)) {
            i += 2;
            continue;
        }
        const double left = items.at(i - 1).value;
        const double right = items.at(i + 1).value;
        double result = 0;
        if (op == QLatin1Char('+'))
            result = left + right;
        else if (op == QLatin1Char('-'))
            result = left - right;
        else if (op == QLatin1Char('*'))
            result = left * right;
        else // division; by zero it leaves the dividend
            result = right != 0 ? left / right : left;
        items[i - 1].value = result;
        items.remove(i, 2);
    }
}

// The shortest decimal text that reads back as the same real, without an exponent.
QString decimalText(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == 0)
        value = 0; // no "-0"
    char buffer[512];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc())
        return {};
    return QString::fromLatin1(buffer, int(end - buffer));
}

} // namespace

CalculationStore::CalculationStore(const StoreCore& core, const StructureStore& structure,
                                   const RecordStore& records)
    : core_(core), structure_(structure), records_(records)
{
}

QString CalculationStore::calcExpression(const Formula& tokens,
                                         const QHash<QString, QString>& values)
{
    QList<Item> items;
    items.reserve(tokens.size());
    for (const CalculationToken& token : tokens) {
        if (token.kind == CalculationToken::Operator) {
            items.append({true, 0, token.op});
            continue;
        }
        const QString text = values.value(QString::number(token.fieldId));
        if (text.isEmpty())
            return {};
        items.append({false, ValueConversions::doubleNumberFromString(text), {}});
    }
    if (items.size() < 3 || items.last().isOperator)
        return {};
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).isOperator != (i % 2 == 1))
            return {};
    }
    applyPass(items, [](QChar op) { return op != QLatin1Char('+') && op != QLatin1Char('-'); });
    applyPass(items, [](QChar op) { return op == QLatin1Char('+') || op == QLatin1Char('-'); });
    return decimalText(items.first().value);
}

bool CalculationStore::shouldRebuildCalculationFields(qint64 fieldId) const
{
    for (const FieldDefinition& field : structure_.dbStructure()) {
        if (field.type != FieldType::Calculation)
            continue;
        for (const CalculationToken& token : CalculationToken::listFromStructure(field.structure)) {
            if (token.kind == CalculationToken::Field && token.fieldId == fieldId)
                return true;
        }
    }
    return false;
}

bool CalculationStore::rebuildAllCalculation()
{
    struct Calculation {
        qint64 fieldId;
        QString column;
        Formula formula;
        QList<std::pair<qint64, QString>> operands; // field ID and its key in `values`
        SqlStatement update;
        QList<qsizetype> at; // each operand's place in `fields`, then the field's own
    };
    std::vector<Calculation> calculations;
    for (const FieldDefinition& field : std::as_const(structure_.dbStructure())) {
        if (field.type != FieldType::Calculation)
            continue;
        Calculation calculation{field.id,
                                field.columnName(),
                                CalculationToken::listFromStructure(field.structure),
                                {},
                                {}};
        for (const CalculationToken& token : std::as_const(calculation.formula)) {
            if (token.kind == CalculationToken::Field)
                calculation.operands.append({token.fieldId, QString::number(token.fieldId)});
        }
        calculations.push_back(std::move(calculation));
    }
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return false;
    struct Result {
        RecordPtr record;
        qint64 fieldId;
        QString text;
    };
    QList<Result> results;
    QHash<QString, QString> values; // the same keys for every record
    // Every field a calculation reads or holds is found in one pass over each record.
    QList<qint64> fields;
    for (Calculation& calculation : calculations) {
        const auto place = [&fields](qint64 fieldId) {
            if (!fields.contains(fieldId))
                fields.append(fieldId);
            return fields.indexOf(fieldId);
        };
        for (const auto& operand : std::as_const(calculation.operands))
            calculation.at.append(place(operand.first));
        calculation.at.append(place(calculation.fieldId));
    }
    QList<qsizetype> offsets;
    // One walk over the records; a record whose stored result is right already (mostly every
    // one) costs no statement.
    for (const RecordPtr& record : std::as_const(records_.dbData())) {
        if (!calculations.empty())
            record->locateValues(fields, offsets);
        for (Calculation& calculation : calculations) {
            for (qsizetype k = 0; k < calculation.operands.size(); ++k) {
                const auto& [fieldId, key] = calculation.operands.at(k);
                values[key] = record->valueAt(offsets.at(calculation.at.at(k)), fieldId).toString();
            }
            QString result = calcExpression(calculation.formula, values);
            const QVariant held =
                record->valueAt(offsets.at(calculation.at.last()), calculation.fieldId);
            if (held.typeId() == QMetaType::QString && held.toString() == result)
                continue;
            if (!calculation.update) {
                calculation.update = SQLiteHelper::prepareSql(
                    QStringLiteral("UPDATE data_table SET %1 = ?1 WHERE id = ?2")
                        .arg(calculation.column),
                    db);
                if (!calculation.update)
                    return false;
            }
            SqlStatement& update = calculation.update;
            if (!update.bind(1, result) || !update.bind(2, record->recId) ||
                update.step() != SqlStatement::Step::Done || !update.reset())
                return false;
            results.append({record, calculation.fieldId, std::move(result)});
        }
    }
    calculations.clear(); // statements go before the connection
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    for (const Result& r : std::as_const(results))
        r.record->setValue(r.fieldId, r.text);
    return true;
}
