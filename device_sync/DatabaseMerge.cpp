#include "DatabaseMerge.h"

#include "CalculationToken.h"
#include "Clock.h"
#include "DatabaseDocument.h"
#include "DisplaySettings.h"
#include "FieldType.h"
#include "TextColours.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("DatabaseMerge", text);
}

double syncDate(const DBManager& store)
{
    return store.getDates().value(2, -1);
}

double seconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// Which merged records carry an old record ID, and from which copy.
struct MergedIds {
    QHash<qint64, int> count;
    QSet<qint64> inCopy[3];

    bool has(qint64 id, int copy) const { return inCopy[copy].contains(id); }
};

} // namespace

DatabaseMerge::DatabaseMerge(MergeResolver& resolver, QString templatePath, bool iCloud)
    : resolver_(resolver), templatePath_(std::move(templatePath)), iCloud_(iCloud)
{
}

bool DatabaseMerge::fail(const QString& text)
{
    errorText_ = text;
    return false;
}

// --- Steps -----------------------------------------------------------------------------------

namespace {

// Where each field stands among the others: the stored positions may have gaps.
QList<qsizetype> ranks(const FieldStructure& structure)
{
    QList<qsizetype> order(structure.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&structure](qsizetype x, qsizetype y) {
        return structure.at(x).index < structure.at(y).index;
    });
    QList<qsizetype> rank(structure.size());
    for (qsizetype r = 0; r < order.size(); ++r)
        rank[order.at(r)] = r;
    return rank;
}

} // namespace

QVariant DatabaseMerge::meaningOfOptions(FieldType type, const QVariant& options)
{
    // As the store reads them: nothing is an empty list, and an empty list of a field with a
    // show flag has the flag on.
    const QVariant list = options.isValid() ? options : QVariant(QVariantList{});
    const bool hasShowFlag = type == FieldType::Date || type == FieldType::Time ||
                             type == FieldType::DateTime || type == FieldType::Image;
    if (hasShowFlag && list.typeId() == QMetaType::QVariantList && list.toList().isEmpty())
        return QVariantList{true};
    return list;
}

bool DatabaseMerge::equalStructures(const FieldStructure& a, const FieldStructure& b)
{
    if (a.size() != b.size())
        return false;
    const QList<qsizetype> aRanks = ranks(a);
    const QList<qsizetype> bRanks = ranks(b);
    // -1 and 0 both say "no field beside this one".
    const auto neighbour = [](qint64 adjacent) { return adjacent < 1 ? 0 : adjacent; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        const FieldDefinition& f = a.at(i);
        const FieldDefinition& g = b.at(i);
        if (f.name != g.name || f.type != g.type ||
            meaningOfOptions(f.type, f.structure) != meaningOfOptions(g.type, g.structure) ||
            aRanks.at(i) != bRanks.at(i) || neighbour(f.adjacent) != neighbour(g.adjacent))
            return false;
    }
    return true;
}

QString DatabaseMerge::iconForFieldType(FieldType type)
{
    switch (type) {
    case FieldType::Main:
    case FieldType::SmallText:
    case FieldType::LargeText:
        return QStringLiteral("SmallTextField");
    case FieldType::Number:
        return QStringLiteral("NumberField");
    case FieldType::Date:
        return QStringLiteral("DateField");
    case FieldType::Time:
        return QStringLiteral("TimeField");
    case FieldType::DateTime:
        return QStringLiteral("DateTimeField");
    case FieldType::Image:
        return QStringLiteral("ImageField");
    case FieldType::Choose:
        return QStringLiteral("PickerField");
    case FieldType::Separator:
        return QStringLiteral("SeparatorField");
    case FieldType::Calculation:
        return QStringLiteral("CalculationField");
    case FieldType::Email:
        return QStringLiteral("EmailField");
    case FieldType::Link:
        return QStringLiteral("LinkField");
    case FieldType::Checkbox:
        return QStringLiteral("CheckboxField");
    case FieldType::Password:
        return QStringLiteral("PasswordField");
    case FieldType::Phone:
        return QStringLiteral("PhoneField");
    default:
        return {};
    }
}

bool DatabaseMerge::sharesRow(const FieldDefinition& field, const FieldDefinition& previous)
{
    return field.adjacent >= 1 && field.adjacent == previous.id && previous.adjacent == field.id;
}

