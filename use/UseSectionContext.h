#pragma once

#include "RecordDict.h"
#include "RowSelection.h"

#include <QList>
#include <QString>

class DatabaseDocument;
class QWidget;

// What the areas of the Use section (groups bar and group commands, printing, mail and export
// of records, the appearance panel) may use of the section that shows the records. The section
// implements it; the areas never reach into its widgets.
class UseSectionContext {
public:
    virtual ~UseSectionContext() = default;

    virtual DatabaseDocument& document() = 0;
    // The database window, parent of the section's sheets and alerts.
    virtual QWidget* hostWindow() const = 0;

    // The listed records: the selected group's members (or all), narrowed by the search text and
    // in the database's sort order. The store's own record objects.
    virtual const RecordList& listedRecords() const = 0;
    // Indexes into listedRecords(), ascending.
    virtual RowSelection selectedRows() const = 0;
    virtual RecordList selectedRecords() const = 0;
    // Makes these rows of the listed records the selection, as a click would.
    virtual void selectRows(const RowSelection& rows) {}

    // Groups bar position of the selected group: 0 "All", i >= 1 the group at store position i - 1.
    virtual int selectedGroupPosition() const = 0;
    virtual void selectGroupPosition(int position) = 0;

    // True while the record table is shown in place of the card list and form.
    virtual bool isTableViewShown() const = 0;
    // Commits a pending edit of the form or table before a command reads the records.
    virtual void commitPendingEdit() = 0;
    // True when the protected action may go on (always when protection is off).
    virtual bool askAccessCodeWithInfoText(const QString& text) = 0;

    // The card form's width on screen, which printing keeps when it does not fit the page;
    // 0 when unknown (the printed form then takes the page's width).
    virtual double cardFormWidth() const { return 0; }
};
