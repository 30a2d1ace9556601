#pragma once

// The type code of a field, as `fields_table.field_type` stores it. Codes without a name here
// may occur in files; they are kept as they are and have no stored value.
struct FieldType {
    enum Code : int {
        Main = 0, // the first field: small text, never removed or moved
        SmallText = 1,
        LargeText = 2,
        Number = 3,
        Date = 4,
        Time = 5,
        DateTime = 6,
        Image = 7,
        Choose = 8,
        Separator = 9,
        NumberPair = 10, // stored only, no editor
        Calculation = 11,
        CreationTime = 12, // pseudo field of a record to add
        ModificationTime = 13,
        Email = 14,
        Link = 15,
        Checkbox = 16,
        Password = 17,
        Phone = 18,
        FixedSeparator = 30, // a separator that cannot be removed
    };
};