QList<StructureRow> DatabaseMerge::structureRows(const FieldStructure& structure)
{
    QList<StructureRow> rows;
    for (qsizetype i = 0; i < structure.size(); ++i) {
        const FieldDefinition& field = structure.at(i);
        const StructureRowField cell{iconForFieldType(field.type), field.name};
        if (i > 0 && sharesRow(field, structure.at(i - 1)) && rows.last().size() == 1)
            rows.last().append(cell);
        else
            rows.append(StructureRow{cell});
    }
    return rows;
}

bool DatabaseMerge::compatibleFields(const FieldDefinition& source,
                                     const FieldDefinition& destination)
{
    if (source.type != destination.type)
        return false;
    if (source.type == FieldType::Calculation || source.type == FieldType::Choose)
        return source.structure == destination.structure;
    return true;
}

QVariant DatabaseMerge::emptyValue(FieldType type)
{
    switch (type) {
    case FieldType::DateTime:
        return QVariantList{QString(), QString()};
    case FieldType::Image:
        return qint64(0);
    case FieldType::Choose:
        return qint64(-1);
    case FieldType::Password:
        return QVariantMap{{QStringLiteral("t"), QString()}, {QStringLiteral("s"), false}};
    default:
        return QString();
    }
}

bool DatabaseMerge::keepUnpartnered(double created, double ownSync, double otherSync, bool iCloud)
{
    if (iCloud) {
        // The folder's copy also syncs with other devices, so either date may be the newer one:
        // a record created after the older of the two has not been through both copies yet.
        return created > std::min(ownSync, otherSync);
    }
    if (ownSync != otherSync)
        return true; // not synced with each other last time: nothing tells of a deletion
    return created >= ownSync;
}

bool DatabaseMerge::changedOnBothSides(double hereModified, double otherModified, double lastMet)
{
    // The same time on both sides is the same edit; otherwise, when both came after the copies
    // last met, neither side saw the other's change and keeping only the newer would lose one.
    // Copies that never met have no such date: the newer wins.
    return lastMet > 0 &&
           DBManager::storedTime(hereModified) != DBManager::storedTime(otherModified) &&
           hereModified > lastMet && otherModified > lastMet;
}

RecordPoster DatabaseMerge::poster(const RecordDict& record, bool selected)
{
    RecordPoster row = undatedPoster(record, selected);
    row.dateText = dateText(QLocale(), row.time);
    return row;
}

RecordPoster DatabaseMerge::undatedPoster(const RecordDict& record, bool selected)
{
    RecordPoster row;
    row.text = record.value(qint64(1)).toString();
    row.id = record.recId;
    row.time = record.modified > 0 ? record.modified : record.created;
    row.selected = selected;
    return row;
}

QString DatabaseMerge::dateText(const QLocale& locale, double time)
{
    if (!(time > 0))
        return {};
    return locale.toString(DBManager::dateFromNumber(time).toLocalTime(),
                           QStringLiteral("d MMMM yyyy   HH:mm"));
}

DatabaseMerge::Partners::Partners(const RecordList& records) : records_(records)
{
    byId_.reserve(records.size());
    byCreation_.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The first record of an ID or a creation time is the one found. Times compare as
        // stored: a merge writes a copy's times with fewer digits than its partner may hold.
        if (!byId_.contains(records.at(i)->recId))
            byId_.insert(records.at(i)->recId, i);
        const double created = DBManager::storedTime(records.at(i)->created);
        if (!byCreation_.contains(created))
            byCreation_.insert(created, i);
    }
}

qsizetype DatabaseMerge::Partners::find(const RecordDict& record) const
{
    const double created = DBManager::storedTime(record.created);
    const qsizetype sameId = byId_.value(record.recId, -1);
    if (sameId >= 0 && DBManager::storedTime(records_.at(sameId)->created) == created)
        return sameId;
    return byCreation_.value(created, -1);
}

// --- The merge -------------------------------------------------------------------------------

