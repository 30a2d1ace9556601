// The typed records read from decoded property lists: every dictionary of a document is read as
// a field definition, a record value, a smart-group rule, a calculation token and the other
// stored records, every list as a formula and as a smart group's rules, which are then run.
#include "CalculationToken.h"
#include "FieldDefinition.h"
#include "FieldOrderEntry.h"
#include "FieldValue.h"
#include "FuzzCheck.h"
#include "GroupMember.h"
#include "Plist.h"
#include "SmartGroupMatcher.h"
#include "SmartRule.h"
#include "SortingParameters.h"
#include "VariantLists.h"

#include <QLocale>

namespace {

// Enough of a document to reach every conversion, few enough to keep each run short.
constexpr int kMaxVisits = 10000;

void readMap(const QVariantMap& map)
{
    const FieldDefinition field = FieldDefinition::fromMap(map);
    (void)field.toMap();
    (void)field.chooseItems();
    (void)FieldValue::fromMap(map).toMap();
    const SmartRule rule = SmartRule::fromMap(map);
    (void)rule.fitsField(rule.fieldType, map.value(QStringLiteral("FS")));
    const SmartGroupMatcher matcher({rule}, 1, QLocale::c());
    (void)matcher.matches(map);
    (void)CalculationToken::fromMap(map).toMap();
    (void)GroupMember::fromMap(map).toMap();
    (void)FieldOrderEntry::fromMap(map).toMap();
    (void)SortingParameters::fromMap(map);
}

void readList(const QVariant& list)
{
    const Formula formula = CalculationToken::listFromStructure(list);
    (void)CalculationToken::toStructure(formula);
    const QList<SmartRule> rules = VariantLists::fromVariant<SmartRule>(list);
    for (qint64 match : {0, 1}) {
        const SmartGroupMatcher matcher(rules, match, QLocale(QLocale::German));
        (void)matcher.fieldIds();
        for (const QVariant& item : list.toList())
            (void)matcher.matches(item.toMap());
    }
}

void walk(const QVariant& value, int& visits)
{
    if (++visits > kMaxVisits)
        return;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        readMap(map);
        for (const QVariant& item : map)
            walk(item, visits);
    } else if (value.typeId() == QMetaType::QVariantList) {
        readList(value);
        for (const QVariant& item : value.toList())
            walk(item, visits);
    } else {
        (void)wholeNumberFromValue(value);
        (void)SmartGroupMatcher::ruleNumber(value, QLocale::c());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = Plist::fromBinary(fuzz::bytes(data, size));
    if (!value)
        return 0;
    int visits = 0;
    walk(*value, visits);
    return 0;
}
