#pragma once

#include "DBManager.h"
#include "SmartRule.h"

#include <QList>
#include <QString>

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
    };
    struct Group {
        QString name;
        bool smart = false;
        int match = 0;
        QList<double> members; // creation times of the member records, in order
        QList<SmartRule> rules;
    };

    double creation = -1;  // the database's creation date, the same in both copies
    double syncDate = -1;  // the sync date both copies carried
    QList<Record> records; // rising creation times
    QList<Field> fields;   // in order
    QList<Group> groups;   // in order

    // The record of `created` (a stored time); null when the base had none.
    const Record* record(double created) const;
    const Group* group(const QString& name) const;
    qsizetype fieldIndex(qint64 id) const; // -1 when none

    // What `store` holds, loaded, as a base.
    static SyncBase fromStore(const DBManager& store);
    // The bundle read; nothing when it cannot be.
    static std::optional<SyncBase> fromBundle(const QString& bundle);

    // The file of database `name` with the other side `side` ("CloudFolder", or the device).
    static QString pathFor(const QString& side, const QString& name);
    static std::optional<SyncBase> read(const QString& path);
    // Removes the bases of database `name` with every side but `side`: this computer's copy was
    // replaced by `side`'s, which never met them.
    static void forgetOtherSides(const QString& side, const QString& name);
    // Written whole or not at all: a temporary file flushed to disk, then renamed in, then the
    // folder flushed.
    bool write(const QString& path) const;
};
