#pragma once

#include "MergeCopies.h"
#include "MergeResolver.h"
#include "RecordReview.h"
#include "RecordRowCopy.h"
#include "StoreCore.h"
#include "SyncBase.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class DatabaseDocument;
class MergedGroups;
class StructureMapping;

// Builds the merged copy: a new bundle made from the empty template and written through a
// document of its own, with the display settings of the newer side, the kept structure, the
// kept records of both sides with their pictures, the groups, the calculations and the sync
// date.
class MergedBundleWriter {
    Q_DECLARE_TR_FUNCTIONS(DatabaseMerge)

public:
    // `templatePath`: the empty database file; `keptSide`: whose structure is kept.
    MergedBundleWriter(const MergeResolver& resolver, const QString& templatePath,
                       MergeSide keptSide);

    // `kept`: the records each side keeps and their partners; `mapping`: the kept structure,
    // not yet written. True once the bundle is written and on disk, ready to be proven. False,
    // with errorText(), when cancelled or refused; `target` may then hold a partial bundle.
    bool write(const MergeCopies& copies, const RecordReview::Kept& kept, StructureMapping& mapping,
               const QString& target);
    const QString& errorText() const { return errorText_; }

    // Tests compare the merged copies written with and without the copy of whole records in
    // SQL: without it, every record is written one by one.
    struct TestHook {
        static void setRowCopy(bool on);
        // How many sides the writes of this run of the program read with all their values.
        static int valueReads();
    };
    // After a write: what the merged copy holds, the base of both sides once it replaced them.
    std::optional<SyncBase>& mergedBase() { return mergedBase_; }

private:
    bool fail(const QString& text);
    bool makeBundle(const QString& target, const StoreCore& here);
    // The creation date of the two copies as they store it, not as a date of the settings.
    static bool keepCreation(DatabaseDocument& merged, const MergeCopies& copies);
    // The sync history the merged copy holds.
    static QList<double> historyAfter(const MergeCopies& copies);
    // `changedHere`: the merged copy differs from this computer's, so it was edited now.
    static bool pickSettings(DatabaseDocument& merged, const MergeCopies& copies, bool changedHere);
    bool writeRecords(DatabaseDocument& merged, const StructureMapping& mapping,
                      const QList<MergedRecord>& records, const MergeCopies& copies,
                      const RecordPartners& partners, MergedGroups& groups);
    // The fields each side's records went over by, whole, for here and for the other side.
    using SideColumns = std::array<QList<RecordRowCopy::Column>, 2>;
    // For here and for the other side: every record that went over whole kept its ID.
    using SameIds = std::array<bool, 2>;
    // For here and for the other side: the records that go over whole but are added one by one
    // (a picture, say), each to be given back its values and times as its side holds them, and
    // the fields they go over by.
    struct HeldRows {
        SideColumns columns;
        std::array<QList<RecordRowCopy::Row>, 2> rows;
    };
    // Copies the records each side gives whole by SQL, under the IDs of their places; the
    // places of the others, and of those the copy left out, go into `oneByOne` in order, those
    // the copy left out also into `held`.
    bool copyWholeRecords(DatabaseDocument& merged, const StructureMapping& mapping,
                          const QList<MergedRecord>& records, const MergeCopies& copies,
                          const QHash<const RecordDict*, double>& twins,
                          const QList<qsizetype>& positions, QList<qsizetype>& oneByOne,
                          SideColumns& sideColumns, SameIds& sameIds, HeldRows& held);
    // The values the sides left unread that the merged copy needs: every value of a record
    // written one by one, and of the records that went over whole the values its calculations
    // read and hold, or every value where a smart group may match them.
    bool readNeededValues(const MergeCopies& copies, const StructureMapping& mapping,
                          const QList<MergedRecord>& records, const QList<qsizetype>& oneByOne,
                          const SideColumns& sideColumns, const FieldStructure& fields);
    // The records that went over whole (all but those of `oneByOne`, rising), as a load of the
    // copy reads them.
    static RecordList copiedRecords(const QList<MergedRecord>& records, const MergeCopies& copies,
                                    const SideColumns& sideColumns, const SameIds& sameIds,
                                    const QList<qsizetype>& oneByOne);
    // The new creation time of each record of the other side kept beside its partner.
    static QHash<const RecordDict*, double> twinTimes(const QList<MergedRecord>& records,
                                                      const RecordPartners& partners);
    // The pictures that came from a side still awaiting its one-time upgrade get it here, in
    // the merged copy: the sides themselves are only read.
    bool convertOldPictures(const DatabaseDocument& merged, const QList<qint64>& pictures,
                            const QString& databaseName);

    const MergeResolver& resolver_;
    QString templatePath_;
    MergeSide keptSide_;
    QString errorText_;
    std::optional<SyncBase> mergedBase_;
};
