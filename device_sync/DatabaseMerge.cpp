#include "DatabaseMerge.h"

#include "ClosedBundle.h"
#include "DatesAndIconStore.h"
#include "MergeCopies.h"
#include "MergedBundleWriter.h"
#include "RecordReview.h"
#include "StructureMapping.h"

#include <QFileInfo>

namespace {

double syncDateOf(const DatesAndIconStore& copy)
{
    return copy.getDates().value(2, -1);
}

} // namespace

DatabaseMerge::DatabaseMerge(MergeResolver& resolver, QString templatePath, bool cloudFolder)
    : resolver_(resolver), templatePath_(std::move(templatePath)), cloudFolder_(cloudFolder)
{
}

bool DatabaseMerge::fail(const QString& text)
{
    errorText_ = text;
    return false;
}

bool DatabaseMerge::merge(const QString& hereBundle, const QString& otherBundle,
                          const QString& targetBundle)
{
    errorText_.clear();
    const QString name = QFileInfo(hereBundle).completeBaseName();
    // An unreadable copy must not merge as an empty one: the result replaces both sides. Both
    // are only read: an old file's pictures are converted in the merged copy instead.
    ClosedBundle hereCopy;
    ClosedBundle otherCopy;
    if (!hereCopy.openAsItIs(hereBundle))
        return fail(tr("The copy of “%1” on this computer cannot be opened.").arg(name));
    if (!otherCopy.openAsItIs(otherBundle))
        return fail(tr("The other copy of “%1” cannot be opened.").arg(name));
    const DBManager& here = hereCopy.store();
    const DBManager& other = otherCopy.store();

    const bool sameStructures =
        StructureMapping::equalStructures(here.dbStructure(), other.dbStructure());
    if (!sameStructures) {
        structureChoice_ =
            resolver_.chooseStructure(StructureMapping::structureRows(here.dbStructure()),
                                      StructureMapping::structureRows(other.dbStructure()), name);
        if (structureChoice_ == StructureChoice::Skip)
            return fail(tr("Skipped."));
    }
    if (resolver_.cancelled())
        return fail(tr("Cancelled."));

    if (!hereCopy.readRecords())
        return fail(tr("The records of “%1” on this computer cannot be read.").arg(name));
    if (!otherCopy.readRecords())
        return fail(tr("The records of the other copy of “%1” cannot be read.").arg(name));
    const MergeCopies copies{here, other, syncDateOf(here), syncDateOf(other), cloudFolder_};

    const MergeSide keptSide =
        structureChoice_ == StructureChoice::KeepThisComputer ? MergeSide::Here : MergeSide::Other;
    const bool hereKept = keptSide == MergeSide::Here;
    StructureMapping mapping(hereKept ? here.dbStructure() : other.dbStructure(),
                             hereKept ? other.dbStructure() : here.dbStructure());
    const std::optional<RecordReview::Kept> kept =
        RecordReview(resolver_, cloudFolder_)
            .run(copies, mapping, keptSide,
                 // One edit seen in two structures: the version that needs no conversion.
                 sameStructures ? MergeSide::Here : keptSide);
    if (!kept)
        return fail(tr("Cancelled."));
    MergedBundleWriter writer(resolver_, templatePath_, keptSide);
    if (!writer.write(copies, *kept, mapping, targetBundle))
        return fail(writer.errorText());
    return true;
}