bool DatabaseMerge::merge(const QString& hereBundle, const QString& otherBundle,
                          const QString& targetBundle)
{
    errorText_.clear();
    const QString name = QFileInfo(hereBundle).completeBaseName();
    // An unreadable copy must not merge as an empty one: the result replaces both sides.
    DatabaseDocument hereCopy(hereBundle);
    DatabaseDocument otherCopy(otherBundle);
    if (!hereCopy.openStructure())
        return fail(tr("The copy of “%1” on this computer cannot be opened.").arg(name));
    if (!otherCopy.openStructure())
        return fail(tr("The other copy of “%1” cannot be opened.").arg(name));
    const DBManager& here = hereCopy.store();
    const DBManager& other = otherCopy.store();

    if (!equalStructures(here.dbStructure(), other.dbStructure())) {
        structureChoice_ = resolver_.chooseStructure(structureRows(here.dbStructure()),
                                                     structureRows(other.dbStructure()), name);
        if (structureChoice_ == StructureChoice::Skip)
            return fail(tr("Skipped."));
    }
    if (resolver_.cancelled())
        return fail(tr("Cancelled."));

    if (!hereCopy.readRecords())
        return fail(tr("The records of “%1” on this computer cannot be read.").arg(name));
    if (!otherCopy.readRecords())
        return fail(tr("The records of the other copy of “%1” cannot be read.").arg(name));

    QList<qint64> hereKeep;
    QList<qint64> otherKeep;
    if (!review(here, other, hereKeep, otherKeep))
        return false;
    return build(here, hereKeep, other, otherKeep, targetBundle);
}

bool DatabaseMerge::review(const DBManager& here, const DBManager& other, QList<qint64>& hereKeep,
                           QList<qint64>& otherKeep)
{
    const RecordList& hereRecords = here.dbData();
    const RecordList& otherRecords = other.dbData();
    const double hereSync = syncDate(here);
    const double otherSync = syncDate(other);

    MergeReview data;
    data.databaseName = QFileInfo(here.dbPath()).completeBaseName();
    data.hereStore = &here;
    data.otherStore = &other;
    const Partners partners(otherRecords);
    QList<bool> partnered(otherRecords.size(), false);
    const double lastMet = std::min(hereSync, otherSync);
    for (const RecordPtr& record : hereRecords) {
        const qsizetype k = partners.find(*record);
        if (k >= 0) {
            partnered[k] = true;
            const RecordDict& partner = *otherRecords.at(k);
            const bool hereWins =
                DBManager::storedTime(record->modified) >= DBManager::storedTime(partner.modified);
            data.pairs.append({undatedPoster(*record, hereWins), undatedPoster(partner, !hereWins),
                               changedOnBothSides(record->modified, partner.modified, lastMet)});
        } else {
            data.hereOnly.append(undatedPoster(
                *record, keepUnpartnered(record->created, hereSync, otherSync, iCloud_)));
        }
    }
    for (qsizetype k = 0; k < otherRecords.size(); ++k) {
        if (partnered.at(k))
            continue;
        const RecordPtr& record = otherRecords.at(k);
        data.otherOnly.append(
            undatedPoster(*record, keepUnpartnered(record->created, otherSync, hereSync, iCloud_)));
    }
    if (resolver_.cancelled())
        return fail(tr("Cancelled."));

    if (!data.hereOnly.isEmpty() || !data.otherOnly.isEmpty() || data.hasConflicts()) {
        // Dates are formatted only for a review that shows: formatting is slow in bulk.
        const QLocale locale;
        for (RecordPair& pair : data.pairs) {
            pair.here.dateText = dateText(locale, pair.here.time);
            pair.other.dateText = dateText(locale, pair.other.time);
        }
        for (QList<RecordPoster>* rows : {&data.hereOnly, &data.otherOnly})
            for (RecordPoster& row : *rows)
                row.dateText = dateText(locale, row.time);
        if (!resolver_.reviewRecords(data))
            return fail(tr("Cancelled."));
    }

    for (const RecordPair& pair : std::as_const(data.pairs)) {
        if (pair.here.selected)
            hereKeep.append(pair.here.id);
    }
    for (const RecordPoster& row : std::as_const(data.hereOnly)) {
        if (row.selected)
            hereKeep.append(row.id);
    }
    for (const RecordPair& pair : std::as_const(data.pairs)) {
        if (pair.other.selected)
            otherKeep.append(pair.other.id);
    }
    for (const RecordPoster& row : std::as_const(data.otherOnly)) {
        if (row.selected)
            otherKeep.append(row.id);
    }
    return true;
}

