#pragma once

#include "CalculationToken.h"
#include "FieldDefinition.h"
#include "FieldOrderEntry.h"
#include "FieldValue.h"
#include "FontPreference.h"
#include "FontValue.h"
#include "GroupEntry.h"
#include "GroupMember.h"
#include "RecordDict.h"
#include "SQLiteHelper.h"
#include "SmartRule.h"
#include "SortingParameters.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The store object of one database bundle: a folder "<name>.cardexo" holding `database.db`
// and `images`. It keeps the structure, the records and the groups in memory; every operation
// opens the file, works and closes it again. Results are true/false, an ID or -1, or an empty
// value; nothing throws. One thread at a time may use an object; several objects may work on
// one bundle at once.
class DBManager {
public:
    DBManager();
    ~DBManager();
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    static inline const QString kDatabaseFileName = QStringLiteral("database.db");
    static inline const QString kImagesFolderName = QStringLiteral("images");

    // --- Bundle -----------------------------------------------------------------------------

    // Binds to the bundle, adds missing columns and tables, upgrades an old file once and loads
    // the structure.
    // A null path empties the object and answers true. A bundle without its file, or whose
    // file cannot be read through, answers false with the file unchanged; no file is made.
    bool openDB(const QString& bundlePath);
    // Binds without loading anything, for readers of dates, icon and appearance.
    bool openDBLazy(const QString& bundlePath);
    // True after a successful openDB with a path: records may be loaded and written.
    bool structureLoaded() const;

    const QString& dbName() const { return dbName_; } // folder name with extension
    const QString& dbPath() const { return dbPath_; }
    // After the bundle folder was moved to `newName` in the same parent folder.
    void renameDB(const QString& newName);
    void setUserVersion(qint64 version);
    // Deletes the picture files that no record names.
    void removeDanglingImages();

    QString imagesPath() const;
    QString imagePath(qint64 imageId) const;
    QString fullResolutionImagePath(qint64 imageId) const; // the "_FR" copy

    // --- Structure --------------------------------------------------------------------------

    // Sorted by INDX; one list object for the life of the store object.
    const FieldStructure& dbStructure() const { return dbStructure_; }
    const FieldDefinition* fieldDictionaryForID(qint64 fieldId) const;
    qint64 lastFieldIndex() const;
    // The field options as the file holds them, by field ID (dbStructure() gives some of them
    // in the form they stand for, such as [] as [true]); empty when the file cannot be read.
    QHash<qint64, QVariant> storedFieldStructures() const;

    // The new field ID, or -1. Entries of `fieldsOrder` whose ID or ADJ is -1 get the new ID.
    qint64 addDbFieldLabel(const QString& label, FieldType type, const QVariant& structure,
                           FieldOrder& fieldsOrder);
    qint64 addDbFieldLabel(const QString& label, FieldType type, const QVariant& structure);
    bool setdbFieldLabel(const QString& label, qint64 fieldId);
    bool setdbFieldLabel(const QString& label, qint64 fieldId, const QVariant& structure);
    // `updateFields`: remap record values and smart-group rules by item text.
    bool setdbChooseFieldLabel(const QString& label, qint64 fieldId, const QStringList& items,
                               bool updateFields);
    bool deletedbFieldAtIndex(qint64 fieldId);
    bool setFieldsOrder(const FieldOrder& order);
    void setdbFieldListViewColSize(qint64 width, qint64 fieldId);
    void setdbFieldListViewHidden(bool hidden, qint64 fieldId);

    // --- Records ----------------------------------------------------------------------------

    // Loads all records, then the groups. False, with nothing changed, when the last open
    // failed or was lazy, or the records cannot be read completely.
    bool loadDbData();
    // In table order; one list object for the life of the store object.
    const RecordList& dbData() const { return dbData_; }

    // Each record: one FieldValue per field in structure order, then the creation-time and
    // modification-time entries. All or nothing, in one transaction.
    bool addRecordsToDb(const QList<RecordValues>& records);
    qint64 addRecordToDb(const RecordValues& record); // the new record ID, or -1
    // A creation or modification time as it is written: six fraction digits. A file written
    // elsewhere may hold more; two times are the same when they are written the same.
    static double storedTime(double seconds);
    // Adds `count` records straight to the table, in one transaction, keeping none of them in
    // memory: for filling a database nobody has loaded. `fill(i, values, created)` gives record
    // i: one value per field in structure order (no pictures), stored as addRecordsToDb() stores
    // it, and its creation time; it is never modified.
    bool appendRecordsUnloaded(
        qsizetype count,
        const std::function<void(qsizetype, QVariantList& values, double& created)>& fill);
    bool modifyRecordFields(const QList<qint64>& fieldIds, const RecordValues& record,
                            qint64 recordId);
    bool deleteRecordWithIDs(const QList<qint64>& recordIds);
    // Rows and pictures only: the lists in memory stay as they are.
    bool lazyDeleteRecords(const RecordList& records);

