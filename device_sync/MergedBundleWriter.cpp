#include "MergedBundleWriter.h"

#include "BaseCosts.h"
#include "CalculationStore.h"
#include "Clock.h"
#include "ClosedBundle.h"
#include "DatabaseDocument.h"
#include "DisplaySettings.h"
#include "FaultPoint.h"
#include "FieldType.h"
#include "FileCopy.h"
#include "GroupEntry.h"
#include "LargePages.h"
#include "MergedGroups.h"
#include "SQLiteHelper.h"
#include "StructureMapping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

std::atomic<bool> g_rowCopy{true};
std::atomic<int> g_wholeValueReads{0};

// Every value of a side, read now.
bool readAllValues(ClosedBundle& bundle)
{
    ++g_wholeValueReads;
    return bundle.readRecordValues();
}

// A picture file that is a link (a copy from elsewhere may hold one) counts as none. Asked
// first, the link question's answer serves the others for a file that is no link.
bool isPictureFile(const QString& path)
{
    const QFileInfo file(path);
    return !file.isSymLink() && file.isFile() && file.size() > 0;
}

// This computer's bundle and a device's copy downloaded into the temporary folder are written
// by this program alone, which replaces a picture file whole: the merged copy may share their
// files. The cloud folder's files are also written by other programs, so they are copied.
DatabaseDocument::PictureTransfer sharedPictures(const MergeCopies& copies, MergeSide side)
{
    return side == MergeSide::Here || !copies.cloudFolder ? DatabaseDocument::PictureTransfer::Share
                                                          : DatabaseDocument::PictureTransfer::Copy;
}

// Appends the records of `copy` whose IDs are among `ids`, in the order of `copy`.
void appendKept(const RecordList& copy, const QList<qint64>& ids, MergeSide side,
                QList<MergedRecord>& into)
{
    // A copy is read in rising ID order and the review keeps IDs in that order unless the user
    // was asked: then one walk along both finds them.
    const qsizetype start = into.size();
    if (std::adjacent_find(ids.cbegin(), ids.cend(), std::greater_equal<>()) == ids.cend()) {
        qsizetype k = 0;
        bool rising = true;
        for (qsizetype i = 0; i < copy.size() && rising; ++i) {
            const qint64 id = copy.at(i)->recId;
            rising = i == 0 || copy.at(i - 1)->recId < id;
            while (k < ids.size() && ids.at(k) < id)
                ++k;
            if (k < ids.size() && ids.at(k) == id)
                into.append({copy.at(i).get(), side});
        }
        if (rising)
            return;
        into.resize(start);
    }
    const QSet<qint64> kept(ids.cbegin(), ids.cend());
    for (const RecordPtr& record : copy) {
        if (kept.contains(record->recId))
            into.append({record.get(), side});
    }
}

} // namespace

void MergedBundleWriter::TestHook::setRowCopy(bool on)
{
    g_rowCopy.store(on);
}

int MergedBundleWriter::TestHook::valueReads()
{
    return g_wholeValueReads.load();
}

MergedBundleWriter::MergedBundleWriter(const MergeResolver& resolver, const QString& templatePath,
                                       MergeSide keptSide)
    : resolver_(resolver), templatePath_(templatePath), keptSide_(keptSide)
{
}

bool MergedBundleWriter::fail(const QString& text)
{
    errorText_ = text;
    return false;
}

