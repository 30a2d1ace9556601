#pragma once

#include "DBManager.h"
#include "SmartRule.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What one database held when this computer's copy and one other side's copy last met (the
// device, or the cloud folder): the merge decides every difference against it instead of by
// clocks. Kept on this computer only, one file per database and other side; a file that is
// missing or cannot be read is no base.
struct SyncBase {
    // A record is known by its creation time as stored: every copy and every merge keeps it.
    struct Record {
        double created = 0;
        double modified = 0;
    };
    struct Field {
        qint64 id = 0; // in both copies as they were then
        QString name;
        qint64 type = 0;
        // In this computer's copy since: a merge with another side numbers fields anew. 0:
        // `id`; -1: the field is gone there.
        qint64 hereId = 0;

        qint64 idHere() const { return hereId == 0 ? id : hereId; }
    };
    struct Group {
        QString name;
        bool smart = false;
        int match = 0;
        QList<double> members; // creation times of the member records, in order
        QList<SmartRule> rules;
    };

    double creation = -1; // the database's creation date, the same in both copies
    double syncDate = -1; // the sync date both copies carried
    // The sync date of this computer's copy whose field IDs `Field::idHere()` gives (-1:
    // never synced); nothing: `syncDate`; kUnknownIds when they are not known.
    static constexpr double kUnknownIds = -2;
    std::optional<double> hereSyncDate;

    double syncDateHere() const { return hereSyncDate.value_or(syncDate); }
    QList<Record> records; // rising creation times
    QList<Field> fields;   // in order
    QList<Group> groups;   // in order

    // Whether a copy of sync date `copySyncDate` and sync history `history`
    // (DatesAndIconStore::syncHistory) came out of this meeting, edited or merged with others
    // since (`here`: this computer's copy, whose sync date the base follows through its merges
    // with other sides). The meeting's date is its identity, which both copies carried: never
    // which date is later, as a copy put back from a backup, or brought from another computer,
    // may carry any date.
    bool heldBy(const QList<double>& history, double copySyncDate, bool here) const;
    // Two stored times of one moment, one perhaps written with fewer digits than the other.
    static bool sameTime(double a, double b);

    // The record of `created` (a stored time); null when the base had none.
    const Record* record(double created) const;
    // The same, looked for at `near` first, which then moves past the record found: records
    // asked for in rising creation times are found without a search.
    const Record* record(double created, qsizetype& near) const;
    const Group* group(const QString& name) const;
    qsizetype fieldIndex(qint64 id) const; // -1 when none
    // By this computer's field ID as `hereId` gives it.
    qsizetype fieldIndexHere(qint64 id) const;
    // This computer's copy of sync date `before` was replaced by a merge with another side,
    // which gave its fields the IDs `newIds` (by old ID) and the copy the sync date `after`.
    void followThisComputer(double before, const QHash<qint64, qint64>& newIds, double after);
    // The same, the copy unchanged but for its sync date: a copy to a side that had none.
    void followThisComputer(double before, double after);

    // What `store` holds, loaded, as a base.
    static SyncBase fromStore(const DBManager& store);
    // The bundle read; nothing when it cannot be.
    static std::optional<SyncBase> fromBundle(const QString& bundle);

    // The file of database `name` with the other side `side` ("CloudFolder", or the device).
    static QString pathFor(const QString& side, const QString& name);
    // Nothing also for a file written under another name: a base the library took along when
    // the database was renamed would meet a copy of the new name that did not come from it.
    static std::optional<SyncBase> read(const QString& path);
    // Removes the bases of database `name` with every side but `side`: this computer's copy was
    // replaced by `side`'s, which never met them.
    static void forgetOtherSides(const QString& side, const QString& name);
    // The files of database `name` with every side but `side` that exist.
    static QStringList otherSidePaths(const QString& side, const QString& name);
    // Written whole or not at all: a temporary file flushed to disk, then renamed in, then the
    // folder flushed.
    bool write(const QString& path) const;

    // A base whose file is written and flushed on another thread while both copies are still
    // being put in place, and renamed in only by `putInPlace`, once they are: removed
    // otherwise.
    class Staging {
    public:
        Staging(std::optional<SyncBase> base, const QString& path);
        ~Staging();
        Staging(const Staging&) = delete;
        Staging& operator=(const Staging&) = delete;
        bool putInPlace();

    private:
        QString path_;
        QFuture<bool> staged_;
        bool placed_ = false;
    };

private:
    // The two halves of `write`: the temporary file written and flushed; then renamed in and
    // the folder flushed. `dropStaged` removes a temporary file that is not to be put in place.
    bool stage(const QString& path) const;
    static bool putInPlace(const QString& path);
    static void dropStaged(const QString& path);
    // `writtenAs`: the file name the base was written under, where the file keeps it.
    static std::optional<SyncBase> readCompact(QByteArrayView bytes, QString& writtenAs);
    static std::optional<SyncBase> readFirstForm(QByteArrayView bytes);
    // The fields and groups; `compact`: each field with this computer's ID (else they may
    // follow the groups, as the first form kept them), then the file name where there is one.
    static bool readStructure(const QByteArray& bytes, SyncBase& base, bool compact,
                              QString* writtenAs = nullptr);
    QByteArray compactBytes(const QString& fileName) const;
};