    QList<qint64> recordIDs() const;
    qsizetype recordIndexForID(qint64 recordId) const; // -1 when not found
    RecordPtr recordDataForID(qint64 recordId) const;  // nullptr when not found
    static QVariant dataForField(qint64 fieldId, const RecordDict& record);
    QVariant dataForField(qint64 fieldId, qint64 recordId) const;
    // In memory only.
    static void setData(const QVariant& value, qint64 fieldId, RecordDict& record);
    void setData(const QVariant& value, qint64 fieldId, qint64 recordId);

    // Lookups in a FieldValue list.
    static FieldStructure recordStructure(const RecordValues& record);
    static QList<qint64> fieldsIDsForRecord(const RecordValues& record);
    static qsizetype indexOfFieldID(qint64 fieldId, const RecordValues& record); // -1 none
    static int fieldTypeForFieldAtIndex(qsizetype position, const RecordValues& record);
    static QVariant dataForField(qint64 fieldId, const RecordValues& record);
    static QImage imageForFieldID(qint64 fieldId, const RecordValues& record);
    static QImage hiResImageForFieldID(qint64 fieldId, const RecordValues& record);

    // A random ID from 1 to 2^31 - 1 that no picture file of the bundle uses.
    qint64 uniqueImageID() const;

    // --- Calculations -----------------------------------------------------------------------

    // `values`: decimal field ID -> value text. The empty text when the formula is incomplete
    // or a value is missing.
    static QString calcExpression(const Formula& tokens, const QHash<QString, QString>& values);
    bool shouldRebuildCalculationFields(qint64 fieldId) const;
    bool rebuildAllCalculation();

    // --- Dates and icon ---------------------------------------------------------------------

    void createGeneralInfoTable();
    // An invalid date writes 0 (unset).
    void setCreationDate(const QDateTime& date);
    void setEditDate(const QDateTime& date);
    void setSyncDate(const QDateTime& date);
    // [creation, edit, sync] in seconds since 1970, each -1 when unset or unreadable.
    QList<double> getDates() const;
    QDateTime creationDate() const; // unset reads as 1970-01-01
    QDateTime editDate() const;
    QDateTime syncDate() const;
    static QDateTime dateFromNumber(double seconds);

    // Null when the bundle holds no icon picture; the default icon when it cannot be read.
    QImage getIcon() const;
    QDateTime getIconDate() const;    // invalid when never set
    bool setIcon(const QImage& icon); // a null image removes the icon
    static void setDefaultIcon(const QImage& icon);
    static QImage defaultIcon();

    // --- Appearance and sorting -------------------------------------------------------------

    // Getters read the file every time and answer the default when it cannot be read; setters
    // stamp the card or background change time with the value and answer whether it was
    // stored. Fonts are plain {name, size} values (FontValue::installedFont() gives one to draw).
    std::optional<FontValue> getLabelFont() const; // nothing: no font
    bool setLabelFont(const std::optional<FontValue>& font);
    std::optional<FontValue> getTextFont() const;
    bool setTextFont(const std::optional<FontValue>& font);
    QColor getLabelColor() const;
    bool setLabelColor(const QColor& color);
    QColor getTextColor() const;
    bool setTextColor(const QColor& color);
    bool getLabelShadow() const;
    bool setLabelShadow(bool shadow);
    QColor getLabelShadowColor() const;
    bool setLabelShadowColor(const QColor& color);
    bool getTextShadow() const;
    bool setTextShadow(bool shadow);
    QColor getTextShadowColor() const;
    bool setTextShadowColor(const QColor& color);
    bool getFieldEdges() const;
    bool setFieldEdges(bool edges);
    bool getCreateEditDateDisplay() const;
    bool setCreateEditDateDisplay(bool display);
    QDateTime getLayoutDate() const; // invalid when never set

    // 0 standard look, 1 colour, 2 picture. The three background setters queue
    // the background-changed notification after a successful write.
    qint64 getBackgroundMode() const;
    bool setBackgroundMode(qint64 mode);
    QColor getBackgroundColor() const;
    bool setBackgroundColor(const QColor& color);
    QImage getBackgroundImage() const; // null: no picture
    // Read for showing at most `pixels` wide and high, possibly larger (Pictures::decodeForSize).
    QImage getBackgroundImageForSize(int pixels) const;
    bool setBackgroundImage(const QImage& image); // a null image clears the picture
    // No path, or a file that holds no picture, clears the picture.
    bool setBackgroundImageWithPath(const QString& path);
    QDateTime getBackgroundDate() const;

