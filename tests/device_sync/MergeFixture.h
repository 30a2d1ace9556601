#pragma once

// What the merge tests share: scripted answers for the dialogs, bundles made from the empty
// template, and a sync of two copies that, as the sync run does, puts the merged copy in the
// place of both.
#include "DatabaseMerge.h"

#include "DBManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <functional>
#include <optional>

namespace mergetest {

struct ScriptedResolver : MergeResolver {
    StructureChoice answer = StructureChoice::KeepThisComputer;
    int structureAsked = 0;
    QList<StructureRow> hereRows;
    QList<StructureRow> otherRows;
    std::function<bool(MergeReview&)> onReview;
    int reviewed = 0;
    MergeReview last;

    StructureChoice chooseStructure(const QList<StructureRow>& here,
                                    const QList<StructureRow>& other, const QString&) override
    {
        ++structureAsked;
        hereRows = here;
        otherRows = other;
        return answer;
    }
    bool reviewRecords(MergeReview& review) override
    {
        ++reviewed;
        const bool ok = onReview ? onReview(review) : true;
        last = review;
        last.hereStore = last.otherStore = nullptr;
        return ok;
    }
};

inline QString templatePath()
{
    return QStringLiteral(CARDEXO_TEMPLATES_DIR "/None.db");
}

// A bundle at `path` made from the empty template (or `source`).
inline bool makeBundle(const QString& path, const QString& source = templatePath())
{
    if (!QDir().mkpath(path + QStringLiteral("/images")))
        return false;
    const QString file = QDir(path).filePath(DBManager::kDatabaseFileName);
    if (!QFile::copy(source, file))
        return false;
    return QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// `to` becomes a copy of the bundle `from`, pictures and all.
inline bool copyBundle(const QString& from, const QString& to)
{
    if (QFileInfo::exists(to) && !QDir(to).removeRecursively())
        return false;
    if (!QDir().mkpath(to + QStringLiteral("/images")))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    }
    const QDir images(QDir(from).filePath(DBManager::kImagesFolderName));
    for (const QString& name : images.entryList(QDir::Files)) {
        if (!QFile::copy(images.filePath(name),
                         QDir(to).filePath(DBManager::kImagesFolderName + QLatin1Char('/') + name)))
            return false;
    }
    return true;
}

// Merges `here` with `other` into `work` and puts the result in the place of both; false, with
// the merge's text in `error`, when the merge failed (both copies then stay as they were).
// As the sync run does, each pair of copies keeps what both held when they last met.
inline bool syncCopies(MergeResolver& resolver, const QString& here, const QString& other,
                       const QString& work, bool cloudFolder, QString* error = nullptr)
{
    static QHash<QString, SyncBase> bases;
    const QString pair = here + QLatin1Char('\n') + other;
    QDir(work).removeRecursively();
    DatabaseMerge merge(resolver, templatePath(), cloudFolder);
    if (bases.contains(pair))
        merge.setBase(bases.value(pair));
    if (!merge.merge(here, other, work)) {
        if (error)
            *error = merge.errorText();
        return false;
    }
    if (!copyBundle(work, here) || !copyBundle(work, other))
        return false;
    if (std::optional<SyncBase> base = merge.takeMergedBase())
        bases.insert(pair, std::move(*base));
    return true;
}

} // namespace mergetest
