// Calculation fields: evaluation of a formula and recomputation of every stored result.
#include "CalculationStore.h"

#include "RecordStore.h"
#include "StoreCore.h"
#include "StructureStore.h"

#include "FieldType.h"
#include "SQLiteHelper.h"
#include "ValueConversions.h"

#include <QVarLengthArray>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Item {
    bool isOperator = false;
    double value = 0;
    QChar op;
};

using Items = std::vector<Item>; // kept from formula to formula: no allocation per record

double apply(QChar op, double left, double right)
{
    if (op == QLatin1Char('+'))
        return left + right;
    if (op == QLatin1Char('-'))
        return left - right;
    if (op == QLatin1Char('*'))
        return left * right;
    // division; by zero it leaves the dividend
    return right != 0 ? left / right : left;
}

// One pass over the items, left to right, applying the operators `applies` accepts.
template <typename Applies> void applyPass(Items& items, Applies applies)
{
    for (size_t i = 1; i + 1 < items.size();) {
        const QChar op = items[i].op;
        if (!applies(op)) {
            i += 2;
            continue;
        }
        items[i - 1].value = apply(op, items[i - 1].value, items[i + 1].value);
        items.erase(items.begin() + i, items.begin() + i + 2);
    }
}

// Fields and operators must alternate, starting and ending with a field.
bool wellFormed(const Formula& tokens)
{
    if (tokens.size() < 3 || tokens.last().kind == CalculationToken::Operator)
        return false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if ((tokens.at(i).kind == CalculationToken::Operator) != (i % 2 == 1))
            return false;
    }
    return true;
}

// The formula over its operands' numbers, in the order of its field tokens; the formula is
// well formed; `items` is room to work in.
double evaluate(const Formula& tokens, const double* operands, Items& items)
{
    // One operator, the usual formula: nothing to order.
    if (tokens.size() == 3)
        return apply(tokens.at(1).op, operands[0], operands[1]);
    items.clear();
    for (const CalculationToken& token : tokens) {
        if (token.kind == CalculationToken::Operator)
            items.push_back({true, 0, token.op});
        else
            items.push_back({false, *operands++, {}});
    }
    applyPass(items, [](QChar op) { return op != QLatin1Char('+') && op != QLatin1Char('-'); });
    applyPass(items, [](QChar op) { return op == QLatin1Char('+') || op == QLatin1Char('-'); });
    return items.front().value;
}

// The shortest decimal text that reads back as the same real, without an exponent, into
// `buffer`; empty for a value without one.
std::string_view decimalChars(double value, std::array<char, 512>& buffer)
{
    if (!std::isfinite(value))
        return {};
    if (value == 0)
        value = 0; // no "-0"
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed);
    if (ec != std::errc())
        return {};
    return {buffer.data(), size_t(end - buffer.data())};
}

QString decimalText(double value)
{
    std::array<char, 512> buffer;
    const std::string_view chars = decimalChars(value, buffer);
    return QString::fromLatin1(chars.data(), qsizetype(chars.size()));
}

// An operand's number as its value's text reads, without making the text where the value is
// a number already (its text reads back as the same number); false for an empty text.
bool operandNumber(const QVariant& value, double& number)
{
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double d = value.toDouble();
        number = std::isfinite(d) ? d : 0; // "inf" and "nan" read as 0
        return true;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        number = double(value.toLongLong());
        return true;
    case QMetaType::Bool:
        number = 0; // "true", "false"
        return true;
    default: {
        const QString text = value.toString();
        if (text.isEmpty())
            return false;
        number = ValueConversions::doubleNumberFromString(text);
        return true;
    }
    }
}

} // namespace

CalculationStore::CalculationStore(const StoreCore& core, const StructureStore& structure,
                                   const RecordStore& records)
    : core_(core), structure_(structure), records_(records)
{
}

QList<qint64> CalculationStore::calculationFields(const FieldStructure& fields)
{
    QList<qint64> ids;
    const auto add = [&ids](qint64 id) {
        if (!ids.contains(id))
            ids.append(id);
    };
    for (const FieldDefinition& field : fields) {
        if (field.type != FieldType::Calculation)
            continue;
        add(field.id);
        for (const CalculationToken& token : CalculationToken::listFromStructure(field.structure))
            if (token.kind == CalculationToken::Field)
                add(token.fieldId);
    }
    return ids;
}