bool DatabaseMerge::build(const DBManager& here, const QList<qint64>& hereKeep,
                          const DBManager& other, const QList<qint64>& otherKeep,
                          const QString& target)
{
    if (!QDir().mkdir(target) || !QDir(target).mkdir(DBManager::kImagesFolderName) ||
        !QFile::copy(templatePath_, QDir(target).filePath(DBManager::kDatabaseFileName)))
        return fail(tr("The merged copy cannot be made in “%1”.").arg(target));
    // The merged file replaces this computer's and keeps its mode; the template may come
    // read-only from the program's folder.
    const QFileDevice::Permissions mode =
        QFile(QDir(here.dbPath()).filePath(DBManager::kDatabaseFileName)).permissions();
    QFile(QDir(target).filePath(DBManager::kDatabaseFileName))
        .setPermissions(mode | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    DatabaseDocument merged(target);
    if (!merged.read())
        return fail(tr("The merged copy cannot be opened."));
    merged.createDates();
    // Records of the other copy, or records of this computer left out: the bundle here changes.
    const bool changedHere = !otherKeep.isEmpty() || hereKeep.size() != here.dbData().size();
    if (!pickSettings(merged, here, other, changedHere))
        return fail(tr("The settings of the merged copy cannot be written."));
    if (resolver_.cancelled())
        return fail(tr("Cancelled."));

    QList<MergedRecord> records;
    const QSet<qint64> hereIds(hereKeep.cbegin(), hereKeep.cend());
    const QSet<qint64> otherIds(otherKeep.cbegin(), otherKeep.cend());
    for (const RecordPtr& record : here.dbData()) {
        if (hereIds.contains(record->recId))
            records.append({record.get(), 1});
    }
    for (const RecordPtr& record : other.dbData()) {
        if (otherIds.contains(record->recId))
            records.append({record.get(), 2});
    }

    const bool hereIsSource = structureChoice_ == StructureChoice::KeepThisComputer;
    const std::optional<StructureMap> map =
        mapStructure(merged, hereIsSource ? here : other, hereIsSource ? other : here);
    if (!map)
        return false;
    const QList<FieldMapEntry>& hereMap = hereIsSource ? map->sourceMap : map->destinationMap;
    const QList<FieldMapEntry>& otherMap = hereIsSource ? map->destinationMap : map->sourceMap;

    QList<CarriedGroup> hereGroups;
    QList<CarriedGroup> otherGroups;
    if (!chooseGroups(here, other, hereMap, otherMap, records, hereGroups, otherGroups))
        return false;
    if (!writeRecords(merged, *map, records, here, other, hereGroups, otherGroups))
        return false;

    if (!createGroups(merged, hereGroups) || !createGroups(merged, otherGroups))
        return fail(tr("The groups of the merged copy cannot be written."));
    // Values of calculations the other structure did not share were emptied: work them out.
    if (!merged.rebuildCalculations())
        return fail(tr("The calculations of the merged copy cannot be written."));
    merged.setSyncDate(DBManager::dateFromNumber(Clock::now()));
    return true;
}

bool DatabaseMerge::pickSettings(DatabaseDocument& merged, const DBManager& here,
                                 const DBManager& other, bool changedHere)
{
    DisplaySettings settings;
    settings.creation = std::min(here.creationDate(), other.creationDate());
    settings.edit = changedHere ? DBManager::dateFromNumber(Clock::now())
                                : std::max(here.editDate(), other.editDate());
    // A tie goes to this computer.
    const auto pick = [&](const QDateTime& hereDate,
                          const QDateTime& otherDate) -> const DBManager& {
        if (!otherDate.isValid())
            return here;
        if (!hereDate.isValid())
            return other;
        return hereDate >= otherDate ? here : other;
    };
    settings.icon = pick(here.getIconDate(), other.getIconDate()).getIcon();

    const DBManager& background = pick(here.getBackgroundDate(), other.getBackgroundDate());
    settings.backgroundImage = background.getBackgroundImage();
    settings.backgroundMode = background.getBackgroundMode();
    settings.backgroundColor = background.getBackgroundColor();

    const DBManager& layout = pick(here.getLayoutDate(), other.getLayoutDate());
    settings.labelFont = layout.getLabelFont();
    settings.textFont = layout.getTextFont();
    copyTextColours(layout, settings);
    settings.createEditDateDisplay = layout.getCreateEditDateDisplay();

    const DBManager& fonts =
        pick(here.getCompanionFontPreferencesDate(), other.getCompanionFontPreferencesDate());
    settings.companionLabelFont = fonts.getCompanionLabelFontPreferences();
    settings.companionValueFont = fonts.getCompanionValueFontPreferences();

    const DBManager& deviceBackground =
        pick(here.getCompanionBackgroundDate(), other.getCompanionBackgroundDate());
    settings.companionBackgroundImage = deviceBackground.getCompanionBackground();
    settings.companionBackgroundSource = deviceBackground.getCompanionBackgroundSource();
    return merged.setDisplaySettings(settings);
}

std::optional<DatabaseMerge::StructureMap> DatabaseMerge::mapStructure(DatabaseDocument& merged,
                                                                       const DBManager& source,
                                                                       const DBManager& destination)
{
    const FieldStructure& sourceFields = source.dbStructure();
    const FieldStructure& destinationFields = destination.dbStructure();
    // The destination's values of a field it lacks, or has in another form, are written empty.
    QHash<qint64, const FieldDefinition*> destinationById;
    for (const FieldDefinition& field : destinationFields)
        destinationById.insert(field.id, &field);
    StructureMap map;
    for (qsizetype i = 0; i < sourceFields.size(); ++i) {
        const FieldDefinition& field = sourceFields.at(i);
        map.sourceMap.append({i, field.id});
        const FieldDefinition* match = destinationById.value(field.id);
        if (match && compatibleFields(field, *match))
            map.destinationMap.append({i, field.id});
    }
    if (resolver_.cancelled()) {
        fail(tr("Cancelled."));
        return std::nullopt;
    }

    // A refused field would leave the merged copy short of a field and its values. Options go
    // over as the kept copy stores them, not in the form they were read in.
    const QHash<qint64, QVariant> stored = source.storedFieldStructures();
    QHash<qint64, qint64> newIds;
    for (qsizetype i = 0; i < sourceFields.size(); ++i) {
        const FieldDefinition& field = sourceFields.at(i);
        QVariant options = field.structure;
        const auto it = stored.constFind(field.id);
        if (it != stored.constEnd() &&
            meaningOfOptions(field.type, *it) == meaningOfOptions(field.type, field.structure))
            options = *it;
        qint64 newId = -1;
        if (field.type == FieldType::Main) {
            if (merged.setFieldLabel(field.name, 1))
                newId = 1;
        } else {
            newId = merged.addField(field.name, field.type, options);
        }
        if (newId < 0) {
            fail(tr("The field “%1” cannot be added to the merged copy.").arg(field.name));
            return std::nullopt;
        }
        newIds.insert(field.id, newId);
        map.sourceMap[i].newId = newId;
    }
    for (FieldMapEntry& entry : map.destinationMap)
        entry.newId = map.sourceMap.at(entry.position).newId;

    // Formulas name fields by ID, and the IDs have changed.
    for (const FieldDefinition& field : sourceFields) {
        if (field.type != FieldType::Calculation)
            continue;
        Formula formula = CalculationToken::listFromStructure(field.structure);
        for (CalculationToken& token : formula) {
            if (token.kind == CalculationToken::Field)
                token.fieldId = newIds.value(token.fieldId, 0);
        }
        if (!merged.setFieldLabel(field.name, newIds.value(field.id),
                                  CalculationToken::toStructure(formula))) {
            fail(tr("The field “%1” cannot be added to the merged copy.").arg(field.name));
            return std::nullopt;
        }
    }

    FieldOrder order;
    for (qsizetype i = 0; i < sourceFields.size();) {
        const qint64 id = map.sourceMap.at(i).newId;
        if (i + 1 < sourceFields.size() && sharesRow(sourceFields.at(i + 1), sourceFields.at(i))) {
            const qint64 next = map.sourceMap.at(i + 1).newId;
            order.append({id, i + 1, next});
            order.append({next, i + 2, id});
            i += 2;
        } else {
            // A field alone keeps the "none" it had (-1 or 0).
            order.append({id, i + 1, sourceFields.at(i).adjacent < 0 ? -1 : 0});
            ++i;
        }
    }
    if (!merged.setFieldsOrder(order)) {
        fail(tr("The field order of the merged copy cannot be written."));
        return std::nullopt;
    }
    return map;
}

std::optional<DatabaseMerge::CarriedGroup>
DatabaseMerge::carryGroup(const GroupEntry& group, const DBManager& store,
                          const QList<FieldMapEntry>& map)
{
    CarriedGroup carried;
    carried.name = group.name;
    carried.smart = group.smart;
    carried.match = group.match;
    if (group.smart) {
        const std::optional<QList<SmartRule>> rules = store.rulesArrayForSmartGroupName(group.name);
        if (!rules || rules->isEmpty())
            return std::nullopt;
        for (const SmartRule& rule : *rules) {
            for (const FieldMapEntry& entry : map) {
                if (entry.oldId == rule.fieldId) {
                    SmartRule moved = rule;
                    moved.fieldId = entry.newId;
                    carried.rules.append(moved);
                    break;
                }
            }
        }
        return carried;
    }
    for (const RecordPtr& member : group.records)
        carried.members.append({member->recId, member->created});
    return carried;
}

bool DatabaseMerge::chooseGroups(const DBManager& here, const DBManager& other,
                                 const QList<FieldMapEntry>& hereMap,
                                 const QList<FieldMapEntry>& otherMap,
                                 const QList<MergedRecord>& records,
                                 QList<CarriedGroup>& hereGroups, QList<CarriedGroup>& otherGroups)
{
    MergedIds ids;
    for (const MergedRecord& entry : records) {
        ++ids.count[entry.record->recId];
        ids.inCopy[entry.copy].insert(entry.record->recId);
    }
    // Members whose record stays out are dropped; of two kept records with one old ID, a
    // group keeps the one of its own copy.
    const auto keepMembers = [&](CarriedGroup& group, int copy) {
        QList<GroupMember> kept;
        for (const GroupMember& member : std::as_const(group.members)) {
            const int count = ids.count.value(member.recordId);
            if (count == 1 || (count > 1 && ids.has(member.recordId, copy)))
                kept.append(member);
        }
        group.members = kept;
        group.translated = QList<bool>(kept.size(), false);
        for (qsizetype m = 0; m < kept.size(); ++m)
            group.pending[kept.at(m).recordId].append(m);
    };

    const double otherSync = syncDate(other);
    QSet<QString> hereNames;
    QSet<QString> otherNames;
    for (const GroupEntry& group : here.groups())
        hereNames.insert(group.name);
    for (const GroupEntry& group : other.groups())
        otherNames.insert(group.name);

    QSet<QString> carriedFromHere;
    for (const GroupEntry& group : here.groups()) {
        if (resolver_.cancelled())
            return fail(tr("Cancelled."));
        const QDateTime date = here.dateForGroupName(group.name);
        if (otherNames.contains(group.name)) {
            if (other.dateForGroupName(group.name) > date)
                continue;
        } else if (otherSync != -1 && otherSync > seconds(date)) {
            continue; // deleted on the other side since the last sync
        }
        std::optional<CarriedGroup> carried = carryGroup(group, here, hereMap);
        if (!carried)
            continue;
        keepMembers(*carried, 1);
        carriedFromHere.insert(group.name);
        hereGroups.append(std::move(*carried));
    }
    for (const GroupEntry& group : other.groups()) {
        if (resolver_.cancelled())
            return fail(tr("Cancelled."));
        if (carriedFromHere.contains(group.name))
            continue;
        // Only a group this computer no longer has can have been deleted there.
        if (!hereNames.contains(group.name) && otherSync != -1 &&
            otherSync > seconds(other.dateForGroupName(group.name)))
            continue;
        std::optional<CarriedGroup> carried = carryGroup(group, other, otherMap);
        if (!carried)
            continue;
        keepMembers(*carried, 2);
        otherGroups.append(std::move(*carried));
    }
    return true;
}

bool DatabaseMerge::writeRecords(DatabaseDocument& merged, const StructureMap& map,
                                 const QList<MergedRecord>& records, const DBManager& here,
                                 const DBManager& other, QList<CarriedGroup>& hereGroups,
                                 QList<CarriedGroup>& otherGroups)
{
    QHash<qint64, qint64> oldIdForNew;
    for (const FieldMapEntry& entry : map.sourceMap)
        oldIdForNew.insert(entry.newId, entry.oldId);
    // Fields of the kept structure whose values the other structure's records do not carry.
    QSet<qint64> carried;
    for (const FieldMapEntry& entry : map.destinationMap)
        carried.insert(entry.newId);
    const int destinationCopy = structureChoice_ == StructureChoice::KeepThisComputer ? 2 : 1;
    const FieldStructure& fields = merged.store().dbStructure();
    QList<bool> emptied(fields.size(), false);
    for (qsizetype f = 0; f < fields.size(); ++f)
        emptied[f] = oldIdForNew.contains(fields.at(f).id) && !carried.contains(fields.at(f).id);

    QList<RecordValues> batch;
    batch.reserve(records.size());
    for (const MergedRecord& entry : records) {
        if (resolver_.cancelled())
            return fail(tr("Cancelled."));
        const DBManager& copy = entry.copy == 1 ? here : other;
        RecordValues values;
        values.reserve(fields.size() + 2);
        for (qsizetype f = 0; f < fields.size(); ++f) {
            const FieldDefinition& field = fields.at(f);
            QVariant value = entry.copy == destinationCopy && emptied.at(f)
                                 ? emptyValue(field.type)
                                 : entry.record->value(oldIdForNew.value(field.id));
            if (field.type == FieldType::Password && value.typeId() == QMetaType::QVariantMap) {
                value = value.toMap().value(QStringLiteral("t")).toString();
            } else if (field.type == FieldType::Image) {
                // Picture files cross byte for byte: decoding and encoding again loses quality.
                const qint64 oldImage = value.toLongLong();
                qint64 newImage = 0;
                if (oldImage > 0 && QFileInfo(copy.imagePath(oldImage)).size() > 0) {
                    newImage = merged.copyPictureIn(copy.imagePath(oldImage),
                                                    copy.fullResolutionImagePath(oldImage));
                    if (newImage < 0)
                        return fail(tr("A picture cannot be copied into the merged copy."));
                }
                value = newImage;
            }
            values.append(FieldValue(field, value));
        }
        values.append(FieldValue::creationTime(entry.record->created));
        values.append(FieldValue::modificationTime(entry.record->modified));
        batch.append(std::move(values));
    }
    if (!merged.addRecords(batch))
        return fail(tr("The records cannot be written into the merged copy."));

    // The new records are the last ones of the merged store, in the order written.
    const RecordList& added = merged.store().dbData();
    const qsizetype first = added.size() - records.size();
    QHash<qint64, int> count;
    for (const MergedRecord& entry : records)
        ++count[entry.record->recId];
    const auto translate = [&](QList<CarriedGroup>& groups, int copy, qint64 oldId, int tag,
                               const RecordDict& written) {
        if (count.value(oldId) >= 2 && tag != copy)
            return;
        for (CarriedGroup& group : groups) {
            const auto waiting = group.pending.find(oldId);
            if (waiting == group.pending.end() || waiting->isEmpty())
                continue;
            const qsizetype m = waiting->takeFirst();
            group.members[m] = {written.recId, written.created};
            group.translated[m] = true;
        }
    };
    for (qsizetype i = 0; i < records.size(); ++i) {
        const qint64 oldId = records.at(i).record->recId;
        const RecordDict& written = *added.at(first + i);
        translate(hereGroups, 1, oldId, records.at(i).copy, written);
        translate(otherGroups, 2, oldId, records.at(i).copy, written);
    }
    return true;
}

bool DatabaseMerge::createGroups(DatabaseDocument& merged, const QList<CarriedGroup>& groups)
{
    qint64 position = 0;
    for (const CarriedGroup& group : groups) {
        bool ok = false;
        if (group.smart) {
            ok = merged.createSmartGroup(group.name, group.rules, position, group.match);
        } else {
            RecordList members;
            for (qsizetype m = 0; m < group.members.size(); ++m) {
                // A member never matched to a written record would name an unrelated one.
                if (!group.translated.at(m))
                    continue;
                if (RecordPtr record = merged.store().recordDataForID(group.members.at(m).recordId))
                    members.append(record);
            }
            ok = merged.createGroup(group.name, members, position);
        }
        if (!ok)
            return false;
        ++position;
    }
    return true;
}
