#pragma once

#include "MergeCopies.h"
#include "MergeResolver.h"
#include "SmartGroupStore.h"
#include "StructureMapping.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class DatabaseDocument;

// The groups the merged copy carries from each side, chosen by their dates: smart-group rules
// follow the fields' new IDs, plain groups' members their records into the merged copy.
class MergedGroups {
    Q_DECLARE_TR_FUNCTIONS(MergedGroups)

public:
    // `mapping`: the kept structure and the other, written; `keptSide`: whose structure is
    // kept. Smart-group rules follow their fields through it.
    MergedGroups(const StructureMapping& mapping, MergeSide keptSide)
        : mapping_(mapping), keptSide_(keptSide)
    {
    }

    // `records`: those going into the merged copy, in the order they are written; `partners`:
    // each record's partner in the other copy. False when the user cancelled.
    bool choose(const MergeCopies& copies, const QList<MergedRecord>& records,
                const RecordPartners& partners, const MergeResolver& resolver);
    // The review rows of the smart groups both sides changed since the base in ways that
    // cannot stand together: the user picks one version.
    QList<GroupPair> contradictions(const MergeCopies& copies) const;
    // `written`: the merged copy's records, those made from `records` last and in their order.
    void followWrittenRecords(const QList<MergedRecord>& records, const RecordList& written);
    // This computer's groups first, then the other side's, each in its own order. False when
    // the merged copy refused a group.
    bool write(DatabaseDocument& merged) const;

private:
    struct CarriedGroup {
        QString name;
        bool smart = false;
        int match = 0;
        QList<SmartRule> rules;
        QList<qsizetype> members; // positions in the merged records
    };

    // Which sides changed a group both have since the base.
    struct Changes {
        bool here = false;
        bool other = false;
        bool herePlaceholder = false; // only the placeholder rule a field deletion left
        bool otherPlaceholder = false;
    };
    // The rules of a smart group both sides changed, fields by their place in the kept
    // structure.
    struct CombinedRules {
        QList<SmartRule> rules;
        int match = 0;
    };

    // A group of this computer and its version on the other side: under the same name, or
    // under the name one of them was given since the base (`name`, which the merged copy
    // takes); `baseName` is the name the base knows it by.
    struct Counterpart {
        const GroupEntry* theirs = nullptr;
        QString baseName;
        QString name;
    };
    // The groups each side renamed since the base, by new name: the base's name, which the
    // other side still has. A group the base had that a side no longer has is that side's
    // group that neither the base nor the other side knows, holding what the base had.
    struct Renames {
        QHash<QString, QString> here;
        QHash<QString, QString> other;
    };
    static Renames renamesSinceBase(const MergeCopies& copies);
    static QHash<QString, QString> renamedOn(const MergeCopies& copies, MergeSide side);
    static Counterpart counterpart(const GroupEntry& mine, const MergeCopies& copies,
                                   const Renames& renames);

    static Changes changesSinceBase(const GroupEntry& mine, const GroupEntry& theirs,
                                    const QString& baseName, const MergeCopies& copies);
    // Both sides' changes together; nothing when they contradict.
    std::optional<CombinedRules> combinedRules(const GroupEntry& mine, const GroupEntry& theirs,
                                               const QString& baseName,
                                               const MergeCopies& copies) const;
    CarriedGroup carry(const GroupEntry& group, const SmartGroupStore& copy, MergeSide side) const;
    // `group` of `side` is as both copies held it when they last met.
    static bool unchangedSinceBase(const GroupEntry& group, const SyncBase::Group& was,
                                   const MergeCopies& copies, MergeSide side);
    // A group both sides have, merged against the base: the side that changed it gives it, and
    // members added or removed on either side since are added or removed.
    CarriedGroup mergeBoth(const GroupEntry& mine, const GroupEntry& theirs,
                           const QString& baseName, const MergeCopies& copies,
                           const QList<MergedRecord>& records);
    // With a base: the groups in the order of the side that changed it since.
    void orderAsChanged(const MergeCopies& copies);
    // `byTime_` made once, from the merged records.
    void indexByTime(const QList<MergedRecord>& records);
    // Whether the copy of `side` holds a record of creation time `time`.
    bool holds(const MergeCopies& copies, MergeSide side, double time);
    // Whether both versions of the record of creation time `time` are kept.
    bool keptTwice(double time) const;
    // The merged records of `times` (creation times) as members, each once.
    void appendMembers(CarriedGroup& carried, const QList<double>& times,
                       const QList<double>& hereSorted, const QList<double>& otherSorted,
                       const QList<MergedRecord>& records, MergeSide side);

    const StructureMapping& mapping_;
    MergeSide keptSide_;
    QList<CarriedGroup> here_;
    QList<CarriedGroup> other_;
    // The base's name of each group a side renamed since, to the name it is carried under.
    QHash<QString, QString> renamedTo_;
    RecordList written_; // by position in the merged records
    // The merged records by creation time, made for the first group merged member by member.
    QList<std::pair<double, qsizetype>> byTime_;
    // The creation times of each copy's records, sorted, made for the first member looked up.
    QList<double> hereHeld_;
    QList<double> otherHeld_;
};