QString CalculationStore::calcExpression(const Formula& tokens,
                                         const QHash<QString, QString>& values)
{
    QVarLengthArray<double, 16> operands;
    for (const CalculationToken& token : tokens) {
        if (token.kind == CalculationToken::Operator)
            continue;
        const QString text = values.value(QString::number(token.fieldId));
        if (text.isEmpty())
            return {};
        operands.append(ValueConversions::doubleNumberFromString(text));
    }
    if (!wellFormed(tokens))
        return {};
    Items items;
    return decimalText(evaluate(tokens, operands.constData(), items));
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
        bool wellFormed;
        QList<qint64> operands; // field IDs, in the formula's order
        SqlStatement update;
        QList<qsizetype> at; // each operand's place in `fields`, then the field's own
    };
    std::vector<Calculation> calculations;
    for (const FieldDefinition& field : std::as_const(structure_.dbStructure())) {
        if (field.type != FieldType::Calculation)
            continue;
        Formula formula = CalculationToken::listFromStructure(field.structure);
        const bool formed = wellFormed(formula);
        Calculation calculation{field.id, field.columnName(), std::move(formula), formed, {}, {},
                                {}};
        for (const CalculationToken& token : std::as_const(calculation.formula)) {
            if (token.kind == CalculationToken::Field)
                calculation.operands.append(token.fieldId);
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
    // Every field a calculation reads or holds is found in one pass over each record.
    QList<qint64> fields;
    for (Calculation& calculation : calculations) {
        const auto place = [&fields](qint64 fieldId) {
            if (!fields.contains(fieldId))
                fields.append(fieldId);
            return fields.indexOf(fieldId);
        };
        for (const qint64 operand : std::as_const(calculation.operands))
            calculation.at.append(place(operand));
        calculation.at.append(place(calculation.fieldId));
    }
    QList<qsizetype> offsets;
    QVarLengthArray<double, 16> numbers;
    std::array<char, 512> buffer;
    Items items;
    // One walk over the records; a record whose stored result is right already (mostly every
    // one) costs no statement and no text.
    for (const RecordPtr& record : std::as_const(records_.dbData())) {
        if (!calculations.empty())
            record->locateValues(fields, offsets);
        for (Calculation& calculation : calculations) {
            bool complete = true;
            numbers.resize(calculation.operands.size());
            for (qsizetype k = 0; complete && k < calculation.operands.size(); ++k) {
                // A text is read where it lies when it starts with no space, which only a
                // Unicode scan would skip: the number's characters are all ASCII, and the
                // bytes that follow them end it as their characters would.
                const qsizetype offset = offsets.at(calculation.at.at(k));
                const std::optional<QByteArrayView> text = record->utf8TextAt(offset, false);
                if (text && (text->isEmpty() ||
                             (uchar(text->front()) > 0x20 && uchar(text->front()) < 0x80))) {
                    complete = !text->isEmpty();
                    numbers[k] = ValueConversions::doubleNumberFromLatin1(
                        QLatin1StringView(text->data(), text->size()));
                } else {
                    complete = operandNumber(record->valueAt(offset, calculation.operands.at(k)),
                                             numbers[k]);
                }
            }
            const std::string_view result =
                complete && calculation.wellFormed
                    ? decimalChars(evaluate(calculation.formula, numbers.constData(), items),
                                   buffer)
                    : std::string_view();
            const qsizetype own = offsets.at(calculation.at.last());
            if (const std::optional<QByteArrayView> held = record->utf8TextAt(own, false)) {
                if (*held == QByteArrayView(result.data(), qsizetype(result.size())))
                    continue;
            } else {
                const QVariant value = record->valueAt(own, calculation.fieldId);
                if (value.typeId() == QMetaType::QString &&
                    value.toString() == QLatin1StringView(result.data(), qsizetype(result.size())))
                    continue;
            }
            QString text = QString::fromLatin1(result.data(), qsizetype(result.size()));
            if (!calculation.update) {
                calculation.update = SQLiteHelper::prepareSql(
                    QStringLiteral("UPDATE data_table SET %1 = ?1 WHERE id = ?2")
                        .arg(calculation.column),
                    db);
                if (!calculation.update)
                    return false;
            }
            SqlStatement& update = calculation.update;
            if (!update.bind(1, text) || !update.bind(2, record->recId) ||
                update.step() != SqlStatement::Step::Done || !update.reset())
                return false;
            results.append({record, calculation.fieldId, std::move(text)});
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
