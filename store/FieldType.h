#pragma once

#include <QHashFunctions>

#include <iosfwd>

// The type code of a field, as `fields_table.field_type` stores it. Codes without a name here
// may occur in files; they are kept as they are and have no stored value.
enum class FieldType : int {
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

constexpr int fieldTypeCode(FieldType type)
{
    return static_cast<int>(type);
}

// The code, in test messages.
std::ostream& operator<<(std::ostream& out, FieldType type);

inline size_t qHash(FieldType type, size_t seed = 0) noexcept
{
    return qHash(fieldTypeCode(type), seed);
}

// The kind of card-form editor a field type gets.
enum class FieldEditorKind {
    None,
    TextLine,
    LargeText,
    Number,
    Date, // date, time, or both
    Picture,
    Choice,
    Separator,
    Calculation,
    Contact, // e-mail, phone, link
    Checkbox,
    Password,
};

// How the record list orders a field's values.
enum class FieldSortKind { None, Text, Number };

// How a value of the type is kept in `data_table`.
enum class FieldStorage {
    None,       // no column (the record's own times)
    Text,       // a text as typed; dates and times as seconds since 1970 in text
    Number,     // a real
    TextPair,   // "date,time" of a date and time
    NumberPair, // "a,b"
    Choice,     // the item's index as an integer, -1 for none
    Password,   // the text, its shown flag in the record's dictionary
    Picture,    // the picture's ID in the bundle's images
};

// A rectangle at the right end of a table cell: `right` from the cell's right edge, centred
// on the cell's height and moved down by `down`; a height of 0 is the cell's own height.
struct CellButtonRect {
    double right = 0;
    double width = 0;
    double height = 0;
    double down = 0;
};

// The button a table cell draws beside its text (call, mail, open, the password's menu).
struct FieldCellButton {
    char16_t glyph = 0;        // none: the cell has no button
    double textInset = 4;      // how much narrower than the cell its edited or clicked text is
    double drawnTextInset = 4; // how much narrower than the cell its drawn text is
    CellButtonRect drawn;
    CellButtonRect hit;
    bool hitNeedsText = false; // clickable only when the cell shows a text
};

// How the card form's date editor holds a date, a time, or both.
struct FieldMomentEditing {
    int textWidth = 0;         // the width of the value's text
    bool hasCalendar = false;  // its picker drops down a calendar (a time's does not)
    bool wholeSeconds = false; // a picked moment is kept to the whole second
};

// What the program knows of a field type, in one place.
struct FieldTypeTraits {
    FieldStorage storage = FieldStorage::Text;
    FieldEditorKind editor = FieldEditorKind::None;
    FieldSortKind sortedAs = FieldSortKind::None;
    bool searchable = false; // the Use section's search reads its values
    bool isMoment = false;   // a date, a time, or both: edited with a calendar or clock
    FieldMomentEditing momentEditing;
    bool hasOptionFlag = false;   // its options are one flag (Now button, full resolution),
                                  // on when the stored list is empty
    bool hasListColumn = false;   // shown as a column of the record table
    bool columnSortable = false;  // its table column sorts on a header click
    bool cellEditable = false;    // its table cells can be edited
    bool columnResizable = false; // its table column takes the width the user drags
    int columnWidth = 0;          // a fixed column width without the Now button; 0: the user's
    FieldCellButton cellButton;
    bool hasCsvColumn = true; // exported as a column of a CSV file
    // A change of the record writes its value as a real, whatever `storage` says of an added
    // one (a calculation, added as its text).
    bool changedAsNumber = false;
    bool writtenOnChange = true; // a change of the record writes its column
};

// The room the Now button adds to a fixed-width date or time column.
inline constexpr int kNowButtonColumnWidth = 60;

// The traits of a type code; a code without a name has no editor, column or search.
const FieldTypeTraits& fieldTypeTraits(FieldType type);

inline bool isMomentType(FieldType type)
{
    return fieldTypeTraits(type).isMoment;
}
