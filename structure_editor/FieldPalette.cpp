/*
 * Holds the palette rows as one fixed list and gives bounds-checked access to a row by index.
 */
#include "FieldPalette.h"

#include "FieldType.h"

namespace FieldPalette {

const QList<PaletteEntry>& entries()
{
    // A function-local static, built once on the first call and then shared; its fifteen entries,
    // in this order, are palette rows 0 to 14, so reordering them changes what each row index
    // means.
    static const QList<PaletteEntry> list{
        {QStringLiteral("SmallTextField"), QStringLiteral("Small Text Field"),
         FieldType::SmallText},
        {QStringLiteral("LargeTextField"), QStringLiteral("Large Text Field"),
         FieldType::LargeText},
        {QStringLiteral("NumberField"), QStringLiteral("Number Field"), FieldType::Number},
        {QStringLiteral("DateField"), QStringLiteral("Date Field"), FieldType::Date},
        {QStringLiteral("TimeField"), QStringLiteral("Time Field"), FieldType::Time},
        {QStringLiteral("DateTimeField"), QStringLiteral("Date and Time Field"),
         FieldType::DateTime},
        {QStringLiteral("ImageField"), QStringLiteral("Image Field"), FieldType::Image},
        {QStringLiteral("PickerField"), QStringLiteral("Choose Field"), FieldType::Choose},
        {QStringLiteral("SeparatorField"), QStringLiteral("Separator Field"), FieldType::Separator},
        {QStringLiteral("CalculationField"), QStringLiteral("Calculation Field"),
         FieldType::Calculation},
        {QStringLiteral("EmailField"), QStringLiteral("Email Field"), FieldType::Email},
        {QStringLiteral("LinkField"), QStringLiteral("Link Field"), FieldType::Link},
        {QStringLiteral("CheckboxField"), QStringLiteral("Checkbox Field"), FieldType::Checkbox},
        {QStringLiteral("PasswordField"), QStringLiteral("Password Field"), FieldType::Password},
        {QStringLiteral("PhoneField"), QStringLiteral("Phone Field"), FieldType::Phone},
    };
    return list;
}

const PaletteEntry* entry(int index)
{
    const QList<PaletteEntry>& list = entries();
    // Any index outside 0 to 14, whether negative or too large, gives null instead of reading past
    // the list.
    return index >= 0 && index < list.size() ? &list.at(index) : nullptr;
}

} // namespace FieldPalette
