#pragma once

#include "MergeResolver.h"
#include "SyncBase.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>

// Merges this computer's copy and the other side's copy of one database into a new bundle: the
// structures compared (the user picks one when they differ), then the records each side keeps
// reviewed (`RecordReview`), then the merged bundle written (`MergedBundleWriter`). The two
// copies are only read; the caller swaps the new bundle in. One object serves one sync run: the
// structure choice carries from one database to the next, as the dialog left it.
class DatabaseMerge {
    Q_DECLARE_TR_FUNCTIONS(DatabaseMerge)

public:
    // `templatePath`: the empty database file a new bundle starts from.
    DatabaseMerge(MergeResolver& resolver, QString templatePath, bool cloudFolder = false);

    // False when the database is not to be synced (cancelled, unreadable copy, failed write);
    // `errorText` then says why and the target may hold a partial bundle for the caller to
    // remove.
    bool merge(const QString& hereBundle, const QString& otherBundle, const QString& targetBundle);
    const QString& errorText() const { return errorText_; }

    // What the two copies of the next database held when they last met, or nothing: the
    // merge then decides as it can without (nothing kept on one side only is dropped).
    void setBase(std::optional<SyncBase> base) { base_ = std::move(base); }
    // After a merge: what both sides hold once the merged copy has replaced them.
    std::optional<SyncBase> takeMergedBase() { return std::exchange(mergedBase_, std::nullopt); }
    const std::optional<SyncBase>& mergedBase() const { return mergedBase_; }
    // Before takeMergedBase(): `base`, of this database with a third side, follows this
    // computer's fields to the IDs the merged copy gave them.
    void followThisComputer(SyncBase& base) const;

    // How many copies the merges of this run of the program read with their records' values.
    struct TestHook {
        static int valueReads();
    };

    StructureChoice structureChoice() const { return structureChoice_; }
    void setStructureChoice(StructureChoice choice) { structureChoice_ = choice; }

private:
    bool fail(const QString& text);

    MergeResolver& resolver_;
    QString templatePath_;
    bool cloudFolder_ = false;
    StructureChoice structureChoice_ = StructureChoice::KeepThisComputer;
    QString errorText_;
    std::optional<SyncBase> base_;
    std::optional<SyncBase> mergedBase_;
    double hereSyncBefore_ = -1;
    QHash<qint64, qint64> hereFieldIds_; // this computer's old field IDs: their merged ones
};
