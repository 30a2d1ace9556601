#include "DatabaseMerge.h"

#include "CalculationStore.h"
#include "ClosedBundle.h"
#include "MergeCopies.h"
#include "MergedBundleWriter.h"
#include "MergedGroups.h"
#include "RecordReview.h"
#include "StructureMapping.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <atomic>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

std::atomic<int> g_valueReads{0};

// Whether `field` of `copy` was there when the base was made: a record the copy holds as the
// base had it (no edit since) has a value in it. A field added since is empty in every such
// record, whatever its name and place.
bool heldAtBase(const DBManager& copy, const FieldDefinition& field, const SyncBase& base,
                const std::function<bool()>& readValues)
{
    if (!readValues())
        return false;
    for (const RecordPtr& record : copy.records().dbData()) {
        const SyncBase::Record* was = base.record(RecordStore::storedTime(record->created));
        if (was && was->modified == RecordStore::storedTime(record->modified) &&
            StructureMapping::fieldHoldsValue(field, record->value(field.id)))
            return true;
    }
    return false;
}

// Each field of `copy` by ID: its place among the base's fields. Where the base knows the
// copy's IDs, by ID (a renamed field is the same field); the others (all where another
// computer's merge numbered them anew, else one that came to the copy from a third side) by
// name. A field of a name the base never had is the base field of the same type that stands
// where it stands among the fields both know, renamed, only where the copy shows that it was
// there at the base: a field added in a deleted one's place is another field, and taking it for
// the deleted one would replace the other side's values with its own unseen.
// `readValues`: gives the copy's records their values, false when it cannot.
QHash<qint64, qsizetype> baseFieldsOf(const DBManager& copy, const SyncBase& base, bool idsOfBase,
                                      bool here, const std::function<bool()>& readValues)
{
    const FieldStructure& structure = copy.structure().dbStructure();
    QHash<qint64, qsizetype> fields;
    QList<bool> taken(base.fields.size(), false);
    if (idsOfBase) {
        for (const FieldDefinition& field : structure) {
            const qsizetype at = here ? base.fieldIndexHere(field.id) : base.fieldIndex(field.id);
            if (at >= 0) {
                fields.insert(field.id, at);
                taken[at] = true;
            }
        }
    }
    QSet<QString> names;
    for (const FieldDefinition& field : structure) {
        names.insert(field.name);
        if (fields.contains(field.id))
            continue;
        for (qsizetype i = 0; i < base.fields.size(); ++i) {
            if (!taken.at(i) && base.fields.at(i).name == field.name) {
                fields.insert(field.id, i);
                taken[i] = true;
                break;
            }
        }
    }
    const auto renamedFrom = [&](qsizetype at, const FieldDefinition& field) {
        const SyncBase::Field& was = base.fields.at(at);
        return !taken.at(at) && was.type == qint64(field.type) && !names.contains(was.name);
    };
    for (qsizetype p = 1; p < structure.size(); ++p) {
        const FieldDefinition& field = structure.at(p);
        const qsizetype before = fields.value(structure.at(p - 1).id, -1);
        if (fields.contains(field.id) || before < 0 || before + 1 >= base.fields.size())
            continue;
        // Between two fields the base knows, the one base field of its type gone from the copy
        // (the fields around it deleted there, say); after the last known field only the next
        // one: an added field comes last.
        qsizetype after = -1;
        for (qsizetype q = p + 1; q < structure.size() && after < 0; ++q)
            after = fields.value(structure.at(q).id, -1);
        qsizetype same = -1;
        if (after > before) {
            for (qsizetype at = before + 1; at < after; ++at) {
                if (!renamedFrom(at, field))
                    continue;
                if (same >= 0) {
                    same = -1;
                    break;
                }
                same = at;
            }
        } else if (renamedFrom(before + 1, field)) {
            same = before + 1;
        }
        if (same >= 0 && heldAtBase(copy, field, base, readValues)) {
            fields.insert(field.id, same);
            taken[same] = true;
        }
    }
    return fields;
}

// By field ID of `dropped`: the name of the field of `kept` that is the same base field under
// another name.
QHash<qint64, QString> renamedFields(const FieldStructure& kept,
                                     const QHash<qint64, qsizetype>& keptBase,
                                     const FieldStructure& dropped,
                                     const QHash<qint64, qsizetype>& droppedBase)
{
    QHash<qsizetype, const FieldDefinition*> keptByBase;
    for (const FieldDefinition& field : kept)
        if (const auto it = keptBase.constFind(field.id); it != keptBase.constEnd())
            keptByBase.insert(*it, &field);
    QHash<qint64, QString> renamed;
    for (const FieldDefinition& field : dropped) {
        const auto it = droppedBase.constFind(field.id);
        if (it == droppedBase.constEnd())
            continue;
        if (const FieldDefinition* same = keptByBase.value(*it); same && same->name != field.name)
            renamed.insert(field.id, same->name);
    }
    return renamed;
}

