#pragma once

#include "FieldDefinition.h"
#include "FieldValue.h"
#include "RecordDict.h"
#include "RecordListState.h"
#include "RowSelection.h"
#include "SortingParameters.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class DatabaseDocument;

// What the Use section lists, without widgets: the selected group's members (or all records)
// narrowed by the search text and sorted, the selected rows of that list, the sort field and
// its title, the recent searches, and what may be done with the records now. It follows the
// document's record changes and writes the section's record edits through it.
class UseSectionState : public QObject {
    Q_OBJECT
public:
    explicit UseSectionState(DatabaseDocument& document, QObject* parent = nullptr);

    // Takes the structure and the sorting of the database just read, check-box captions kept
    // keyed in the section's copy; writes nothing.
    void load(bool protectedOn);
    bool isLoaded() const { return loaded_; }
    void setLoaded(bool loaded) { loaded_ = loaded; }
    const FieldStructure& structure() const { return structure_; }
    RecordListState& listState() { return listState_; }

    // --- Listing ---
    const RecordList& listed() const { return listed_; }
    // The selected group's members, or all records.
    RecordList sourceRecords() const;
    bool groupIsSmart() const;
    // The group's members (or all records), searched for `searchText` and sorted.
    RecordList listing(const QString& searchText);
    // Takes a new listing; false when it holds the same records as before (anew: never).
    bool takeListing(RecordList listed, bool anew);
    // Groups bar position of the listed group: 0 "All", i >= 1 the group at store position i - 1.
    const int& groupPosition() const { return groupPosition_; }
    // Positions out of range stand for "All".
    void setGroupPosition(int position);

    // --- Selection ---
    const RowSelection& selectedRows() const { return selectedRows_; }
    void setSelectedRows(RowSelection rows);
    RecordList selectedRecords() const;
    // The record a relisting keeps selected (-1: none) and the row to fall back on.
    QPair<qint64, int> rememberedSelection() const;

    // --- Search ---
    static QStringList recentSearches();
    // Keeps a search text among the recent ones, the newest first.
    static void rememberSearch(const QString& text);
    static void clearRecentSearches();

    // --- Sort ---
    const SortingParameters& sorting() const { return listState_.sorting(); }
    // Stores the sorting with the database and sorts by it from now on.
    [[nodiscard]] bool setSorting(const SortingParameters& sorting);
    QString sortTitle() const { return sortTitle_; }
    // The sort title of the field: its name, or "Date Created" or "Date Modified".
    void takeSortTitle(qint64 fieldId);
    // The sort field menu: "Date Created" (-1), "Date Modified" (-2), then the sortable fields.
    QList<QPair<QString, qint64>> sortFields() const;

    // --- Records ---
    bool canAddRecord() const;
    bool canDeleteRecords() const;
    // A new record's values, created `now`.
    RecordValues newRecordValues(double now) const;
    // What the form and the table show when nothing is listed (or a new database's welcome).
    QString emptyText(const QString& databaseName) const;
    // The database's name without the bundle's extension.
    QString databaseName() const;

    // --- Writes ---
    void stampEditDate();
    // Writes these fields of the record and stamps the database; false when the store refused.
    bool saveRecordFields(qint64 recordId, const QList<qint64>& fieldIds,
                          const RecordValues& values);
    // An undo step's (field ID, value) pairs as a write of the fields still in the structure.
    QPair<QList<qint64>, RecordValues>
    recordStepValues(const QList<QPair<qint64, QVariant>>& fieldValues) const;
    // Whether the password of the record's field shows as text; false for no such record.
    bool setPasswordShown(qint64 recordId, qint64 fieldId, bool shown);

private:
    void normaliseCheckboxCaptions();

    DatabaseDocument& document_;
    FieldStructure structure_;
    RecordListState listState_;
    RecordList listed_;
    RowSelection selectedRows_;
    QString sortTitle_;
    int groupPosition_ = 0;
    bool loaded_ = false;
};