bool MergedBundleWriter::makeBundle(const QString& target, const StoreCore& here)
{
    // Each write to the merged copy is one step of the run, which a test may cut short there.
    if (!FaultPoint::step([&] { return QDir().mkdir(target); }) ||
        !FaultPoint::step([&] { return QDir(target).mkdir(DBManager::kImagesFolderName); }) ||
        !FaultPoint::step([&] {
            // No flush of its own: the whole bundle is made durable once at the end.
            return FileCopy::copyFile(templatePath_,
                                      QDir(target).filePath(DBManager::kDatabaseFileName));
        }))
        return fail(tr("The merged copy cannot be made in “%1”.").arg(target));
    // The merged file replaces this computer's and keeps its mode; the template may come
    // read-only from the program's folder.
    const QFileDevice::Permissions mode =
        QFile(QDir(here.dbPath()).filePath(DBManager::kDatabaseFileName)).permissions();
    QFile(QDir(target).filePath(DBManager::kDatabaseFileName))
        .setPermissions(mode | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool MergedBundleWriter::write(const MergeCopies& copies, const RecordReview::Kept& kept,
                               StructureMapping& mapping, const QString& target)
{
    const QList<qint64>& hereKeep = kept.here;
    const QList<qint64>& otherKeep = kept.other;
    const DBManager& here = copies.here;
    const DBManager& other = copies.other;
    if (!makeBundle(target, here))
        return false;
    // Nobody trusts the copy before it is proven whole: its commits leave out their flushes, and
    // the whole bundle is made durable once at the end, before anyone may prove it.
    SQLiteHelper::UnflushedBundle unflushed(target);
    // Its many writes go through one connection, which is closed before the bundle is flushed.
    std::optional<SQLiteHelper::HeldConnection> connection(std::in_place, target);
    DatabaseDocument merged(target);
    if (!merged.read())
        return fail(tr("The merged copy cannot be opened."));
    if (!FaultPoint::step([&] { return merged.createDates(); }))
        return fail(tr("The settings of the merged copy cannot be written."));
    // Records of the other copy, or records of this computer left out: the bundle here changes.
    const bool changedHere =
        !otherKeep.isEmpty() || hereKeep.size() != here.records().dbData().size();
    if (!FaultPoint::step([&] { return pickSettings(merged, copies, changedHere); }) ||
        !FaultPoint::step([&] { return keepCreation(merged, copies); }) ||
        !FaultPoint::step([&] { return merged.setSyncHistory(historyAfter(copies)); }))
        return fail(tr("The settings of the merged copy cannot be written."));
    if (resolver_.cancelled())
        return fail(tr("Cancelled."));

    QList<MergedRecord> records;
    if (kept.records) {
        records = *kept.records;
    } else {
        records.reserve(hereKeep.size() + otherKeep.size());
        appendKept(here.records().dbData(), hereKeep, MergeSide::Here, records);
        appendKept(other.records().dbData(), otherKeep, MergeSide::Other, records);
    }

    const bool hereKept = keptSide_ == MergeSide::Here;
    if (resolver_.cancelled())
        return fail(tr("Cancelled."));
    if (!FaultPoint::step(
            [&] { return mapping.write(merged, (hereKept ? here : other).structure()); }))
        return fail(mapping.errorText());

    MergedGroups groups(mapping, keptSide_);
    if (!groups.choose(copies, records, kept.partners, resolver_))
        return fail(tr("Cancelled."));
    if (!writeRecords(merged, mapping, records, copies, kept.partners, groups))
        return false;
    // Groups carry the sync date itself: a group of both copies was there when they last met,
    // and one changed since is later.
    const QDateTime syncDate = DatesAndIconStore::dateFromNumber(Clock::now());
    if (!FaultPoint::step([&] { return groups.write(merged); }) ||
        !FaultPoint::step([&] { return merged.setGroupsDate(syncDate); }))
        return fail(tr("The groups of the merged copy cannot be written."));
    // Values of calculations the other structure did not share were emptied: work them out.
    if (!FaultPoint::step([&] { return merged.rebuildCalculations(); }))
        return fail(tr("The calculations of the merged copy cannot be written."));
    if (!FaultPoint::step([&] { return merged.setSyncDate(syncDate); }))
        return fail(tr("The merged copy cannot be written to disk."));
    connection.reset();
    if (!FaultPoint::step([&] { return unflushed.makeDurable(); }))
        return fail(tr("The merged copy cannot be written to disk."));
    // What both sides will hold once the copy has replaced them.
    const BaseCosts::Timer cost(BaseCosts::Kind::Collect);
    mergedBase_ = SyncBase::fromStore(merged.store());
    return true;
}

bool MergedBundleWriter::keepCreation(DatabaseDocument& merged, const MergeCopies& copies)
{
    // The earlier of the two as stored, every digit kept: a base knows the database by it.
    const double here = copies.here.datesAndIcon().getDates().value(0, -1);
    const double other = copies.other.datesAndIcon().getDates().value(0, -1);
    const double created = here > 0 && (other <= 0 || here <= other) ? here : other;
    return created <= 0 || merged.setCreationSeconds(created);
}

QList<double> MergedBundleWriter::historyAfter(const MergeCopies& copies)
{
    // Both copies' meetings, and the one each came out of last: each side now descends from
    // all of them.
    QList<double> dates = copies.here.datesAndIcon().syncHistory();
    QList<double> more = copies.other.datesAndIcon().syncHistory();
    more << copies.hereSync << copies.otherSync;
    for (const double date : std::as_const(more))
        if (date > 0 && std::none_of(dates.cbegin(), dates.cend(), [date](double known) {
                return SyncBase::sameTime(known, date);
            }))
            dates.append(date);
    return dates;
}

bool MergedBundleWriter::pickSettings(DatabaseDocument& merged, const MergeCopies& copies,
                                      bool changedHere)
{
    // Each copy's settings in one read: the merge runs for every sync.
    const StoredDisplaySettings here = DisplaySettingsStore::read(copies.here.dbPath());
    const StoredDisplaySettings other = DisplaySettingsStore::read(copies.other.dbPath());
    DisplaySettings settings;
    settings.creation = std::min(here.settings.creation, other.settings.creation);
    settings.edit = changedHere ? DatesAndIconStore::dateFromNumber(Clock::now())
                                : std::max(here.settings.edit, other.settings.edit);
    // A tie goes to this computer.
    const auto pick = [&](QDateTime StoredDisplaySettings::*date) -> const StoredDisplaySettings& {
        if (!(other.*date).isValid())
            return here;
        if (!(here.*date).isValid())
            return other;
        return here.*date >= other.*date ? here : other;
    };
    settings.icon = pick(&StoredDisplaySettings::iconDate).icon.image();

    const StoredDisplaySettings& background = pick(&StoredDisplaySettings::backgroundDate);
    settings.backgroundImage = background.backgroundImage.image();
    settings.backgroundMode = background.settings.backgroundMode;
    settings.backgroundColor = background.settings.backgroundColor;

    const DisplaySettings& layout = pick(&StoredDisplaySettings::layoutDate).settings;
    settings.labelFont = layout.labelFont;
    settings.textFont = layout.textFont;
    settings.labelColor = layout.labelColor;
    settings.textColor = layout.textColor;
    settings.labelShadow = layout.labelShadow;
    settings.labelShadowColor = layout.labelShadowColor;
    settings.textShadow = layout.textShadow;
    settings.textShadowColor = layout.textShadowColor;
    settings.createEditDateDisplay = layout.createEditDateDisplay;

    const DisplaySettings& fonts = pick(&StoredDisplaySettings::companionFontsDate).settings;
    settings.companionLabelFont = fonts.companionLabelFont;
    settings.companionValueFont = fonts.companionValueFont;

    const StoredDisplaySettings& companionBackground =
        pick(&StoredDisplaySettings::companionBackgroundDate);
    settings.companionBackgroundImage = companionBackground.companionBackgroundImage.image();
    settings.companionBackgroundSource = companionBackground.settings.companionBackgroundSource;
    return merged.setDisplaySettings(settings);
}

bool MergedBundleWriter::writeRecords(DatabaseDocument& merged, const StructureMapping& mapping,
                                      const QList<MergedRecord>& records, const MergeCopies& copies,
                                      const RecordPartners& partners, MergedGroups& groups)
{
    // Each merged field's position in the kept structure, in the order of the merged fields.
    QHash<qint64, qsizetype> keptPosition;
    for (const StructureMapping::FieldMapEntry& entry : mapping.keptMap())
        keptPosition.insert(entry.newId, entry.position);
    const FieldStructure& fields = merged.store().structure().dbStructure();
    QList<qsizetype> positions;
    positions.reserve(fields.size());
    for (const FieldDefinition& field : fields)
        positions.append(keptPosition.value(field.id, -1));

    const QHash<const RecordDict*, double> twins = twinTimes(records, partners);
    // The merged copy starts empty: its records take the IDs 1, 2, ... in their order.
    QList<qsizetype> oneByOne;
    SideColumns sideColumns;
    SameIds sameIds{true, true};
    HeldRows held;
    const bool numbered = merged.store().records().dbData().isEmpty();
    if (numbered) {
        if (!copyWholeRecords(merged, mapping, records, copies, twins, positions, oneByOne,
                              sideColumns, sameIds, held))
            return false;
    } else {
        for (qsizetype i = 0; i < records.size(); ++i)
            oneByOne.append(i);
    }

    if (!readNeededValues(copies, mapping, records, oneByOne, sideColumns, fields))
        return fail(tr("The records cannot be read for the merged copy."));

    const double now = RecordStore::storedTime(Clock::now());
    QList<RecordValues> batch;
    batch.reserve(oneByOne.size());
    QList<qint64> ids;
    ids.reserve(numbered ? oneByOne.size() : 0);
    QList<qint64> oldPictures;
    for (const qsizetype at : std::as_const(oneByOne)) {
        if (resolver_.cancelled())
            return fail(tr("Cancelled."));
        const MergedRecord& entry = records.at(at);
        RecordValues values;
        values.reserve(fields.size() + 2);
        // A version of the other structure that takes a value from its partner is a record
        // neither side held: it is changed now, so that no copy holds other values under its
        // time.
        bool blended = false;
        for (qsizetype f = 0; f < fields.size(); ++f) {
            const FieldDefinition& field = fields.at(f);
            const qsizetype position = positions.at(f);
            // Whose copy the value comes from: a record of the other structure may take its
            // partner's value, and a picture its partner's file.
            MergeSide source = entry.side;
            QVariant value;
            if (position < 0) {
                value = StructureMapping::emptyValue(field.type);
            } else if (entry.side == keptSide_) {
                value = entry.record->value(mapping.keptMap().at(position).oldId);
            } else {
                bool fromPartner = false;
                // A field that takes the record's own value as it is never asks its partner.
                value = mapping.droppedValue(
                    position, *entry.record,
                    mapping.carriesOwnValue(position) ? nullptr : partners.value(entry.record),
                    nullptr, &fromPartner);
                if (!mapping.carriesOwnValue(position))
                    source = keptSide_;
                blended = blended || (fromPartner && mapping.holdsValue(position, value));
            }
            const DBManager& copy = copies.copy(source);
            if (field.type == FieldType::Password && value.typeId() == QMetaType::QVariantMap) {
                value = value.toMap().value(QStringLiteral("t")).toString();
            } else if (field.type == FieldType::Image) {
                // Picture files cross byte for byte: decoding and encoding again loses quality.
                const qint64 oldImage = value.toLongLong();
                const QString picture = oldImage > 0 ? copy.imagePath(oldImage) : QString();
                qint64 newImage = 0;
                if (oldImage > 0 && isPictureFile(picture)) {
                    if (!FaultPoint::step([&] {
                            newImage = merged.copyPictureIn(picture,
                                                            copy.fullResolutionImagePath(oldImage),
                                                            sharedPictures(copies, source));
                            return newImage >= 0;
                        }))
                        return fail(tr("A picture cannot be copied into the merged copy."));
                    if (copy.picturesAwaitUpgrade())
                        oldPictures.append(newImage);
                }
                value = newImage;
            }
            values.append(FieldValue(field, value));
        }
        values.append(FieldValue::creationTime(twins.value(entry.record, entry.record->created)));
        // Nor may a record that lost or changed a value on its way into the kept structure keep
        // the time its own copy still holds it under.
        const bool changed =
            blended || (entry.side != keptSide_ && mapping.changesValues(*entry.record));
        values.append(FieldValue::modificationTime(changed ? now : entry.record->modified));
        batch.append(std::move(values));
        if (numbered)
            ids.append(at + 1);
    }
    if (!convertOldPictures(merged, oldPictures,
                            QFileInfo(copies.here.dbPath()).completeBaseName()))
        return false;
    if (!batch.isEmpty() && !FaultPoint::step([&] { return merged.addRecords(batch, ids); }))
        return fail(tr("The records cannot be written into the merged copy."));
    // A record nobody changed keeps what its side stores, an empty value too, whichever way it
    // went over: an add stores some values otherwise.
    for (const MergeSide side : {MergeSide::Here, MergeSide::Other}) {
        const qsizetype s = side == MergeSide::Here ? 0 : 1;
        if (!held.rows[s].isEmpty() && !FaultPoint::step([&] {
                return merged.restoreRowsAsHeld(copies.copy(side).dbPath(), held.columns[s],
                                                held.rows[s]);
            }))
            return fail(tr("The records cannot be written into the merged copy."));
    }
    // The copied rows were never in memory: they are the records of the sides as they were
    // read, under their new IDs and fields. An added one is read as written, as it may be read
    // otherwise than it was given.
    if (numbered && oneByOne.isEmpty())
        merged.takeWrittenRecords(copiedRecords(records, copies, sideColumns, sameIds, oneByOne));
    else if (numbered && !merged.takeWrittenRecords(
                             copiedRecords(records, copies, sideColumns, sameIds, oneByOne), ids))
        return fail(tr("The records cannot be written into the merged copy."));
    if (numbered && merged.store().records().dbData().size() != records.size())
        return fail(tr("The records cannot be written into the merged copy."));

    groups.followWrittenRecords(records, merged.store().records().dbData());
    return true;
}

bool MergedBundleWriter::copyWholeRecords(DatabaseDocument& merged, const StructureMapping& mapping,
                                          const QList<MergedRecord>& records,
                                          const MergeCopies& copies,
                                          const QHash<const RecordDict*, double>& twins,
                                          const QList<qsizetype>& positions,
                                          QList<qsizetype>& oneByOne, SideColumns& sideColumns,
                                          SameIds& sameIds, HeldRows& held)
{
    // The dropped side's fields whose values go over as they are, by kept position.
    QHash<qsizetype, qint64> droppedField;
    for (const StructureMapping::FieldMapEntry& entry : mapping.droppedMap())
        droppedField.insert(entry.position, entry.oldId);
    const FieldStructure& fields = merged.store().structure().dbStructure();
    for (const MergeSide side : {MergeSide::Here, MergeSide::Other}) {
        // A side's records go over whole when each merged field takes its own value as it is
        // stored there.
        QList<RecordRowCopy::Column> columns;
        bool whole = true;
        for (qsizetype f = 0; f < fields.size() && whole; ++f) {
            const qsizetype position = positions.at(f);
            if (position < 0) {
                whole = false;
            } else if (side == keptSide_) {
                columns.append(
                    {mapping.keptMap().at(position).oldId, fields.at(f).id, fields.at(f).type});
            } else if (mapping.carriesOwnValue(position) && droppedField.contains(position)) {
                columns.append({droppedField.value(position), fields.at(f).id, fields.at(f).type});
            } else {
                whole = false;
            }
        }
        // A record kept beside its partner is created anew, and one whose values change on the
        // way is changed now. A row's target ID is one past its place in `records`.
        // Fresh room, mostly written whole: its pages are asked for at once.
        const qsizetype ofSide =
            std::count_if(records.cbegin(), records.cend(),
                          [side](const MergedRecord& entry) { return entry.side == side; });
        QList<RecordRowCopy::Row> rows;
        rows.reserve(whole ? ofSide : 0);
        if (whole)
            LargePages::populate(rows.constData(), size_t(ofSide) * sizeof(RecordRowCopy::Row));
        for (qsizetype i = 0; i < records.size(); ++i) {
            const MergedRecord& entry = records.at(i);
            if (entry.side != side)
                continue;
            if (!whole || twins.contains(entry.record) ||
                (side != keptSide_ && mapping.changesValues(*entry.record))) {
                oneByOne.append(i);
                continue;
            }
            rows.append(
                {entry.record->recId, i + 1, entry.record->created, entry.record->modified});
            sameIds[side == MergeSide::Here ? 0 : 1] &= entry.record->recId == i + 1;
        }
        if (rows.isEmpty())
            continue;
        const qsizetype s = side == MergeSide::Here ? 0 : 1;
        held.columns[s] = columns;
        if (!g_rowCopy.load()) {
            for (const RecordRowCopy::Row& row : std::as_const(rows))
                oneByOne.append(row.toId - 1);
            held.rows[s] = rows;
            continue;
        }
        sideColumns[s] = columns;
        if (resolver_.cancelled())
            return fail(tr("Cancelled."));
        std::optional<QList<qsizetype>> left;
        if (!FaultPoint::step([&] {
                const DBManager& copy = copies.copy(side);
                const auto& read = copy.records().lastRead();
                left = merged.copyRecordRows(copy.dbPath(), columns, rows, read ? &*read : nullptr);
                return true;
            }))
            return fail(tr("The records cannot be written into the merged copy."));
        if (!left) {
            for (const RecordRowCopy::Row& row : std::as_const(rows))
                oneByOne.append(row.toId - 1);
            held.rows[s] = rows;
            continue;
        }
        for (const qsizetype row : std::as_const(*left)) {
            oneByOne.append(rows.at(row).toId - 1);
            held.rows[s].append(rows.at(row));
        }
    }
    std::sort(oneByOne.begin(), oneByOne.end());
    return true;
}

bool MergedBundleWriter::readNeededValues(
    const MergeCopies& copies, const StructureMapping& mapping, const QList<MergedRecord>& records,
    const QList<qsizetype>& oneByOne, const SideColumns& sideColumns, const FieldStructure& fields)
{
    bool smart = false;
    for (const MergeSide side : {MergeSide::Here, MergeSide::Other})
        for (const GroupEntry& group : copies.copy(side).groupTable().groups())
            smart = smart || group.smart;
    // The merged fields that calculations read or hold.
    const QList<qint64> calculated = CalculationStore::calculationFields(fields);
    std::array<QList<qint64>, 2> byOne;
    std::array<qsizetype, 2> kept{};
    for (const MergedRecord& entry : records)
        ++kept[entry.side == MergeSide::Here ? 0 : 1];
    for (const qsizetype at : oneByOne) {
        const MergedRecord& entry = records.at(at);
        byOne[entry.side == MergeSide::Here ? 0 : 1].append(entry.record->recId);
    }
    for (const MergeSide side : {MergeSide::Here, MergeSide::Other}) {
        const qsizetype s = side == MergeSide::Here ? 0 : 1;
        ClosedBundle* bundle = copies.bundle(side);
        if (!bundle || kept[s] == 0 || copies.copy(side).records().valuesLoaded())
            continue;
        // A value of the other structure may come from its partner; mostly one by one, the
        // side is read whole.
        if ((smart && byOne[s].size() < kept[s]) || !mapping.carriesEveryValue() ||
            byOne[s].size() * 8 > kept[s]) {
            if (!readAllValues(*bundle))
                return false;
            continue;
        }
        QList<qint64> wanted;
        for (const RecordRowCopy::Column& column : sideColumns[s])
            if (calculated.contains(column.toFieldId))
                wanted.append(column.fromFieldId);
        if (byOne[s].size() < kept[s] && !wanted.isEmpty() && !bundle->readValuesOfFields(wanted))
            return false;
        // After the fields above, which every record takes.
        std::sort(byOne[s].begin(), byOne[s].end());
        if (!byOne[s].isEmpty() && !bundle->readValuesOfRecords(byOne[s]) &&
            !readAllValues(*bundle))
            return false;
    }
    return true;
}

RecordList MergedBundleWriter::copiedRecords(const QList<MergedRecord>& records,
                                             const MergeCopies& copies,
                                             const SideColumns& sideColumns, const SameIds& sameIds,
                                             const QList<qsizetype>& oneByOne)
{
    // A side whose fields all kept their IDs, in their order, lends its records' values as they
    // are: the merged copy's records borrow them, and hold the sides' lists of records (shared,
    // not copied) and whatever those records borrow their values from meanwhile. Where its
    // records also kept their IDs, they are the merged copy's records themselves: the sides are
    // only read before the merged copy takes them, and go before it is read again.
    struct Lent {
        std::array<RecordList, 2> sides;
        std::array<RecordList, 2> valueOwners;
        std::vector<RecordDict> records;
    };
    std::array<bool, 2> asTheyAre{};
    std::array<bool, 2> themselves{};
    for (const MergeSide side : {MergeSide::Here, MergeSide::Other}) {
        const qsizetype s = side == MergeSide::Here ? 0 : 1;
        const QList<RecordRowCopy::Column>& columns = sideColumns[s];
        const FieldStructure& fields = copies.copy(side).structure().dbStructure();
        bool same = columns.size() == fields.size();
        for (qsizetype k = 0; k < columns.size() && same; ++k)
            same = columns.at(k).fromFieldId == columns.at(k).toFieldId &&
                   fields.at(k).id == columns.at(k).fromFieldId;
        asTheyAre[s] = same;
        themselves[s] = same && sameIds[s];
    }
    const auto lent = std::make_shared<Lent>();
    lent->sides = {copies.here.records().dbData(), copies.other.records().dbData()};
    lent->valueOwners = {copies.here.records().valueOwners(), copies.other.records().valueOwners()};
    const qsizetype copied = records.size() - oneByOne.size();
    qsizetype made = copied; // the records made anew
    if (themselves[0] || themselves[1]) {
        made = 0;
        qsizetype next = 0;
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (next < oneByOne.size() && oneByOne.at(next) == i)
                ++next;
            else if (!themselves[records.at(i).side == MergeSide::Here ? 0 : 1])
                ++made;
        }
    }
    // Fresh room, written whole: its pages are asked for at once, not one fault at a time, and
    // each record is made once, where it stays.
    lent->records.reserve(size_t(made));
    LargePages::advise(lent->records.data(), size_t(made) * sizeof(RecordDict));
    LargePages::populate(lent->records.data(), size_t(made) * sizeof(RecordDict));
    RecordList written;
    // With room for those added one by one, which the store merges in.
    written.reserve(records.size());
    LargePages::populate(written.constData(), size_t(copied) * sizeof(RecordPtr));
    qsizetype next = 0; // the next record added one by one, in rising order
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (next < oneByOne.size() && oneByOne.at(next) == i) {
            ++next;
            continue;
        }
        const RecordDict& from = *records.at(i).record;
        const qsizetype s = records.at(i).side == MergeSide::Here ? 0 : 1;
        if (themselves[s]) {
            written.append(RecordPtr(lent, const_cast<RecordDict*>(&from)));
            continue;
        }
        RecordDict& record = lent->records.emplace_back();
        record.recId = i + 1;
        record.created = from.created;
        record.modified = from.modified;
        if (asTheyAre[s]) {
            record.borrowValuesOf(from);
        } else {
            for (const RecordRowCopy::Column& column : sideColumns[s]) {
                if (from.contains(column.fromFieldId))
                    record.setValue(column.toFieldId, from.value(column.fromFieldId));
            }
        }
        written.append(RecordPtr(lent, &record));
    }
    return written;
}

