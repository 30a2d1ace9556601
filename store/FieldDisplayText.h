#pragma once

#include "FieldDefinition.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>

// Where a value is shown as text; each place has its own forms.
enum class TextPurpose {
    Csv,  // a CSV cell: "2 February 2020", "09:07", a number with a point, "Yes"/"No"
    Mail, // a line of a mailed record: as CSV, a check box as its caption
    Sync, // the sync's record pop-over: short forms, "YES"/"NO", a password hidden
    Cell, // a record table cell: short forms, numbers in the user's style
};

struct DisplayTextOptions {
    bool passwords = true; // CSV and mail leave passwords out when false
    double now = 0;        // seconds since 1970 that stand for an empty part of a date and time
};

// The text a stored value of `field` is shown as for `purpose`. Pictures have no text (a
// mail names its picture files itself).
QString displayText(const FieldDefinition& field, const QVariant& value, TextPurpose purpose,
                    const DisplayTextOptions& options = {});

// The caption of a check box: its "Caption" option, "Yes" when it has none.
QString checkboxCaption(const QVariant& structure);

// While one lives on a thread, the dates and times written there as text take the local offset
// from UTC learned once per day instead of once per value: for writing many at once (an export),
// with the time zone held still meanwhile.
class SteadyTimeZone {
public:
    SteadyTimeZone();
    ~SteadyTimeZone();
    SteadyTimeZone(const SteadyTimeZone&) = delete;
    SteadyTimeZone& operator=(const SteadyTimeZone&) = delete;

    // The offset in seconds of every moment of that UTC day (days since 1970); none when it
    // changes within the day.
    std::optional<int> offsetOnDay(qint64 day);

private:
    QHash<qint64, std::optional<int>> offsets_;
    SteadyTimeZone* outer_;
};