// `read` of both copies, the other's on a thread of its own meanwhile: each read waits mostly on
// its own file, and neither copy is touched by anything else until both are in.
std::pair<bool, bool> readSideBySide(ClosedBundle* here, ClosedBundle* other,
                                     const std::function<bool(ClosedBundle&)>& read)
{
    if (!here || !other)
        return {!here || read(*here), !other || read(*other)};
    bool otherRead = false;
    std::optional<std::thread> reader;
    try {
        reader.emplace([&] { otherRead = read(*other); });
    } catch (const std::system_error&) {
        reader.reset(); // no thread to be had: one after the other
    }
    const bool hereRead = read(*here);
    if (reader)
        reader->join();
    else
        otherRead = read(*other);
    return {hereRead, otherRead};
}

// The values of a copy read with its times only. Each read sorts its rows for a copy of its
// file into the merged one.
bool readWithValues(ClosedBundle& copy)
{
    ++g_valueReads;
    return copy.readRecordValues(true);
}

// Stands in for the user while the records carry no values: a review that would show is
// declined and noted, for the merge to read the values and ask again.
class ReviewLater : public MergeResolver {
public:
    explicit ReviewLater(MergeResolver& resolver) : resolver_(resolver) {}
    StructureChoice chooseStructure(const QList<StructureRow>& here,
                                    const QList<StructureRow>& other,
                                    const QString& databaseName) override
    {
        return resolver_.chooseStructure(here, other, databaseName);
    }
    bool reviewRecords(MergeReview&) override
    {
        wanted_ = true;
        return false;
    }
    bool cancelled() const override { return resolver_.cancelled(); }
    bool wanted() const { return wanted_; }

private:
    MergeResolver& resolver_;
    bool wanted_ = false;
};

} // namespace

