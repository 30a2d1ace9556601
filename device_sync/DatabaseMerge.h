#pragma once

#include "MergeResolver.h"

#include "DBManager.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// Merges this computer's copy and the other side's copy of one database into a new bundle: records
// paired by ID and creation time (the newer wins, unless both changed since the copies last met:
// then the user is asked), records without a partner kept or dropped by the sync dates, one
// structure kept, groups and display settings carried. The two copies are only read; the caller
// swaps the new bundle in. One object serves one sync run: the structure choice carries from one
// database to the next, as the dialog left it.
class DatabaseDocument;

class DatabaseMerge {
public:
    // `templatePath`: the empty database file a new bundle starts from.
    DatabaseMerge(MergeResolver& resolver, QString templatePath, bool iCloud = false);

    // False when the database is not to be synced (cancelled, unreadable copy, failed write);
    // `errorText` then says why and the target may hold a partial bundle for the caller to
    // remove.
    bool merge(const QString& hereBundle, const QString& otherBundle, const QString& targetBundle);
    const QString& errorText() const { return errorText_; }

    StructureChoice structureChoice() const { return structureChoice_; }
    void setStructureChoice(StructureChoice choice) { structureChoice_ = choice; }

    // --- Steps, public for their tests ---------------------------------------------------

    // Equal names, types, options, positions and neighbours, field by field, each as it is
    // meant rather than as it happens to be stored.
    static bool equalStructures(const FieldStructure& a, const FieldStructure& b);
    static QVariant meaningOfOptions(FieldType type, const QVariant& options);
    static QList<StructureRow> structureRows(const FieldStructure& structure);
    static QString iconForFieldType(FieldType type);
    // `field` is shown beside `previous`: each names the other.
    static bool sharesRow(const FieldDefinition& field, const FieldDefinition& previous);
    // Same type, and for a calculation or choose field the same formula or items.
    static bool compatibleFields(const FieldDefinition& source, const FieldDefinition& destination);
    static QVariant emptyValue(FieldType type);
    // The default for a record without a partner: `ownSync` and `otherSync` are the sync dates
    // of its own and the other copy, -1 when never synced.
    static bool keepUnpartnered(double created, double ownSync, double otherSync, bool iCloud);
    // A pair whose two records were both changed since the copies last met (`lastMet`: the
    // older of their sync dates, -1 when one never synced, and then never a conflict).
    static bool changedOnBothSides(double hereModified, double otherModified, double lastMet);
    static RecordPoster poster(const RecordDict& record, bool selected);
    static RecordPoster undatedPoster(const RecordDict& record, bool selected);
    static QString dateText(const QLocale& locale, double time);

    // Partner lookup over the other copy's records, built once.
    class Partners {
    public:
        explicit Partners(const RecordList& records);
        // The index of `record`'s partner: the same ID with the same creation time, else the
        // first record with the same creation time; -1 none. Times are the same when they are
        // stored the same.
        qsizetype find(const RecordDict& record) const;

    private:
        const RecordList& records_;
        QHash<qint64, qsizetype> byId_;
        QHash<double, qsizetype> byCreation_;
    };

private:
    struct MergedRecord {
        const RecordDict* record = nullptr;
        int copy = 0; // 1 this computer's, 2 the other side's
    };
    struct FieldMapEntry {
        qsizetype position = 0; // in the kept structure
        qint64 oldId = 0;
        qint64 newId = -1;
    };
    struct StructureMap {
        QList<FieldMapEntry> sourceMap;
        QList<FieldMapEntry> destinationMap;
    };
    struct CarriedGroup {
        QString name;
        bool smart = false;
        int match = 0;
        QList<SmartRule> rules;
        QList<GroupMember> members;
        QList<bool> translated;
        QHash<qint64, QList<qsizetype>> pending; // old record ID -> untranslated members
    };

    bool fail(const QString& text);
    bool review(const DBManager& here, const DBManager& other, QList<qint64>& hereKeep,
                QList<qint64>& otherKeep);
    bool build(const DBManager& here, const QList<qint64>& hereKeep, const DBManager& other,
               const QList<qint64>& otherKeep, const QString& target);
    // False when the merged copy refused the settings.
    // `changedHere`: the merged copy differs from this computer's, so it was edited now.
    static bool pickSettings(DatabaseDocument& merged, const DBManager& here,
                             const DBManager& other, bool changedHere);
    std::optional<StructureMap> mapStructure(DatabaseDocument& merged, const DBManager& source,
                                             const DBManager& destination);
    bool chooseGroups(const DBManager& here, const DBManager& other,
                      const QList<FieldMapEntry>& hereMap, const QList<FieldMapEntry>& otherMap,
                      const QList<MergedRecord>& records, QList<CarriedGroup>& hereGroups,
                      QList<CarriedGroup>& otherGroups);
    static std::optional<CarriedGroup> carryGroup(const GroupEntry& group, const DBManager& store,
                                                  const QList<FieldMapEntry>& map);
    bool writeRecords(DatabaseDocument& merged, const StructureMap& map,
                      const QList<MergedRecord>& records, const DBManager& here,
                      const DBManager& other, QList<CarriedGroup>& hereGroups,
                      QList<CarriedGroup>& otherGroups);
    bool createGroups(DatabaseDocument& merged, const QList<CarriedGroup>& groups);

    MergeResolver& resolver_;
    QString templatePath_;
    bool iCloud_ = false;
    StructureChoice structureChoice_ = StructureChoice::KeepThisComputer;
    QString errorText_;
};