QHash<const RecordDict*, double> MergedBundleWriter::twinTimes(const QList<MergedRecord>& records,
                                                               const RecordPartners& partners)
{
    // Records are known by their creation time on every side: when the user keeps both
    // versions of a record, the other side's becomes a record of its own, created now.
    QHash<const RecordDict*, double> twins;
    // Every record taken from one side: no partner is kept beside another.
    const auto fromSide = [&records](MergeSide side) {
        return std::any_of(records.cbegin(), records.cend(),
                           [side](const MergedRecord& entry) { return entry.side == side; });
    };
    if (!fromSide(MergeSide::Here) || !fromSide(MergeSide::Other))
        return twins;
    QSet<const RecordDict*> keptHere;
    for (const MergedRecord& entry : records) {
        if (entry.side == MergeSide::Here) {
            keptHere.insert(entry.record);
            continue;
        }
        const RecordDict* partner = partners.value(entry.record);
        if (partner && keptHere.contains(partner))
            twins.insert(entry.record, 0);
    }
    if (twins.isEmpty())
        return twins;
    QSet<double> taken;
    taken.reserve(records.size());
    for (const MergedRecord& entry : records)
        taken.insert(RecordStore::storedTime(entry.record->created));
    double next = RecordStore::storedTime(Clock::now());
    for (const MergedRecord& entry : records) {
        const auto twin = twins.find(entry.record);
        if (twin == twins.end())
            continue;
        while (taken.contains(next))
            next = RecordStore::storedTime(next + 0.000001);
        taken.insert(next);
        *twin = next;
    }
    return twins;
}

bool MergedBundleWriter::convertOldPictures(const DatabaseDocument& merged,
                                            const QList<qint64>& pictures,
                                            const QString& databaseName)
{
    const qsizetype total = pictures.size();
    for (qsizetype i = 0; i < total; ++i) {
        if (resolver_.cancelled())
            return fail(tr("Cancelled."));
        resolver_.convertingPictures(i, total, databaseName);
        const qint64 id = pictures.at(i);
        const QString fullResolution = merged.store().fullResolutionImagePath(id);
        if (!FaultPoint::step([&] {
                return DBManager::convertPictureToJpeg(merged.store().imagePath(id)) &&
                       (!QFileInfo::exists(fullResolution) ||
                        DBManager::convertPictureToJpeg(fullResolution));
            }))
            return fail(tr("A picture cannot be converted in the merged copy."));
    }
    if (total > 0)
        resolver_.convertingPictures(total, total, databaseName);
    return true;
}