    // While one lives, the getters above read through one connection instead of opening the
    // file for each value (a card form being built reads a dozen). Short-lived, on the
    // store's thread; an inner one leaves the outer one's connection in use.
    class LayoutReads {
    public:
        explicit LayoutReads(const DBManager& store);
        ~LayoutReads();
        LayoutReads(const LayoutReads&) = delete;
        LayoutReads& operator=(const LayoutReads&) = delete;

    private:
        const DBManager& store_;
        SqlConnection db_;
        bool outermost_ = false;
    };

    static QColor defaultLabelColor();
    static QColor defaultTextColor();
    static QColor defaultBackgroundColor();
    // Makes sure `layout_info` exists with its stamp columns.
    static bool checkAndCreateBackgroundDate(SqlConnection& db);

    // Creates the table with its row when missing; a field that no longer exists reads as 1.
    SortingParameters sortingParameters() const;
    void setSortingParameters(const SortingParameters& parameters);

    // --- Companion display preferences ------------------------------------------------------

    FontPreference getCompanionLabelFontPreferences() const;
    FontPreference getCompanionValueFontPreferences() const;
    bool setCompanionLabelFontPreferences(const FontPreference& preference);
    bool setCompanionValueFontPreferences(const FontPreference& preference);
    QDateTime getCompanionFontPreferencesDate() const; // invalid when never set
    bool setCompanionBackgroundSource(qint64 source);
    bool setCompanionBackgroundImage(const QImage& image); // a null image clears it
    QImage getCompanionBackground() const;
    qint64 getCompanionBackgroundSource() const;
    QDateTime getCompanionBackgroundDate() const;
    static bool createCompanionFontPreferencesTable(SqlConnection& db);
    static bool createCompanionBackgroundTable(SqlConnection& db);

    // --- Groups -----------------------------------------------------------------------------

    // As handed out (member records) and as stored; one list object each for the life of the
    // store object, always of the same length and order.
    const GroupList& groups() const { return groupsArray_; }
    const GroupList& lowLevelGroups() const { return lowLevelGroups_; }
    // Fills both lists from the file; expects them empty.
    void loadGroupsTable();

    // Positions count from 0 in both lists. Every operation writes the file first and changes
    // the lists only after the write succeeded.
    bool createGroup(const QString& name, const RecordList& records, qint64 index);
    bool deleteGroup(qint64 index);
    bool deleteAllGroups();
    // `group`: an entry of groups().
    bool renameGroup(const GroupEntry& group, const QString& name);
    // Plain groups only; records already in the group are skipped.
    bool insertRecords(const RecordList& records, qint64 groupIndex);
    bool removeRecords(const RecordList& records, qint64 groupIndex);
    bool removeRecordsFromAllGroups(const RecordList& records);
    // Every group once, each by its current position and name, in the new order.
    bool setGroupsOrder(const QList<GroupOrderEntry>& order);
    // 1970-01-01 when no group has the name or the file cannot be read.
    QDateTime dateForGroupName(const QString& name) const;

    // A new smart group has no members until it is rebuilt.
    bool createSmartGroup(const QString& name, const QList<SmartRule>& rules, qint64 index,
                          int match);
    // `group`: an entry of groups(). Members are not recomputed.
    bool editSmartGroup(const GroupEntry& group, int match, const QList<SmartRule>& rules,
                        const QString& name);
    void rebuildSmartGroupAtIndex(qint64 index);
    // `stored`: an entry of lowLevelGroups().
    void rebuildSmartGroup(const GroupEntry& stored);
    void checkRecordForAllSmartGroups(const RecordPtr& record);
    void removeRecordsFromAllSmartGroups(const RecordList& records);
    // The rules of the group at that position (empty for a plain group); nothing outside.
    std::optional<QList<SmartRule>> rulesArrayForSmartGroupAtIndex(qint64 index) const;
    // The rules of the first group with exactly that name.
    std::optional<QList<SmartRule>> rulesArrayForSmartGroupName(const QString& name) const;
    // True, writing nothing, when an equal rule is there already.
    bool insertRule(const SmartRule& rule, const GroupEntry& stored);

private:
    enum class State { Empty, Lazy, Open, OpenFailed };

    void resetForOpen();
    bool loadStructure(SqlConnection& db, FieldStructure& into);
    bool checkStructureColumns(SqlConnection& db);
    static bool recordsReadable(SqlConnection& db);
    void handleOldVersion(qint64 version);
    bool removeDanglingImagesInDatabase(SqlConnection& db);
    void convertImagesToJPEG();
    bool writeFieldOrder(const FieldOrder& order, SqlConnection& db);
    void applyFieldOrder(const FieldOrder& order);
    FieldDefinition* mutableField(qint64 fieldId);
    // The memory side of a rename with a new structure value.
    void updatedbFieldLabel(const QString& label, qint64 fieldId, const QVariant& structure);
    void setListViewColumn(qint64 width, qint64 fieldId);
    void deleteImageFiles(qint64 imageId) const;
    void deleteRecordImages(const RecordDict& record) const;

