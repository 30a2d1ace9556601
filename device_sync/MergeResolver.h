#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DBManager;

// The structure to keep when the two copies of a database differ.
enum class StructureChoice : int {
    Skip = -2,            // the database is not synced
    TakeOther = -1,       // the dialog's "Use the Other Structure" button: the other side's
    KeepThisComputer = 0, // this computer's
    KeepOther = 1,        // the other side's
};

// One field, or two shown side by side, of a structure as the structure dialog lists it.
struct StructureRowField {
    QString icon; // image resource name; empty for a type without one
    QString label;
    bool operator==(const StructureRowField&) const = default;
};
using StructureRow = QList<StructureRowField>;

// One row of the review lists.
struct RecordPoster {
    QString text;          // the main field's value
    qint64 id = 0;         // RECID in its copy
    QString dateText;      // modification time, else creation time; empty when neither is set
    bool selected = false; // the record goes into the merged copy
    double time = 0;       // the time the date text shows
    // A record of the structure not kept: its fields whose value the kept structure cannot
    // take.
    QStringList lostFields;
};

// A record of this computer's copy and its partner in the other copy; the two flags are
// independent.
struct RecordPair {
    RecordPoster here;
    RecordPoster other;
    // Both were changed since the copies last met: the user decides, the newer ticked.
    bool conflict = false;
    // Where the record of the other structure is ticked (or may be, in a conflict): the
    // fields whose value in it cannot be carried, those the kept structure lacks and those
    // whose value does not read as the kept field's type (the kept side's value stands in).
    QStringList lostFields;

    bool needsReview() const { return conflict || !lostFields.isEmpty(); }
};

// A smart group both sides changed since they last met in ways that cannot stand together:
// the ticked version is kept, the newer ticked at first.
struct GroupPair {
    QString name;
    RecordPoster here; // the text describes the version; no record ID
    RecordPoster other;
};

// What the review dialog shows and changes: its flags are the decisions the merge applies.
struct MergeReview {
    QString databaseName;
    QList<RecordPair> pairs;
    QList<RecordPoster> hereOnly;
    QList<RecordPoster> otherOnly;
    QList<GroupPair> smartGroups;
    const DBManager* hereStore = nullptr;
    const DBManager* otherStore = nullptr;

    bool hasConflicts() const
    {
        if (!smartGroups.isEmpty())
            return true;
        for (const RecordPair& pair : pairs)
            if (pair.needsReview())
                return true;
        return false;
    }
};

// The user's part in a merge: the dialogs in the program, scripted answers in tests. Called on
// the merge's thread; an implementation that shows a dialog waits for its answer.
class MergeResolver {
public:
    virtual ~MergeResolver() = default;
    virtual StructureChoice chooseStructure(const QList<StructureRow>& here,
                                            const QList<StructureRow>& other,
                                            const QString& databaseName) = 0;
    // Shown when some record has no partner, was changed on both sides or would lose a value to
    // the kept structure. False: cancelled,
    // the database is not synced.
    virtual bool reviewRecords(MergeReview& review) = 0;
    // Polled between steps: true ends the merge unsuccessfully.
    virtual bool cancelled() const { return false; }
    // Told before each picture of an old file is converted in the merged copy: `done` of
    // `total`, then `total` of `total`.
    virtual void convertingPictures(qsizetype done, qsizetype total,
                                    const QString& databaseName) const
    {
        Q_UNUSED(done)
        Q_UNUSED(total)
        Q_UNUSED(databaseName)
    }
};