int DatabaseMerge::TestHook::valueReads()
{
    return g_valueReads.load() + MergedBundleWriter::TestHook::valueReads();
}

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
    mergedBase_.reset();
    const std::optional<SyncBase> base = std::exchange(base_, std::nullopt);
    const QString name = QFileInfo(hereBundle).completeBaseName();
    // An unreadable copy must not merge as an empty one: the result replaces both sides. Both
    // are only read: an old file's pictures are converted in the merged copy instead.
    ClosedBundle hereCopy;
    ClosedBundle otherCopy;
    if (!hereCopy.openAsItIsToReadAll(hereBundle))
        return fail(tr("The copy of “%1” on this computer cannot be opened.").arg(name));
    if (!otherCopy.openAsItIsToReadAll(otherBundle))
        return fail(tr("The other copy of “%1” cannot be opened.").arg(name));
    const DBManager& here = hereCopy.store();
    const DBManager& other = otherCopy.store();

    const bool sameStructures = StructureMapping::equalStructures(here.structure().dbStructure(),
                                                                  other.structure().dbStructure());
    if (!sameStructures) {
        structureChoice_ = resolver_.chooseStructure(
            StructureMapping::structureRows(here.structure().dbStructure()),
            StructureMapping::structureRows(other.structure().dbStructure()), name);
        if (structureChoice_ == StructureChoice::Skip)
            return fail(tr("Skipped."));
    }
    if (resolver_.cancelled())
        return fail(tr("Cancelled."));

    // Most decisions need only the records' IDs and times: the values of a copy are read once
    // something needs them (a side whose every record gives way to its partner needs none).
    const auto readFailed = [&](bool hereRead, bool otherRead) {
        return !hereRead
                   ? fail(tr("The records of “%1” on this computer cannot be read.").arg(name))
                   : fail(tr("The records of the other copy of “%1” cannot be read.").arg(name));
    };
    const auto withValues = [&](bool hereNeeded, bool otherNeeded) {
        ClosedBundle* hereReads =
            hereNeeded && !here.records().valuesLoaded() ? &hereCopy : nullptr;
        ClosedBundle* otherReads =
            otherNeeded && !other.records().valuesLoaded() ? &otherCopy : nullptr;
        const auto [hereRead, otherRead] = readSideBySide(hereReads, otherReads, readWithValues);
        return hereRead && otherRead ? true : readFailed(hereRead, otherRead);
    };
    // A copy not edited since its last sync most likely gives way wherever its partner
    // changed: its values are left until something asks for them. The dates only guess what
    // to read first; the decisions come from the records' times.
    const QList<double> hereDates = here.datesAndIcon().getDates();
    const QList<double> otherDates = other.datesAndIcon().getDates();
    const auto editedSinceSync = [](const QList<double>& dates) {
        return !(dates.value(1, -1) > 0 && dates.value(2, -1) > 0 &&
                 dates.value(1, -1) <= dates.value(2, -1));
    };
    const bool hereEdited = editedSinceSync(hereDates);
    const bool otherEdited = editedSinceSync(otherDates);
    if (const auto [hereRead, otherRead] = readSideBySide(
            &hereCopy, &otherCopy,
            [&](ClosedBundle& copy) {
                // An edited copy's records are most likely kept: its rows are looked at for
                // a copy of them, and of its values those read that the merged copy's
                // calculations need.
                if (!(&copy == &hereCopy ? hereEdited : otherEdited))
                    return copy.readRecordTimes();
                return copy.readRecordTimes(true, CalculationStore::calculationFields(
                                                      copy.store().structure().dbStructure()));
            });
        !hereRead || !otherRead)
        return readFailed(hereRead, otherRead);
    MergeCopies copies{here, other, hereDates.value(2, -1), otherDates.value(2, -1), cloudFolder_};
    // A base is of these two copies only while both are still the database it was made from
    // (a merge gives both the same creation date), and while each descends from it: a copy put
    // back from a backup, or a data folder brought from another computer, holds older versions,
    // and its missing records are no deletions. Each side shows it by the meeting's date it
    // still holds, never by which date is later: any clock may be ahead. Where either went back, the merge
    // decides as without a base: nothing that differs is decided silently.
    const bool hereDescends =
        base && base->heldBy(here.datesAndIcon().syncHistory(), copies.hereSync, true);
    const bool otherDescends =
        base && base->heldBy(other.datesAndIcon().syncHistory(), copies.otherSync, false);
    if (hereDescends && otherDescends && SyncBase::sameTime(base->creation, hereDates.value(0, -1)) &&
        SyncBase::sameTime(base->creation, otherDates.value(0, -1))) {
        copies.base = &*base;
        bool unread = false;
        const auto valuesOf = [&](bool ofHere) {
            return [&, ofHere] {
                unread = unread || !withValues(ofHere, !ofHere);
                return !unread;
            };
        };
        copies.hereBaseFields =
            baseFieldsOf(here, *base, copies.fieldIdsOfBase(MergeSide::Here), true, valuesOf(true));
        copies.otherBaseFields = baseFieldsOf(other, *base, copies.fieldIdsOfBase(MergeSide::Other),
                                              false, valuesOf(false));
        if (unread)
            return false;
    }

    const MergeSide keptSide =
        structureChoice_ == StructureChoice::KeepThisComputer ? MergeSide::Here : MergeSide::Other;
    const bool hereKept = keptSide == MergeSide::Here;
    const FieldStructure& keptFields =
        hereKept ? here.structure().dbStructure() : other.structure().dbStructure();
    const FieldStructure& droppedFields =
        hereKept ? other.structure().dbStructure() : here.structure().dbStructure();
    StructureMapping mapping(
        keptFields, droppedFields,
        renamedFields(keptFields, copies.baseFields(keptSide), droppedFields,
                      copies.baseFields(hereKept ? MergeSide::Other : MergeSide::Here)));
    // Where a value may be lost or changed on its way into the kept structure, the review
    // looks at the values.
    if (!mapping.carriesEveryValue() && !withValues(true, true))
        return false;
    const QList<GroupPair> smartGroups = MergedGroups(mapping, keptSide).contradictions(copies);
    // One edit seen in two structures: the version that needs no conversion.
    const MergeSide tieSide = sameStructures ? MergeSide::Here : keptSide;
    ReviewLater later(resolver_);
    std::optional<RecordReview::Kept> kept =
        RecordReview(later).run(copies, mapping, keptSide, tieSide, smartGroups);
    if (later.wanted()) {
        if (!withValues(true, true))
            return false;
        kept = RecordReview(resolver_).run(copies, mapping, keptSide, tieSide, smartGroups);
    }
    if (!kept)
        return fail(tr("Cancelled."));
    copies.smartGroupsOfOther = kept->smartGroupsOfOther;
    // A side whose records go over is looked at for a copy of its rows; the merged copy reads
    // the values it needs itself.
    const auto looked = [](const DBManager& copy) {
        return copy.records().valuesLoaded() || copy.records().lastRead();
    };
    if (!withValues(!kept->here.isEmpty() && !looked(here),
                    !kept->other.isEmpty() && !looked(other)))
        return false;
    copies.hereBundle = &hereCopy;
    copies.otherBundle = &otherCopy;
    MergedBundleWriter writer(resolver_, templatePath_, keptSide);
    if (!writer.write(copies, *kept, mapping, targetBundle))
        return fail(writer.errorText());
    mergedBase_ = std::move(writer.mergedBase());
    hereSyncBefore_ = copies.hereSync;
    hereFieldIds_ = mapping.newIds(hereKept);
    return true;
}

void DatabaseMerge::followThisComputer(SyncBase& base) const
{
    if (mergedBase_)
        base.followThisComputer(hereSyncBefore_, hereFieldIds_, mergedBase_->syncDate);
}