    // Group and smart-group hooks of the structure and record operations.
    void checkRuleFromSmartGroupsForFieldID(qint64 fieldId);
    void deleteRuleFromSmartGroupsForFieldID(qint64 fieldId);
    // Remaps the rules on a choose field on the open transaction; false when a write failed.
    bool updateSmartGroupRulesForPickerField(qint64 fieldId, const QStringList& oldItems,
                                             const QStringList& newItems, SqlConnection& db,
                                             QList<QPair<qsizetype, QList<SmartRule>>>& remapped);
    // The rows of `records` are gone: drop them from every group.
    void forgetDeletedRecordsInGroups(const RecordList& records);

    // Appearance steps.
    static bool checkLayoutInfoTable(SqlConnection& db);
    static bool checkFieldsInLayoutInfoTable(const QStringList& columns, SqlConnection& db);
    SqlConnection openDBForLayoutFields(const QStringList& columns) const;
    template <typename Read> bool readLayoutField(const QString& column, Read read) const;
    bool updateLayoutFields(const SqlAssignments& assignments) const;
    qint64 getIntegerFromLayoutField(const QString& column, qint64 defaultValue) const;
    bool setIntegerForLayoutField(qint64 value, const QString& column, const QString& dateColumn);
    QColor getColorFromLayoutField(const QString& column, const QColor& defaultColor) const;
    bool setColorForLayoutField(const QColor& color, const QString& column,
                                const QString& dateColumn);
    std::optional<FontValue> getFontFromLayoutField(const QString& column) const;
    bool setFontForLayoutField(const std::optional<FontValue>& font, const QString& column);
    QImage getImageFromLayoutField(const QString& column) const;
    bool setImageForLayoutField(const QImage& image, const QString& column,
                                const QString& lengthColumn, const QString& dateColumn);
    QDateTime getDateFromLayoutField(const QString& column) const;
    void announceBackgroundChange(const QString& key, const QVariant& value) const;
    static bool checkSortTable(SqlConnection& db);

    // Companion steps.
    SqlConnection openWithCompanionTable(const QString& table) const;
    template <typename Read> void readFirstCompanionRow(const QString& sql, Read read) const;
    FontPreference companionFontPreference(const QString& prefix) const;
    bool setCompanionFontPreference(const QString& prefix, const FontPreference& preference);

    // Group steps.
    void createGroupsTable() const;
    bool readGroupsTable(GroupList& stored, QList<qint64>& rowIds) const;
    bool renumberGroups(GroupList& stored, const QList<qint64>& rowIds);
    static bool updateGroupRow(qint64 position, const SqlAssignments& assignments,
                               SqlConnection& db);
    static bool setArrayForGroup(const GroupEntry& stored, SqlConnection& db);
    bool setArrayForGroup(qsizetype index, const GroupEntry& replacement);
    // Takes the records out of the handed-out members of every plain (or smart) group.
    void dropHandedOutRecords(const RecordList& records, bool smartGroups);
    void renumberGroupLists();
    static qsizetype indexOfGroup(const GroupEntry& group, const GroupList& list);
    bool insertGroup(GroupEntry stored, GroupEntry handedOut, qint64 index);
    bool renameGroupAtIndex(qsizetype index, const QString& name);
    bool removeRecordWithIDs(const QSet<qint64>& recordIds, qsizetype index);

    // Smart-group steps.
    // The records of `records` that pass each group's rules, in their order.
    static QList<RecordList> filterRecords(const RecordList& records,
                                           const QList<const GroupEntry*>& groups);
    static RecordList checkRecords(const RecordList& records, const GroupEntry& stored);
    void rebuildAllSmartGroups();
    bool setRulesForGroup(qsizetype index, const QList<SmartRule>& rules);
    // Drops the rules that no longer fit their field (only those on `field` when given) and
    // gives an emptied group the default rule; true when a rule was dropped.
    bool validateSmartGroup(qsizetype index, const FieldDefinition* field);
    void applyRemappedRules(const QList<QPair<qsizetype, QList<SmartRule>>>& remapped);

    // The connection of the live LayoutReads; a copy of the store does not share it.
    struct HeldConnection {
        SqlConnection* db = nullptr;
        HeldConnection() = default;
        HeldConnection(const HeldConnection&) {}
        HeldConnection& operator=(const HeldConnection&) { return *this; }
    };

    State state_ = State::Empty;
    mutable HeldConnection layoutReads_;
    QString dbName_;
    QString dbPath_;
    FieldStructure dbStructure_;
    RecordList dbData_;
    GroupList groupsArray_;
    GroupList lowLevelGroups_;
};
