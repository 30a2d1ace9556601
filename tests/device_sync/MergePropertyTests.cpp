// The merge under seeded random interleavings: three computers that sync with the cloud folder's
// copy, two of them also with the phone's, each side editing between any two syncs, each with
// its own clock (ahead or behind by up to an hour). What every side must hold after each sync
// comes from a small model of the edits alone (who changed what since two copies last met, in
// the order things really happened), never from the merge's own rules or from clocks. Answers:
// a random structure kept, conflicts answered "this side", "other side" or "keep both".
#include "MergeFixture.h"

#include "Clock.h"
#include "ClosedBundle.h"
#include "FieldType.h"
#include "FieldValue.h"
#include "FolderPaths.h"
#include "FtpTestServer.h"
#include "RecordingSyncView.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SmartRule.h"
#include "StoreFixture.h"
#include "SyncBase.h"
#include "SyncBaseFiles.h"
#include "SyncManager.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <random>

namespace {

using storetest::recordFor;

// --- The model: fields by a model ID that no rename changes, records by creation time -------

struct MField {
    int mid = 0; // 0 the main field
    QString name;
    int type = 0;
    QStringList items; // of a choose field
    bool operator==(const MField&) const = default;
};
struct MRecord {
    QString text;               // the main field: never edited
    int version = 0;            // the edit that made this version; real order, not a clock
    QHash<int, QString> values; // by model field ID; a choice by its item's text
    // The version the person's last edit of it made: a structure kept in a merge makes new
    // versions that nobody edited.
    int edit = 0;
    QSet<int> lineage; // every edit this version came from, its own too
    bool operator==(const MRecord&) const = default;
};
struct MRule {
    int mid = 0;
    qint64 type = 0;
    qint64 op = 0;
    QString value;
    bool operator==(const MRule&) const = default;
};
struct MGroup {
    QString name;
    bool smart = false;
    int match = 0;
    QList<double> members; // creation times, in order
    QList<MRule> rules;
    bool operator==(const MGroup&) const = default;
};
struct MCopy {
    double creation = 0;
    QList<MField> fields;
    QMap<double, MRecord> records;
    QList<MGroup> groups;

    const MGroup* group(const QString& name) const
    {
        for (const MGroup& g : groups)
            if (g.name == name)
                return &g;
        return nullptr;
    }
    const MField* field(int mid) const
    {
        for (const MField& f : fields)
            if (f.mid == mid)
                return &f;
        return nullptr;
    }
};

const MRule kPlaceholder{0, 0, 0, QString()};

const MRecord* recordIn(const MCopy& copy, double id)
{
    const auto found = copy.records.constFind(id);
    return found != copy.records.cend() ? &*found : nullptr;
}

// What a merge must give, from the two copies, what both held when they last met, and the
// user's answers. `conflicts`: the pairs the user was asked about and the answer (0 this side,
// 1 the other, 2 both). Sets `mustReview` to the records that hold a value the kept structure
// cannot take; `loose` to the groups whose version depends on clocks (no base). Twins (both
// versions kept) come back in `twins`, to be found by their text and values; until then a
// group member -id stands for the twin of record id.
struct ModelMerge {
    MCopy merged;
    QList<MRecord> twins;
    QList<double> twinIds; // the record each of `twins` is the second version of
    QSet<double> twinned;  // the records whose second version is among `twins`
    QSet<double> mustReview;
    QSet<QString> loose;
    QSet<double> blended;
    QSet<QString> mustAsk; // smart groups whose two changes cannot stand together
    // Records whose outcome the files cannot tell: kept or not, either version.
    QSet<double> looseRecords;
};

// Whether `r` is a version that `was` was made from: a copy put back to an older one holds it.
bool behind(const MRecord& r, const MRecord* was)
{
    return was && r.edit != was->edit && was->lineage.contains(r.edit);
}

// `missing`: of each side, the records it lacks only because its copy was put back to an older
// one since they met (no deletion of its own).
ModelMerge modelMerge(const MCopy& h, const MCopy& o, const MCopy* base, bool keepHere,
                      const QHash<double, int>& conflicts, const QHash<double, bool>& clockNewer,
                      const QHash<QString, int>& groupAnswers,
                      const std::array<QSet<double>, 2>& missing = {})
{
    ModelMerge out;
    const MCopy& kept = keepHere ? h : o;
    out.merged.creation = std::min(h.creation, o.creation);
    out.merged.fields = kept.fields;
    // A version of the dropped copy in the kept structure: a value its field cannot hold there
    // is lost; the kept copy's version of the record still has one.
    // Only the base tells a renamed field from another: a field it did not have meets its
    // partner by name.
    const auto sameField = [&](const MField& a, const MField& b) {
        return a.mid == b.mid && (a.name == b.name || (base && base->field(a.mid)));
    };
    const auto adapt = [&](const MRecord& w, bool fromHere, const MRecord* partner, double id) {
        if (fromHere == keepHere)
            return w;
        const MCopy& from = fromHere ? h : o;
        MRecord r{w.text, w.version, {}};
        // A version that lost a value, or meets a field its copy did not have (which another
        // copy of that version may fill), is a new version.
        bool changed = false;
        for (const MField& k : kept.fields) {
            if (k.mid == 0)
                continue;
            const MField* f = from.field(k.mid);
            if (f && !sameField(*f, k))
                f = nullptr;
            const QString v = f ? w.values.value(k.mid) : QString();
            if (f && f->type == k.type &&
                (f->items == k.items || v.isEmpty() || k.items.contains(v))) {
                r.values.insert(k.mid, v);
                continue;
            }
            changed = changed || !f || !v.isEmpty();
            if (f && !v.isEmpty())
                out.mustReview.insert(id);
            const QString kept = partner ? partner->values.value(k.mid) : QString();
            // A value from the other version makes a record neither side held: a new version.
            if (!kept.isEmpty())
                out.blended.insert(id);
            r.values.insert(k.mid, kept);
        }
        // A field the kept structure lacks takes its value with it.
        for (const MField& f : from.fields) {
            const MField* k = kept.field(f.mid);
            if (f.mid != 0 && !w.values.value(f.mid).isEmpty() && !(k && sameField(f, *k))) {
                out.mustReview.insert(id);
                changed = true;
            }
        }
        if (changed)
            out.blended.insert(id);
        return r;
    };
    for (auto it = h.records.cbegin(); it != h.records.cend(); ++it) {
        const double id = it.key();
        const MRecord* theirs = recordIn(o, id);
        const MRecord* was = base ? recordIn(*base, id) : nullptr;
        if (!theirs) {
            // A copy put back to an older one holds an older version, which is no change: the
            // other side's deletion may stand or not.
            if (behind(it.value(), was) && !missing[1].contains(id))
                out.looseRecords.insert(id);
            if (!was || was->version != it->version || missing[1].contains(id))
                out.merged.records.insert(id, adapt(*it, true, nullptr, id));
            continue;
        }
        // A version the base's was made from is held by a copy put back since: no change.
        const bool hereBehind = behind(it.value(), was);
        const bool otherBehind = behind(*theirs, was);
        int take = 0; // 0 here, 1 other, 2 both
        if (conflicts.contains(id))
            take = conflicts.value(id);
        else if (it->version == theirs->version)
            take = keepHere ? 0 : 1;
        else if (hereBehind || otherBehind) {
            take = hereBehind ? 1 : 0;
            if (hereBehind && otherBehind)
                out.looseRecords.insert(id);
        } else if (was && was->version == it->version)
            take = 1;
        else if (was && was->version == theirs->version)
            take = 0;
        else
            take = clockNewer.value(id) ? 0 : 1; // no base: the clocks, as before
        if (take == 0 || take == 2)
            out.merged.records.insert(id, adapt(*it, true, keepHere ? nullptr : theirs, id));
        if (take == 1)
            out.merged.records.insert(id, adapt(*theirs, false, keepHere ? &*it : nullptr, id));
        // The second version kept is a record of its own, new whatever it holds: it leaves the
        // version of the first alone.
        if (take == 2) {
            out.twinned.insert(id);
            const bool blended = out.blended.contains(id);
            out.twins.append(adapt(*theirs, false, keepHere ? &*it : nullptr, id));
            out.twinIds.append(id);
            if (!blended)
                out.blended.remove(id);
        }
    }
    for (auto it = o.records.cbegin(); it != o.records.cend(); ++it) {
        if (h.records.contains(it.key()))
            continue;
        const MRecord* was = base ? recordIn(*base, it.key()) : nullptr;
        if (behind(it.value(), was) && !missing[0].contains(it.key()))
            out.looseRecords.insert(it.key());
        if (!was || was->version != it->version || missing[0].contains(it.key()))
            out.merged.records.insert(it.key(), adapt(*it, false, nullptr, it.key()));
    }

    // Groups: a change since the base on either side is kept; one side only is new unless the
    // base had it unchanged.
    // A rule stays where the kept structure has its field in a form that holds it (a choice
    // by its item's text).
    const auto fits = [&](const MRule& rule, const MCopy& from) {
        const MField* k = kept.field(rule.mid);
        const MField* f = from.field(rule.mid);
        return k && f && sameField(*f, *k) && f->type == k->type &&
               (k->type != int(FieldType::Choose) || k->items.contains(rule.value));
    };
    const auto inKept = [&](const QList<MRule>& rules, const MCopy& from) {
        QList<MRule> fit;
        for (const MRule& rule : rules)
            if (fits(rule, from))
                fit.append(rule);
        return fit.isEmpty() ? QList<MRule>{kPlaceholder} : fit;
    };
    // Two changes of one smart group's rules: each rule one side removed goes, each one a side
    // added comes; nothing when both added another rule on one field or each set the match
    // its own way.
    const auto together = [&](const MGroup& mine, const MGroup& yours,
                              const MGroup* was) -> std::optional<MGroup> {
        const QList<MRule> before = was && was->smart ? was->rules : QList<MRule>{};
        MGroup c = mine;
        c.rules.clear();
        QSet<int> mineAdded;
        for (const MRule& r : mine.rules) {
            if ((before.contains(r) && !yours.rules.contains(r)) || !fits(r, h) ||
                c.rules.contains(r))
                continue;
            c.rules.append(r);
            if (!before.contains(r))
                mineAdded.insert(r.mid);
        }
        for (const MRule& r : yours.rules) {
            if (before.contains(r) || !fits(r, o) || c.rules.contains(r))
                continue;
            if (mineAdded.contains(r.mid))
                return std::nullopt;
            c.rules.append(r);
        }
        const int then = was ? was->match : mine.match;
        if (mine.match != then && yours.match != then && mine.match != yours.match)
            return std::nullopt;
        c.match = mine.match != then ? mine.match : yours.match;
        if (c.rules.isEmpty())
            c.rules = {kPlaceholder};
        return c;
    };
    // A record kept in both versions: each version stays in the groups its own side had it in,
    // the other side's being the twin.
    const auto members = [&](const QList<double>& list, bool fromOther) {
        QList<double> alive;
        for (double id : list) {
            if (fromOther && out.twinned.contains(id))
                id = -id;
            if ((out.merged.records.contains(id) || out.twinned.contains(-id)) &&
                !alive.contains(id))
                alive.append(id);
        }
        return alive;
    };
    QSet<QString> done;
    const auto carry = [&](const MGroup& g, const MCopy& from) {
        MGroup c = g;
        if (c.smart)
            c.rules = inKept(c.rules, from);
        else
            c.members = members(c.members, &from == &o);
        out.merged.groups.append(c);
        done.insert(g.name);
    };
    // The groups come in the order of the side that changed it since the base (here's without
    // one, or when neither did), those of the other side only after them.
    const auto reordered = [&](const MCopy& side) {
        QStringList now;
        QStringList then;
        for (const MGroup& g : side.groups)
            if (base->group(g.name))
                now.append(g.name);
        for (const MGroup& g : base->groups)
            if (side.group(g.name))
                then.append(g.name);
        return now != then;
    };
    const bool hereFirst = !base || reordered(h) || !reordered(o);
    for (const MCopy* side : {hereFirst ? &h : &o, hereFirst ? &o : &h}) {
        const MCopy& other = side == &h ? o : h;
        for (const MGroup& g : side->groups) {
            if (done.contains(g.name))
                continue;
            const MGroup* theirs = other.group(g.name);
            const MGroup* was = base ? base->group(g.name) : nullptr;
            if (!theirs) {
                if (!(was && *was == g))
                    carry(g, *side);
                continue;
            }
            if (!base) {
                out.loose.insert(g.name);
                carry(g, *side);
                continue;
            }
            const MGroup& mine = side == &h ? g : *theirs;
            const MGroup& yours = side == &h ? *theirs : g;
            const bool mineSame = was && *was == mine;
            const bool yoursSame = was && *was == yours;
            if (mine.smart || yours.smart) {
                const auto placeholderOnly = [&](const MGroup& x) {
                    return x.smart && x.rules == QList<MRule>{kPlaceholder} &&
                           !(was && was->smart && was->rules == QList<MRule>{kPlaceholder});
                };
                // A placeholder left by Delete Field is no change of the group's own.
                const bool mineChanged = !mineSame && !placeholderOnly(mine);
                const bool yoursChanged = !yoursSame && !placeholderOnly(yours);
                bool takeYours = yoursChanged && !mineChanged;
                if (!mineChanged && !yoursChanged) {
                    takeYours = placeholderOnly(mine) && !placeholderOnly(yours);
                } else if (mineChanged && yoursChanged && mine.smart && yours.smart) {
                    if (const std::optional<MGroup> both = together(mine, yours, was)) {
                        out.merged.groups.append(*both);
                        done.insert(g.name);
                        continue;
                    }
                    out.mustAsk.insert(g.name);
                    takeYours = groupAnswers.value(g.name) == 1;
                } else if (mineChanged && yoursChanged) {
                    out.loose.insert(g.name);
                }
                carry(takeYours ? yours : mine, takeYours ? o : h);
                continue;
            }
            MGroup c = mine;
            c.members.clear();
            const QList<double> before = was && !was->smart ? was->members : QList<double>{};
            for (const QList<double>* list : {&mine.members, &yours.members})
                for (const double id : *list) {
                    // A side that deleted the record took it out of its groups: that is no
                    // word on the groups of the record an edit on the other side brings back.
                    const bool was = before.contains(id);
                    const bool inMine = h.records.contains(id) ? mine.members.contains(id) : was;
                    const bool inYours = o.records.contains(id) ? yours.members.contains(id) : was;
                    if (out.twinned.contains(id))
                        c.members.append(list == &mine.members ? id : -id);
                    else if (inMine != was ? inMine : inYours)
                        c.members.append(id);
                }
            if (!mineSame && !yoursSame && mine.match != yours.match)
                out.loose.insert(g.name);
            carry(c, h);
        }
    }
    // With a base, a group of the other side comes after the group it follows there.
    if (base) {
        const MCopy& second = hereFirst ? o : h;
        QList<MGroup> ordered;
        for (const MGroup& g : out.merged.groups)
            if ((hereFirst ? h : o).group(g.name))
                ordered.append(g);
        qsizetype next = 0;
        for (const MGroup& g : second.groups) {
            const auto at = std::find_if(ordered.cbegin(), ordered.cend(),
                                         [&](const MGroup& x) { return x.name == g.name; });
            if (at != ordered.cend()) {
                next = at - ordered.cbegin() + 1;
                continue;
            }
            if (const MGroup* carried = out.merged.group(g.name))
                ordered.insert(next++, *carried);
        }
        out.merged.groups = ordered;
    }
    return out;
}

// A field taken for another than the one it is: its model ID in `copy` moved out of the way of
// every real one (and back).
int apartMid(int mid)
{
    constexpr int kApart = -100000;
    return kApart - mid;
}

void moveFields(MCopy& copy, const std::function<int(int)>& move)
{
    for (MField& f : copy.fields)
        f.mid = move(f.mid);
    for (MRecord& r : copy.records) {
        QHash<int, QString> values;
        for (auto it = r.values.cbegin(); it != r.values.cend(); ++it)
            values.insert(move(it.key()), it.value());
        r.values = values;
    }
    for (MGroup& g : copy.groups)
        for (MRule& rule : g.rules)
            rule.mid = move(rule.mid);
}

MCopy apartFields(MCopy copy, const QSet<int>& mids)
{
    moveFields(copy, [&](int mid) { return mids.contains(mid) ? apartMid(mid) : mid; });
    return copy;
}

// A group renamed on one side since the base: `from` the base's name, which the other side
// still has, `to` the renamed side's.
struct GroupRename {
    bool onHere = false;
    QString from;
    QString to;
};
struct GroupRenames {
    QList<GroupRename> sure;   // renamed and nothing else: one group under the new name
    QList<GroupRename> either; // renamed and changed, or deleted and one made just like it
};

void renameGroup(MCopy& copy, const QString& from, const QString& to)
{
    for (MGroup& g : copy.groups)
        if (g.name == from)
            g.name = to;
}

// `log`: every group rename made anywhere, in order, old name to new.
GroupRenames groupRenames(const MCopy& h, const MCopy& o, const MCopy& base,
                          const QList<std::pair<QString, QString>>& log)
{
    GroupRenames out;
    for (const bool onHere : {true, false}) {
        const MCopy& side = onHere ? h : o;
        const MCopy& other = onHere ? o : h;
        QSet<QString> taken;
        for (const MGroup& was : base.groups) {
            if (side.group(was.name) || !other.group(was.name))
                continue;
            // The name the edits gave it since, if any did and this side has it.
            QString now = was.name;
            QString renamed;
            for (const auto& [from, to] : log) {
                if (from == now) {
                    now = to;
                    if (side.group(now) && !base.group(now) && !other.group(now))
                        renamed = now;
                }
            }
            const auto same = [&](const MGroup& g) {
                MGroup asWas = g;
                asWas.name = was.name;
                return asWas == was;
            };
            if (!renamed.isEmpty()) {
                (same(*side.group(renamed)) ? out.sure : out.either)
                    .append({onHere, was.name, renamed});
                taken.insert(renamed);
                continue;
            }
            for (const MGroup& g : side.groups)
                if (!taken.contains(g.name) && !base.group(g.name) && !other.group(g.name) &&
                    same(g)) {
                    out.either.append({onHere, was.name, g.name});
                    taken.insert(g.name);
                    break;
                }
        }
    }
    return out;
}

// --- The real copies, read as the model sees them -------------------------------------------

QString pictureTag(const DBManager& db, qint64 image)
{
    if (image <= 0)
        return {};
    QFile file(db.imagePath(image));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing");
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex().left(12));
}

QString valueText(const DBManager& db, const FieldDefinition& field, const QVariant& value)
{
    switch (field.type) {
    case FieldType::Number: {
        // The store writes an empty number as 0.
        const QString text = value.toString();
        const QString number = text.isEmpty() ? text : ValueConversions::numberText(text);
        return number == QStringLiteral("0") ? QString() : number;
    }
    case FieldType::Choose: {
        const QVariantList items = field.structure.toList();
        const qsizetype at = value.toLongLong();
        return value.isValid() && at >= 0 && at < items.size() ? items.at(at).toString()
                                                               : QString();
    }
    case FieldType::Image:
        return pictureTag(db, value.toLongLong());
    case FieldType::Checkbox:
        return value.toString() == QStringLiteral("1") ? value.toString() : QString();
    case FieldType::Password:
        return value.toMap().value(QStringLiteral("t")).toString();
    case FieldType::DateTime:
        return value.toStringList().join(QLatin1Char(' ')).trimmed();
    default:
        return value.toString();
    }
}

// A copy as it stands, its fields named after `names` (model ID by field name; a field of
// another name gets a negative model ID).
MCopy realCopy(const QString& bundle, const QHash<QString, int>& names)
{
    MCopy copy;
    DBManager db;
    if (!db.openDB(bundle) || !db.records().loadDbData())
        return copy;
    copy.creation = db.datesAndIcon().getDates().value(0);
    QHash<qint64, int> mids;
    int unknown = -1;
    for (const FieldDefinition& field : db.structure().dbStructure()) {
        const int mid = field.id == 1 ? 0 : names.value(field.name, unknown--);
        mids.insert(field.id, mid);
        QStringList items;
        if (field.type == FieldType::Choose)
            for (const QVariant& item : field.structure.toList())
                items.append(item.toString());
        copy.fields.append(
            {mid, field.id == 1 ? QStringLiteral("Name") : field.name, int(field.type), items});
    }
    for (const RecordPtr& record : db.records().dbData()) {
        MRecord r{record->value(qint64(1)).toString(), 0, {}};
        for (const FieldDefinition& field : db.structure().dbStructure())
            if (field.id != 1)
                r.values.insert(mids.value(field.id),
                                valueText(db, field, record->value(field.id)));
        copy.records.insert(RecordStore::storedTime(record->created), r);
    }
    for (const GroupEntry& group : db.groupTable().groups()) {
        MGroup g{group.name, group.smart, group.match, {}, {}};
        if (!group.smart)
            for (const RecordPtr& member : group.records)
                g.members.append(RecordStore::storedTime(member->created));
        for (const SmartRule& rule : db.smartGroups()
                                         .rulesArrayForSmartGroupName(group.name)
                                         .value_or(QList<SmartRule>{})) {
            const FieldDefinition* field = db.structure().fieldDictionaryForID(rule.fieldId);
            const QString value = field && field->type == FieldType::Choose
                                      ? valueText(db, *field, rule.value)
                                      : rule.value.toString();
            g.rules.append({mids.value(rule.fieldId, -1000), rule.fieldType, rule.op, value});
        }
        copy.groups.append(g);
    }
    return copy;
}

// Each record's stored values exactly as the file holds them (SQLite's quote()), by creation
// time and field name: the fields whose values go over as they are, as `kinds` gives them.
struct RawCopy {
    QHash<QString, QString> kinds; // by field name: its type and items
    QHash<double, QHash<QString, QString>> values;
    QHash<double, std::pair<double, double>> times; // as stored, to the last digit
};

QByteArray databaseBytes(const QString& bundle)
{
    QFile file(bundle + QStringLiteral("/database.db"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RawCopy rawCopy(const QString& bundle)
{
    RawCopy raw;
    DBManager db;
    if (!db.openDB(bundle))
        return raw;
    QStringList columns;
    QStringList names;
    for (const FieldDefinition& field : db.structure().dbStructure()) {
        if (field.type == FieldType::Image || field.type == FieldType::Calculation)
            continue;
        QString kind = QString::number(int(field.type));
        if (field.type == FieldType::Choose)
            for (const QVariant& item : field.structure.toList())
                kind += QLatin1Char(',') + item.toString();
        raw.kinds.insert(field.name, kind);
        names.append(field.name);
        columns.append(QStringLiteral("quote(%1)").arg(field.columnName()));
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(qPrintable(bundle + QStringLiteral("/database.db")), &handle,
                        SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return raw;
    }
    const QByteArray sql = QStringLiteral("SELECT create_date, edit_date%1%2 FROM data_table")
                               .arg(columns.isEmpty() ? QString() : QStringLiteral(", "),
                                    columns.join(QStringLiteral(", ")))
                               .toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const double created = sqlite3_column_double(statement, 0);
            const double id = RecordStore::storedTime(created);
            raw.times.insert(id, {created, sqlite3_column_double(statement, 1)});
            QHash<QString, QString>& row = raw.values[id];
            for (int i = 0; i < names.size(); ++i)
                row.insert(names.at(i), QString::fromUtf8(reinterpret_cast<const char*>(
                                            sqlite3_column_text(statement, i + 2))));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return raw;
}

// The first value of a record no side changed that the merge wrote otherwise than it was.
QString rewritten(const RawCopy& before, const RawCopy& after, const QSet<double>& untouched,
                  const MCopy& merged)
{
    for (const double id : untouched) {
        const auto was = before.values.constFind(id);
        const auto is = after.values.constFind(id);
        if (was == before.values.cend() || is == after.values.cend())
            continue;
        if (before.times.value(id) != after.times.value(id))
            return QStringLiteral("the times of %1, changed on neither side, were written as "
                                  "%2, %3 where they were %4, %5")
                .arg(merged.records.value(id).text)
                .arg(after.times.value(id).first, 0, 'g', 17)
                .arg(after.times.value(id).second, 0, 'g', 17)
                .arg(before.times.value(id).first, 0, 'g', 17)
                .arg(before.times.value(id).second, 0, 'g', 17);
        for (auto kind = after.kinds.cbegin(); kind != after.kinds.cend(); ++kind) {
            if (before.kinds.value(kind.key()) != kind.value())
                continue;
            if (was->value(kind.key()) != is->value(kind.key()))
                return QStringLiteral("%1 of %2, changed on neither side, was written as %3 "
                                      "where it was %4")
                    .arg(kind.key(), merged.records.value(id).text, is->value(kind.key()),
                         was->value(kind.key()));
        }
    }
    return {};
}

QString describe(const MCopy& c)
{
    QString text;
    for (const MField& f : c.fields)
        text += QStringLiteral("%1#%2:%3[%4] ")
                    .arg(f.name)
                    .arg(f.mid)
                    .arg(f.type)
                    .arg(f.items.join(','));
    text += QLatin1Char('\n');
    for (auto it = c.records.cbegin(); it != c.records.cend(); ++it) {
        text += QStringLiteral("%1 %2 {").arg(it.key(), 0, 'f', 6).arg(it->text);
        QList<int> keys = it->values.keys();
        std::sort(keys.begin(), keys.end());
        for (const int k : keys)
            text += QStringLiteral("%1=%2 ").arg(k).arg(it->values.value(k));
        text += QStringLiteral("}\n");
    }
    for (const MGroup& g : c.groups) {
        text += QStringLiteral("group %1%2 m%3 [")
                    .arg(g.name, g.smart ? QStringLiteral(" smart") : QString())
                    .arg(g.match);
        for (const double m : g.members)
            text += QString::number(m, 'f', 6) + QLatin1Char(' ');
        for (const MRule& r : g.rules)
            text += QStringLiteral("rule(%1 %2 %3 '%4') ")
                        .arg(r.mid)
                        .arg(r.type)
                        .arg(r.op)
                        .arg(r.value);
        text += QStringLiteral("]\n");
    }
    return text;
}

// The first difference between what must be and what is; empty when they agree. `loose`:
// groups whose version and place the clocks decided.
QString difference(const MCopy& must, const MCopy& is, const QSet<QString>& loose,
                   const QSet<double>& looseRecords = {})
{
    if (must.fields != is.fields)
        return QStringLiteral("the fields differ");
    const auto firmKeys = [&](const MCopy& c) {
        QList<double> keys = c.records.keys();
        keys.removeIf([&](double id) { return looseRecords.contains(id); });
        return keys;
    };
    if (firmKeys(must) != firmKeys(is))
        return QStringLiteral("the records differ");
    for (auto it = must.records.cbegin(); it != must.records.cend(); ++it) {
        if (looseRecords.contains(it.key()))
            continue;
        const MRecord& r = is.records[it.key()];
        if (r.text != it->text || r.values != it->values)
            return QStringLiteral("record %1 differs").arg(it->text);
    }
    const auto firm = [&](const QList<MGroup>& all) {
        QList<MGroup> kept;
        for (MGroup g : all) {
            if (loose.contains(g.name))
                continue;
            g.members.removeIf([&](double id) { return looseRecords.contains(id); });
            std::sort(g.members.begin(), g.members.end());
            kept.append(g);
        }
        return kept;
    };
    QStringList mustNames;
    QStringList isNames;
    for (const MGroup& g : must.groups)
        mustNames.append(g.name);
    for (const MGroup& g : is.groups)
        isNames.append(g.name);
    std::sort(mustNames.begin(), mustNames.end());
    std::sort(isNames.begin(), isNames.end());
    if (mustNames != isNames)
        return QStringLiteral("the groups differ");
    const QList<MGroup> mustGroups = firm(must.groups);
    const QList<MGroup> isGroups = firm(is.groups);
    for (qsizetype i = 0; i < mustGroups.size(); ++i) {
        const MGroup& a = mustGroups.at(i);
        const MGroup& b = isGroups.at(i);
        if (a.name != b.name)
            return QStringLiteral("the groups are in another order");
        if (a.smart != b.smart || a.members != b.members || a.rules != b.rules ||
            (a.smart && a.match != b.match))
            return QStringLiteral("group %1 differs").arg(a.name);
    }
    return {};
}

bool trace()
{
    return qEnvironmentVariableIsSet("CARDEXO_MERGE_TRACE");
}

// --- The world: its sides, their clocks, the bases each computer keeps ----------------------

enum Side { A, B, C, Folder, Phone, kSides };
const char* const kSideNames[] = {"A", "B", "C", "folder", "phone"};

class MergeCase {
public:
    MergeCase(quint32 seed, const QString& folder) : rng_(seed), renames_(~seed), dir_(folder)
    {
        // The phone's server, the cloud drive's folder, and for each computer a data folder of
        // its own, which the program finds through XDG_DATA_HOME.
        phoneUp_ = phone_.start();
        Settings::instance().setValue(SettingsKey::SyncPassword, phone_.password());
        Settings::instance().setValue(SettingsKey::CloudDriveFolder,
                                      dir_ + QStringLiteral("/drive"));
        QDir().mkpath(dir_ + QStringLiteral("/drive/Documents/Sync"));
        Settings::instance().setValue(SettingsKey::Backup, 0);
        for (int s = 0; s < kSides; ++s) {
            paths_[s] = pathOf(Side(s));
            // Each side's clock is off by up to an hour either way.
            static const double skews[] = {-3600, -61, 0, 0, 7, 3600};
            skew_[s] = skews[pick(6)];
        }
        Clock::setOverride([this] { return now_ + skew_[clockSide_]; });
        dataHome_ = qEnvironmentVariable("XDG_DATA_HOME");
    }
    ~MergeCase()
    {
        Clock::setOverride(nullptr);
        qputenv("XDG_DATA_HOME", dataHome_.toLocal8Bit());
        Settings::instance().remove(SettingsKey::CloudDriveFolder);
    }

    QString run()
    {
        if (!phoneUp_)
            return QStringLiteral("the phone's server did not start: ") + phone_.errorText();
        if (QString why = start(); !why.isEmpty())
            return why;
        const int events = 10 + int(pick(15));
        for (int e = 0; e < events; ++e) {
            // What the world does beside the person, on a stream of its own: the phone or the
            // folder put back to an older copy, a computer's data folder copied to another.
            if (const quint32 world = renames_() % 24; world < 2) {
                if (QString why = putBack(world == 0 ? Phone : Folder); !why.isEmpty())
                    return QStringLiteral("event %1: %2").arg(e).arg(why);
            } else if (world == 2) {
                if (QString why = copyDataFolder(); !why.isEmpty())
                    return QStringLiteral("event %1: %2").arg(e).arg(why);
            }
            const quint32 kind = pick(10);
            QString why;
            if (kind < 5) {
                const Side side = std::array{A, B, C, Phone}[pick(4)];
                why = edit(side);
            } else if (kind < 8) {
                why = sync(std::array{A, B, C}[pick(3)], Folder);
            } else if (kind == 8) {
                why = sync(pick(2) ? A : B, Phone);
            } else if (pick(4) == 0) {
                // A base lost: the next meeting of the two decides without one.
                const Side c = std::array{A, B, C}[pick(3)];
                const Side other = pick(2) ? Folder : Phone;
                onComputer(c);
                QFile::remove(SyncBase::pathFor(baseSide(other), fileName(c)));
                modelBases_[c][other].reset();
            } else {
                why = edit(std::array{A, B, C, Phone}[pick(4)]);
            }
            if (!why.isEmpty())
                return QStringLiteral("event %1: %2").arg(e).arg(why);
        }
        // Quiet rounds: every computer with the folder, then the phone, twice over.
        quiet_ = true;
        for (int round = 0; round < 2; ++round) {
            for (const Side side : {A, B, C})
                if (QString why = sync(side, Folder); !why.isEmpty())
                    return QStringLiteral("quiet round: ") + why;
            if (QString why = sync(A, Phone); !why.isEmpty())
                return QStringLiteral("quiet round: ") + why;
        }
        for (int s = A; s < kSides; ++s) {
            const MCopy is = realCopy(paths_[s], namesOf(model_[A]));
            const MCopy first = realCopy(paths_[A], namesOf(model_[A]));
            if (QString why = difference(first, is, {}); !why.isEmpty())
                return QStringLiteral("after the quiet rounds %1 and A differ: %2\nA %3\n%1 %4")
                    .arg(kSideNames[s], why, describe(first), describe(is));
        }
        return {};
    }

private:
    quint32 pick(quint32 bound)
    {
        return std::uniform_int_distribution<quint32>(0, bound - 1)(rng_);
    }
    // Real time: every event a little later, each at a fraction of its own, so that no two
    // sides' clocks ever give the same time.
    void tick()
    {
        ++events_;
        now_ += 3 + pick(40) + events_ * 0.000013;
    }
    QString fresh(const char* prefix)
    {
        return QString::fromLatin1(prefix) + QString::number(++made_);
    }
    static QHash<QString, int> namesOf(const MCopy& copy)
    {
        QHash<QString, int> names;
        for (const MField& field : copy.fields)
            names.insert(field.name, field.mid);
        return names;
    }

    // A first computer's database with every kind of field, synced once with the folder and
    // the phone and copied to B; C has an empty database of the same name, never synced.
    QString start()
    {
        clockSide_ = A;
        tick();
        const QString first = paths_[A];
        onComputer(A);
        if (!mergetest::makeBundle(first))
            return QStringLiteral("no bundle");
        {
            DBManager db;
            if (!db.openDB(first))
                return QStringLiteral("no store");
            EXPECT_TRUE(db.datesAndIcon().createGeneralInfoTable());
            EXPECT_TRUE(db.datesAndIcon().setCreationDate(DatesAndIconStore::dateFromNumber(now_)));
            addField(db, QStringLiteral("Note"), FieldType::SmallText, {});
            addField(db, QStringLiteral("Qty"), FieldType::Number, {});
            addField(db, QStringLiteral("Kind"), FieldType::Choose,
                     QVariantList{QStringLiteral("x"), QStringLiteral("y")});
            addField(db, QStringLiteral("Photo"), FieldType::Image, {});
            // Fields of every other type, left empty by every edit: the store's own empty
            // values, which a merge must carry as they are.
            for (const auto& [name, type] :
                 std::initializer_list<std::pair<const char*, FieldType>>{
                     {"Memo", FieldType::LargeText},
                     {"Day", FieldType::Date},
                     {"At", FieldType::Time},
                     {"When", FieldType::DateTime},
                     {"Done", FieldType::Checkbox},
                     {"Secret", FieldType::Password},
                     {"Mail", FieldType::Email},
                     {"Web", FieldType::Link},
                     {"Tel", FieldType::Phone},
                     {"Sep", FieldType::Separator}})
                addField(db, QString::fromLatin1(name), type, {});
            for (int i = 0; i < 4; ++i)
                if (tick(); !addRecord(db, A))
                    return QStringLiteral("a first record was refused");
            if (!db.records().loadDbData() ||
                !db.plainGroups().createGroup(QStringLiteral("Base"),
                                              db.records().dbData().mid(0, 2), 0))
                return QStringLiteral("no group");
            const qint64 kind = fieldId(db, QStringLiteral("Kind"));
            if (!db.smartGroups().createSmartGroup(
                    QStringLiteral("Smart"), {SmartRule{kind, qint64(FieldType::Choose), 0, 1}}, 1,
                    0))
                return QStringLiteral("no smart group");
        }
        model_[A] = modelOf(A);
        numbering_[A] = ++numberings_;
        // The folder and the phone start from A's copy, as a one-sided copy makes them, and B
        // from the folder's.
        for (const Side other : {Folder, Phone}) {
            tick(); // each copy at its own later time
            // A's clock is then set right, an hour back: its next sync date comes before the
            // one it gave the folder's copy.
            if (other == Phone)
                skew_[A] -= 3600;
            if (QString why = runSync(A, other, fileName(A)); !why.isEmpty())
                return QStringLiteral("no copy to %1: %2").arg(kSideNames[other], why);
            model_[other] = model_[A];
            numbering_[other] = numbering_[A];
            met(A, other, A);
        }
        clockSide_ = B;
        tick();
        if (QString why = runSync(B, Folder, fileName(Folder)); !why.isEmpty())
            return QStringLiteral("no copy for B: ") + why;
        model_[B] = model_[A];
        numbering_[B] = numbering_[Folder];
        met(B, Folder, Folder);
        // C: made later, with the same fields and nothing in them.
        clockSide_ = C;
        tick();
        onComputer(C);
        if (!mergetest::makeBundle(paths_[C]))
            return QStringLiteral("no bundle");
        {
            DBManager db;
            if (!db.openDB(paths_[C]))
                return QStringLiteral("no store");
            EXPECT_TRUE(db.datesAndIcon().createGeneralInfoTable());
            EXPECT_TRUE(db.datesAndIcon().setCreationDate(
                DatesAndIconStore::dateFromNumber(now_ + skew_[C] + 86400)));
            addField(db, QStringLiteral("Note"), FieldType::SmallText, {});
            addField(db, QStringLiteral("Qty"), FieldType::Number, {});
        }
        model_[C] = modelOf(C);
        numbering_[C] = ++numberings_;
        return {};
    }

    // Computer `c`'s data folder is the one the program works in.
    void onComputer(Side c) const
    {
        qputenv("XDG_DATA_HOME", (dir_ + QLatin1Char('/') + kSideNames[c]).toLocal8Bit());
        for (const QString& folder :
             {FolderPaths::databasesPath(), FolderPaths::modelsPath(),
              FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath()})
            QDir().mkpath(folder);
    }
    // The name the sync run keeps its bases with `other` under.
    static QString baseSide(Side other)
    {
        return other == Folder ? QStringLiteral("CloudFolder") : QStringLiteral("Device 127.0.0.1");
    }

    // The sync run of computer `c` with `other` as the person starts it, with only the
    // database `name` ticked and the dialogs answered as the case says.
    QString runSync(Side c, Side other, const QString& name)
    {
        onComputer(c);
        RecordingSyncView view;
        SyncManager manager(&view);
        manager.setFtpTimeouts({10000, 10000});
        manager.setEmptyTemplatePath(mergetest::templatePath());
        bool ended = false;
        QObject::connect(&manager, &SyncManager::ended, [&ended](bool) { ended = true; });
        view.onSyncTable = [&](const QList<SyncListEntry>& entries) {
            QList<SyncListEntry> ticked = entries;
            for (SyncListEntry& entry : ticked)
                entry.checked = entry.name == name;
            manager.syncTableAnswered(ticked);
        };
        view.onStructure = [&](const QList<StructureRow>&, const QList<StructureRow>&) {
            ++structureAsked_;
            manager.structureAnswered(structureAnswer_);
        };
        view.onReview = [&](MergeReview& review) { manager.reviewAnswered(answerReview(review)); };
        const QStringList local =
            QDir(FolderPaths::databasesPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (other == Folder)
            manager.syncWithCloudFolder(local);
        else
            manager.startSync(QStringLiteral("127.0.0.1"), phone_.port(), local);
        if (!testsupport::waitUntil([&ended] { return ended; }, 120000))
            return QStringLiteral("the sync run did not end");
        if (view.alerts != QStringList{QStringLiteral("success Sync successful.")})
            return QStringLiteral("the sync run said: ") + view.alerts.join(QStringLiteral(" | "));
        return {};
    }

    qint64 addField(DBManager& db, const QString& name, FieldType type, const QVariant& options)
    {
        const qint64 id = db.structure().addDbFieldLabel(name, type, options);
        return id;
    }
    static qint64 fieldId(const DBManager& db, const QString& name)
    {
        for (const FieldDefinition& field : db.structure().dbStructure())
            if (field.name == name)
                return field.id;
        return -1;
    }

    // The model of a copy right after the harness made it: read back, each field given a model
    // ID by name.
    MCopy modelOf(Side side)
    {
        QHash<QString, int> names;
        DBManager db;
        db.openDB(paths_[side]);
        for (const FieldDefinition& field : db.structure().dbStructure())
            if (field.id != 1) {
                if (!midOfName_.contains(field.name))
                    midOfName_.insert(field.name, ++mids_);
                names.insert(field.name, midOfName_.value(field.name));
            }
        MCopy copy = realCopy(paths_[side], names);
        for (auto it = copy.records.begin(); it != copy.records.end(); ++it) {
            it->edit = it->version = ++version_;
            it->lineage = {it->edit};
        }
        return copy;
    }

    QVariant randomValue(const FieldDefinition& field, DBManager& db, QString& text)
    {
        Q_UNUSED(db)
        switch (field.type) {
        case FieldType::Number:
            text = QString::number(1 + pick(99));
            return text;
        case FieldType::Choose: {
            const QVariantList items = field.structure.toList();
            const qsizetype at =
                items.isEmpty() ? -1 : qsizetype(pick(quint32(items.size()) + 1)) - 1;
            text = at >= 0 ? items.at(at).toString() : QString();
            return at;
        }
        case FieldType::Image: {
            text.clear();
            if (pick(3))
                return 0;
            return FieldValue::pictureValue(storetest::testPicture(
                4 + int(pick(30)), 4 + int(pick(30)), QColor::fromRgb(rng_() & 0xffffff)));
        }
        default:
            text = fresh("t");
            return text;
        }
    }

    // The fields an edit types into; the others keep their empty values.
    static bool typed(const FieldDefinition& field)
    {
        return field.type == FieldType::SmallText || field.type == FieldType::Number ||
               field.type == FieldType::Choose;
    }

    // The text of a value as read back (pictures are only known once written).
    bool addRecord(DBManager& db, Side side)
    {
        QHash<qint64, QVariant> values{{1, fresh("r")}};
        QString ignored;
        for (const FieldDefinition& field : db.structure().dbStructure())
            if (field.id != 1 && typed(field))
                values.insert(field.id, randomValue(field, db, ignored));
        Q_UNUSED(side)
        return db.records().addRecordToDb(recordFor(db, values, Clock::now(), Clock::now())) > 0;
    }

    // The database's name on `side`: each rename on a computer gives it a name never used
    // before, which reaches the other sides with the copies of that computer's database.
    QString fileName(Side side) const
    {
        return generation_[side] == 0 ? QStringLiteral("Items.cardexo")
                                      : QStringLiteral("Items %1.cardexo").arg(generation_[side]);
    }
    QString pathOf(Side side) const
    {
        if (side == Folder)
            return dir_ + QStringLiteral("/drive/Documents/Sync/") + fileName(side);
        if (side == Phone)
            return phone_.root() + QLatin1Char('/') + fileName(side);
        return dir_ + QStringLiteral("/%1/Tarsel/Cardexo/Databases/").arg(kSideNames[side]) +
               fileName(side);
    }

    // Computer `c`'s bases as the library meets them: `change` done to the files its sync runs
    // wrote under the database's name `before`; none is then read under `after`.
    QString basesThroughFiles(Side c, const QString& before, const QString& after,
                              const std::function<bool()>& change)
    {
        onComputer(c);
        Q_UNUSED(before)
        const bool changed = change();
        QString left;
        for (int s = 0; s < kSides; ++s) {
            modelBases_[c][s].reset();
            history_[c][s].reset();
            // A deletion keeps no base. A rename takes the files along, but no merge meets a
            // copy of the new name that came from them.
            if ((s == Folder || s == Phone) && left.isEmpty() &&
                SyncBase::read(SyncBase::pathFor(baseSide(Side(s)), after)).has_value())
                left = QStringLiteral("the base of %1 with %2 is left")
                           .arg(kSideNames[c], kSideNames[s]);
        }
        if (!changed)
            return QStringLiteral("the bases of %1 did not follow").arg(kSideNames[c]);
        return left;
    }

    // The first time, an older copy of side `s` is kept; the next, it is put back in place of
    // what the side holds (a phone restored from a backup, a folder's copy put back).
    QString putBack(Side s)
    {
        const std::optional<Snapshot>& shot = snapshots_[s];
        if (!shot || shot->generation != generation_[s]) {
            const QString path = dir_ + QStringLiteral("/older-") + kSideNames[s];
            if (!mergetest::copyBundle(paths_[s], path))
                return QStringLiteral("no older copy");
            snapshots_[s] = Snapshot{path, model_[s], numbering_[s], generation_[s], meetings_[s]};
            if (trace())
                qInfo("%s kept as it is", kSideNames[s]);
            return {};
        }
        if (trace())
            qInfo("%s put back", kSideNames[s]);
        for (auto it = model_[s].records.cbegin(); it != model_[s].records.cend(); ++it)
            if (!shot->model.records.contains(it.key()))
                missing_[s].insert(it.key());
        if (!mergetest::copyBundle(shot->path, paths_[s]))
            return QStringLiteral("the older copy cannot be put back");
        model_[s] = shot->model;
        numbering_[s] = shot->numbering;
        meetings_[s] = shot->meetings;
        snapshots_[s].reset();
        return {};
    }

    // The first time, a computer's clock goes a day ahead; the next, its data folder (its
    // databases and what its syncs kept) is copied to another computer in place of its own.
    QString copyDataFolder()
    {
        if (aheadSide_ < 0) {
            aheadSide_ = int(std::array{A, B, C}[renames_() % 3]);
            skew_[aheadSide_] += 86400;
            return {};
        }
        const Side from = Side(aheadSide_);
        const Side to = Side((aheadSide_ + 1 + int(renames_() % 2)) % 3);
        aheadSide_ = -1;
        if (trace())
            qInfo("%s's data folder copied to %s", kSideNames[from], kSideNames[to]);
        const QString source = dir_ + QLatin1Char('/') + kSideNames[from];
        const QString target = dir_ + QLatin1Char('/') + kSideNames[to];
        if (!QDir(target).removeRecursively())
            return QStringLiteral("a data folder cannot be removed");
        QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString copy = target + QLatin1Char('/') + QDir(source).relativeFilePath(file);
            if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(file, copy))
                return QStringLiteral("a data folder cannot be copied");
        }
        onComputer(to);
        model_[to] = model_[from];
        numbering_[to] = numbering_[from];
        meetings_[to] = meetings_[from];
        gone_[to] = gone_[from];
        generation_[to] = generation_[from];
        paths_[to] = pathOf(to);
        for (int s = 0; s < kSides; ++s) {
            modelBases_[to][s] = modelBases_[from][s];
            history_[to][s] = history_[from][s];
            meetingOf_[to][s] = meetingOf_[from][s];
            idsHere_[to][s] = idsHere_[from][s];
            idsOther_[to][s] = idsOther_[from][s];
            doubtHere_[to][s] = doubtHere_[from][s];
        }
        return {};
    }

    // The database renamed in the library of computer `c`.
    QString rename(Side c)
    {
        const QString before = fileName(c);
        const QString from = paths_[c];
        generation_[c] = ++generations_;
        paths_[c] = pathOf(c);
        if (trace())
            qInfo("%s renamed %s", kSideNames[c], qPrintable(fileName(c)));
        if (!QDir().rename(from, paths_[c]))
            return QStringLiteral("a rename was refused");
        const QString after = fileName(c);
        return basesThroughFiles(c, before, after,
                                 [&] { return SyncBaseFiles::renameDatabase(before, after); });
    }

    // One edit on `side`, made with its clock; the model follows.
    QString edit(Side side)
    {
        clockSide_ = side;
        tick();
        if (gone_[side])
            return {};
        MCopy& m = model_[side];
        QSet<double> touched; // records edited, whatever the value typed
        DBManager db;
        if (!db.openDB(paths_[side]) || !db.records().loadDbData())
            return QStringLiteral("%1 cannot be opened").arg(kSideNames[side]);
        const RecordList& records = db.records().dbData();
        QList<const FieldDefinition*> editable;
        for (const FieldDefinition& field : db.structure().dbStructure())
            if (field.id != 1)
                editable.append(&field);
        const auto midOf = [&](const FieldDefinition& field) {
            for (const MField& f : m.fields)
                if (f.name == field.name)
                    return f.mid;
            return -1;
        };
        const auto idOf = [](const RecordPtr& r) { return RecordStore::storedTime(r->created); };
        const quint32 kind = pick(16);
        if (trace())
            qInfo("edit %u on %s", kind, kSideNames[side]);
        switch (kind) {
        case 0:
        case 1: { // a record typed in
            if (!addRecord(db, side) || !db.records().loadDbData())
                return QStringLiteral("a record was refused");
            // The phone writes its times with six digits after the point, as text, or as a
            // number with more digits than that.
            if (const quint32 form = renames_() % 3; side == Phone && form != 0) {
                const double at =
                    std::floor(now_ + skew_[side]) + 0.000001 * (1 + renames_() % 999998);
                const QString time = form == 1 ? QStringLiteral("'%1'").arg(at, 0, 'f', 6)
                                               : QString::number(at + 0.00000031, 'g', 17);
                storetest::exec(paths_[side],
                                QStringLiteral("UPDATE data_table SET create_date = %1, "
                                               "edit_date = %1 WHERE id = (SELECT max(id) FROM "
                                               "data_table)")
                                    .arg(time));
            }
            break;
        }
        case 2:
        case 3:
        case 4: { // a value changed
            QList<const FieldDefinition*> typedIn;
            for (const FieldDefinition* field : editable)
                if (typed(*field))
                    typedIn.append(field);
            if (records.isEmpty() || typedIn.isEmpty())
                return {};
            const RecordPtr record = records.at(pick(quint32(records.size())));
            const FieldDefinition& field = *typedIn.at(pick(quint32(typedIn.size())));
            QString text;
            const QVariant value = randomValue(field, db, text);
            RecordValues change = storetest::changeFor(db, {{field.id, value}});
            if (!db.records().modifyRecordFields({field.id}, change, record->recId))
                return QStringLiteral("a change was refused");
            touched.insert(idOf(record));
            break;
        }
        case 5: { // a record deleted
            if (records.isEmpty())
                return {};
            const RecordPtr record = records.at(pick(quint32(records.size())));
            deleted_.insert(idOf(record));
            if (!db.records().deleteRecordWithIDs({record->recId}))
                return QStringLiteral("a deletion was refused");
            break;
        }
        case 6: { // a group made, renamed or deleted
            // Renames draw on a stream of their own: the other events stay as they were.
            if (renames_() % 3 == 0 && !db.groupTable().groups().isEmpty()) {
                const qsizetype g = qsizetype(renames_() % db.groupTable().groups().size());
                const QString from = db.groupTable().groups().at(g).name;
                const QString to = fresh("h");
                if (!db.groupTable().renameGroup(db.groupTable().groups().at(g), to))
                    return QStringLiteral("a group rename was refused");
                groupRenames_.append({from, to});
            } else if (pick(2) || db.groupTable().groups().isEmpty()) {
                RecordList members;
                for (const RecordPtr& record : records)
                    if (pick(2))
                        members.append(record);
                if (!db.plainGroups().createGroup(fresh("g"), members,
                                                  db.groupTable().groups().size()))
                    return QStringLiteral("a group was refused");
            } else if (!db.groupTable().deleteGroup(
                           pick(quint32(db.groupTable().groups().size())))) {
                return QStringLiteral("a group deletion was refused");
            }
            break;
        }
        case 7:
        case 8: { // a member dragged in or out
            QList<qsizetype> plain;
            for (qsizetype g = 0; g < db.groupTable().groups().size(); ++g)
                if (!db.groupTable().groups().at(g).smart)
                    plain.append(g);
            if (plain.isEmpty() || records.isEmpty())
                return {};
            const qsizetype g = plain.at(pick(quint32(plain.size())));
            const RecordPtr record = records.at(pick(quint32(records.size())));
            const bool ok = db.groupTable().groups().at(g).records.contains(record)
                                ? db.plainGroups().removeRecords({record}, g)
                                : db.plainGroups().insertRecords({record}, g);
            if (!ok)
                return QStringLiteral("a member move was refused");
            break;
        }
        case 9: { // a field added
            const FieldType type =
                std::array{FieldType::SmallText, FieldType::Number, FieldType::Choose}[pick(3)];
            const QString name = fresh("f");
            if (db.structure().addDbFieldLabel(
                    name, type,
                    type == FieldType::Choose
                        ? QVariant(QVariantList{QStringLiteral("p"), QStringLiteral("q")})
                        : QVariant()) < 0)
                return QStringLiteral("a field was refused");
            m.fields.append({++mids_, name, int(type),
                             type == FieldType::Choose ? QStringList{"p", "q"} : QStringList{}});
            break;
        }
        case 10: { // a field renamed
            if (editable.isEmpty())
                return {};
            const FieldDefinition& field = *editable.at(pick(quint32(editable.size())));
            const QString name = fresh("n");
            const int mid = midOf(field);
            if (!db.structure().setdbFieldLabel(name, field.id))
                return QStringLiteral("a rename was refused");
            for (MField& f : m.fields)
                if (f.mid == mid)
                    f.name = name;
            break;
        }
        case 11: { // a field deleted
            if (editable.size() < 2)
                return {};
            const FieldDefinition& field = *editable.at(pick(quint32(editable.size())));
            const int mid = midOf(field);
            if (!db.structure().deletedbFieldAtIndex(field.id))
                return QStringLiteral("a field deletion was refused");
            m.fields.removeIf([mid](const MField& f) { return f.mid == mid; });
            break;
        }
        case 12: { // an item added to a choice list
            QList<const FieldDefinition*> choices;
            for (const FieldDefinition* field : editable)
                if (field->type == FieldType::Choose)
                    choices.append(field);
            if (choices.isEmpty())
                return {};
            const FieldDefinition& field = *choices.at(pick(quint32(choices.size())));
            QStringList items;
            for (const QVariant& item : field.structure.toList())
                items.append(item.toString());
            items.append(fresh("i"));
            if (!db.structure().setdbChooseFieldLabel(field.name, field.id, items, true))
                return QStringLiteral("an item was refused");
            for (MField& f : m.fields)
                if (f.mid == midOf(field))
                    f.items = items;
            break;
        }
        case 13: { // a smart group made or its rule changed, on a field that may change later
            QList<const FieldDefinition*> ruled;
            for (const FieldDefinition* field : editable)
                if (field->type == FieldType::Choose || field->type == FieldType::Number)
                    ruled.append(field);
            if (ruled.isEmpty())
                return {};
            const FieldDefinition& field = *ruled.at(pick(quint32(ruled.size())));
            const SmartRule rule{field.id, qint64(field.type), 0,
                                 field.type == FieldType::Choose
                                     ? QVariant(qint64(pick(2)))
                                     : QVariant(QString::number(pick(50)))};
            qsizetype smart = -1;
            for (qsizetype g = 0; g < db.groupTable().groups().size(); ++g)
                if (db.groupTable().groups().at(g).smart)
                    smart = g;
            const bool ok =
                smart >= 0 && pick(2)
                    ? db.smartGroups().editSmartGroup(db.groupTable().groups().at(smart),
                                                      int(pick(2)), {rule},
                                                      db.groupTable().groups().at(smart).name)
                    : db.smartGroups().createSmartGroup(fresh("s"), {rule},
                                                        db.groupTable().groups().size(), 0);
            if (!ok)
                return QStringLiteral("a smart group was refused");
            break;
        }
        case 14: { // the database deleted here (a computer): it comes back from the folder
            if (side == Phone)
                return {};
            // Renames draw on a stream of their own: the other events stay as they were.
            if (pick(3))
                return renames_() % 2 ? QString() : rename(side);
            QDir(paths_[side]).removeRecursively();
            gone_[side] = true;
            // The library removes what its syncs kept with the database.
            return basesThroughFiles(side, fileName(side), fileName(side),
                                     [&] { return SyncBaseFiles::removeDatabase(fileName(side)); });
        }
        default: { // a picture set
            QList<const FieldDefinition*> pictures;
            for (const FieldDefinition* field : editable)
                if (field->type == FieldType::Image)
                    pictures.append(field);
            if (pictures.isEmpty() || records.isEmpty())
                return {};
            const FieldDefinition& field = *pictures.first();
            const RecordPtr record = records.at(pick(quint32(records.size())));
            const QVariant value = FieldValue::pictureValue(storetest::testPicture(
                4 + int(pick(30)), 4 + int(pick(30)), QColor::fromRgb(rng_() & 0xffffff)));
            RecordValues change = storetest::changeFor(db, {{field.id, value}});
            if (!db.records().modifyRecordFields({field.id}, change, record->recId))
                return QStringLiteral("a picture was refused");
            touched.insert(idOf(record));
            break;
        }
        }
        // The model takes the copy as edited: the records whose value changed (or that are
        // new) get a new version, the others keep theirs.
        MCopy now = realCopy(paths_[side], namesOf(m));
        for (auto it = now.records.begin(); it != now.records.end(); ++it) {
            const auto was = m.records.constFind(it.key());
            const bool same = was != m.records.cend() && !touched.contains(it.key());
            it->version = same ? was->version : ++version_;
            it->edit = same ? was->edit : it->version;
            if (was != m.records.cend())
                it->lineage = was->lineage;
            it->lineage.insert(it->edit);
            if (trace() && !same)
                qInfo("%s edited %s: %d", kSideNames[side], qPrintable(it->text), it->edit);
        }
        now.fields = m.fields;
        m = now;
        return {};
    }

    // The first record both `h` and `o` hold in versions that differ, and that was not put to
    // the person though both sides changed it since they last met (or, without a base, at all).
    QString unasked(const MCopy& h, const MCopy& o, const MCopy* base, Side c, Side other) const
    {
        const std::optional<MCopy>& lastMet = history_[c][other];
        for (auto it = h.records.cbegin(); it != h.records.cend(); ++it) {
            const MRecord* theirs = recordIn(o, it.key());
            if (!theirs || theirs->version == it->version || conflicts_.contains(it.key()) ||
                (theirs->text == it->text && theirs->values == it->values))
                continue;
            const MRecord* was = lastMet ? recordIn(*lastMet, it.key()) : nullptr;
            // One version made from the other (a copy put back holds an older one) is no
            // change of both; nor is a side that holds just what they met with (it kept its
            // own version over a third side's since): it has nothing of its own to lose.
            const auto changed = [&](const MRecord& r) {
                return r.edit > was->edit && (r.text != was->text || r.values != was->values);
            };
            const bool bothChanged = was && changed(*it) && changed(*theirs) &&
                                     !it->lineage.contains(theirs->edit) &&
                                     !theirs->lineage.contains(it->edit);
            if (bothChanged || !base)
                return QStringLiteral("record %1, changed on %2, was decided without a row "
                                      "(edits %3, %4, when they met %5)")
                    .arg(it->text, bothChanged ? QStringLiteral("both sides since they met")
                                               : QStringLiteral("a side without a base"))
                    .arg(it->edit)
                    .arg(theirs->edit)
                    .arg(was ? was->edit : -1);
        }
        return {};
    }

    // `c` and `other` now hold the same copy: their base. `copyOf`: the side whose copy both
    // now hold, or none when the two were merged (the copy came out of both).
    void met(Side c, Side other, int copyOf = -1)
    {
        QSet<int> held = copyOf < 0 ? meetings_[c] | meetings_[other] : meetings_[copyOf];
        held.insert(++meetingsMade_);
        meetings_[c] = held;
        meetings_[other] = held;
        meetingOf_[c][other] = meetingsMade_;
        history_[c][other] = model_[c];
        modelBases_[c][other] = model_[c];
        idsHere_[c][other] = numbering_[c];
        idsOther_[c][other] = numbering_[other];
        doubtHere_[c][other].clear();
    }

    bool answerReview(MergeReview& review)
    {
        reviewed_ = true;
        const auto created = [](const DBManager* store, qint64 id) {
            const RecordPtr record = store->records().recordDataForID(id);
            return record ? RecordStore::storedTime(record->created) : -1.0;
        };
        for (RecordPair& pair : review.pairs) {
            const double id = created(review.hereStore, pair.here.id);
            if (!pair.lostFields.isEmpty())
                reviewedLost_.insert(id);
            if (!pair.conflict)
                continue;
            // In quiet rounds nothing is in doubt any more.
            const int answer = quiet_ ? 0 : int(pick(3));
            pair.here.selected = answer != 1;
            pair.other.selected = answer != 0;
            conflicts_.insert(id, answer);
        }
        for (GroupPair& group : review.smartGroups) {
            const int answer = quiet_ ? 0 : int(pick(2));
            group.here.selected = answer == 0;
            group.other.selected = answer == 1;
            groupAnswers_.insert(group.name, answer);
        }
        for (const RecordPoster& row : review.hereOnly)
            if (!row.lostFields.isEmpty())
                reviewedLost_.insert(created(review.hereStore, row.id));
        for (const RecordPoster& row : review.otherOnly)
            if (!row.lostFields.isEmpty())
                reviewedLost_.insert(created(review.otherStore, row.id));
        return true;
    }

    // Computer `c` syncs with `other` as the sync run does: a database gone on this computer
    // is copied back, else the two are merged against their base and the merged copy replaces
    // both; either way what both hold becomes their base.
    QString sync(Side c, Side other)
    {
        clockSide_ = c;
        tick();
        const QString where = QStringLiteral("%1 with %2: ").arg(kSideNames[c], kSideNames[other]);
        // A computer renamed its database since: the side without that name gets it as a
        // one-sided copy (the copy under the other name stays there, no longer followed here).
        if (!gone_[c] && generation_[c] > generation_[other]) {
            generation_[other] = generation_[c];
            paths_[other] = pathOf(other);
            if (QString why = runSync(c, other, fileName(c)); !why.isEmpty())
                return where + why;
            missing_[other].clear();
            model_[other] = model_[c];
            numbering_[other] = numbering_[c];
            met(c, other, c);
            return {};
        }
        if (gone_[c] || generation_[c] < generation_[other]) {
            // The copy under the old name stays in the library, no longer followed.
            generation_[c] = generation_[other];
            paths_[c] = pathOf(c);
            if (QString why = runSync(c, other, fileName(other)); !why.isEmpty())
                return where + why;
            gone_[c] = false;
            missing_[c].clear();
            // No other side ever met the copy this computer now holds.
            for (int s = 0; s < kSides; ++s) {
                modelBases_[c][s].reset();
                history_[c][s].reset();
            }
            model_[c] = model_[other];
            numbering_[c] = numbering_[other];
            met(c, other, other);
            return {};
        }
        const MCopy& h = model_[c];
        const MCopy& o = model_[other];
        // The base counts only while both are still the database it was made of.
        // A side whose copy was put back to one older than the meeting no longer comes from it:
        // what it lacks or holds in older versions says nothing of what it did since.
        const bool bothCameOut = meetings_[c].contains(meetingOf_[c][other]) &&
                                 meetings_[other].contains(meetingOf_[c][other]);
        const MCopy* base = modelBases_[c][other] && bothCameOut &&
                                    modelBases_[c][other]->creation == h.creation &&
                                    modelBases_[c][other]->creation == o.creation
                                ? &*modelBases_[c][other]
                                : nullptr;
        // Without a base the clocks decide, as before: which version each side stamped later.
        QHash<double, bool> clockNewer;
        QHash<double, double> stamps[2]; // each side's modification times
        {
            DBManager here;
            DBManager there;
            here.openDB(paths_[c]);
            there.openDB(paths_[other]);
            here.records().loadDbData();
            there.records().loadDbData();
            QHash<double, double>& theirs = stamps[1];
            for (const RecordPtr& r : there.records().dbData())
                theirs.insert(RecordStore::storedTime(r->created),
                              RecordStore::storedTime(r->modified));
            for (const RecordPtr& r : here.records().dbData()) {
                const double id = RecordStore::storedTime(r->created);
                stamps[0].insert(id, RecordStore::storedTime(r->modified));
                if (theirs.contains(id))
                    clockNewer.insert(id, RecordStore::storedTime(r->modified) >= theirs.value(id));
            }
        }
        // Quiet rounds take the folder's structure, and the phone this computer's.
        const bool keepHere = quiet_ ? other == Phone : pick(2) == 0;
        structureAnswer_ =
            keepHere ? StructureChoice::KeepThisComputer : StructureChoice::KeepOther;
        conflicts_.clear();
        groupAnswers_.clear();
        reviewedLost_.clear();
        const RawCopy rawHere = rawCopy(paths_[c]);
        const QByteArray fileBefore = databaseBytes(paths_[c]);
        const int askedBefore = structureAsked_;
        if (QString why = runSync(c, other, fileName(c)); !why.isEmpty())
            return where + why;
        // Copies unchanged since they met are left as they are: no merge numbers the fields anew.
        const bool merged = databaseBytes(paths_[c]) != fileBefore;
        // Every record both sides changed since they last met, as the edits tell it, was put to
        // the person; without a base every pair that differs was.
        if (QString why = unasked(h, o, base, c, other); !why.isEmpty())
            return where + why;
        // The structure dialog is shown only when the structures differ.
        const bool asked = structureAsked_ != askedBefore;
        const bool hereKept = asked ? keepHere : true;
        // A field renamed since the base on a side whose field IDs the base no longer knows (a
        // merge with a third side numbered them anew) can only be guessed to be the same: the
        // merge may take it for two fields, if the review shows what that loses.
        QSet<int> guessed;
        QSet<int> unsure[2]; // of each side, here and other
        if (base) {
            const bool hereIds = idsHere_[c][other] == numbering_[c];
            const bool otherIds = idsOther_[c][other] == numbering_[other];
            for (const MField& f : h.fields) {
                const MField* g = o.field(f.mid);
                const MField* was = base->field(f.mid);
                if (!g || !was || f.name == g->name)
                    continue;
                const bool hereSure =
                    f.name == was->name || (hereIds && !doubtHere_[c][other].contains(f.mid));
                const bool otherSure = g->name == was->name || otherIds;
                if (!hereSure)
                    unsure[0].insert(f.mid);
                if (!otherSure)
                    unsure[1].insert(f.mid);
                if (!hereSure || !otherSure)
                    guessed.insert(f.mid);
            }
        }
        // Each way of taking the guessed fields, all taken as the same first.
        QList<QSet<int>> ways{{}};
        const QList<int> guesses = guessed.values();
        for (qsizetype mask = 1; mask < (qsizetype(1) << std::min<qsizetype>(guesses.size(), 4));
             ++mask) {
            QSet<int> apart;
            for (qsizetype g = 0; g < guesses.size() && g < 4; ++g)
                if (mask & (qsizetype(1) << g))
                    apart.insert(guesses.at(g));
            ways.append(apart);
        }
        if (guesses.size() > 4)
            ways.append(guessed);
        // The fields of the merged copy that this computer's copy did not surely bring: where
        // the other side's structure is kept, this computer's other bases cannot follow them.
        QSet<int> unfollowed = guessed;
        for (const MField& k : (hereKept ? h : o).fields) {
            const MField* mine = h.field(k.mid);
            if (!mine || (mine->name != k.name && !(base && base->field(k.mid))))
                unfollowed.insert(k.mid);
        }
        const MCopy is = realCopy(paths_[c], namesOf(model_[hereKept ? c : other]));
        if (trace()) {
            for (auto it = conflicts_.cbegin(); it != conflicts_.cend(); ++it)
                qInfo("conflict %f answered %d", it.key(), it.value());
            for (auto it = h.records.cbegin(); it != h.records.cend(); ++it)
                qInfo("version %f here %d other %d base %d", it.key(), it->version,
                      o.records.value(it.key()).version,
                      base ? base->records.value(it.key()).version : -1);
            qInfo("%s base %d kept %s guessed %lld\nhere %s\nother %s\nis %s", qPrintable(where),
                  base != nullptr, hereKept ? "here" : "other", qlonglong(guessed.size()),
                  qPrintable(describe(h)), qPrintable(describe(o)), qPrintable(describe(is)));
        }
        // What the merge must give, taking the guessed fields one of those ways.
        const auto judge = [&](ModelMerge& must) -> QString {
            for (const QString& name : std::as_const(must.mustAsk))
                if (!groupAnswers_.contains(name))
                    return QStringLiteral("smart group %1 was not reviewed").arg(name);
            if (trace())
                qInfo("must %s", qPrintable(describe(must.merged)));
            // Each twin is the record of its text and values that the model does not know yet.
            QHash<double, double> twinAt; // by -id of the first version
            for (qsizetype t = 0; t < must.twins.size(); ++t) {
                const MRecord& twin = must.twins.at(t);
                bool found = false;
                for (auto it = is.records.cbegin(); it != is.records.cend() && !found; ++it) {
                    if (!must.merged.records.contains(it.key()) && it->text == twin.text &&
                        it->values == twin.values) {
                        must.merged.records.insert(it.key(),
                                                   MRecord{twin.text, ++version_, twin.values});
                        twinAt.insert(-must.twinIds.at(t), it.key());
                        found = true;
                    }
                }
                if (!found)
                    return QStringLiteral("the second version of %1 kept is missing")
                        .arg(twin.text);
            }
            for (MGroup& g : must.merged.groups)
                for (double& id : g.members)
                    id = twinAt.value(id, id);
            if (QString why = difference(must.merged, is, must.loose, must.looseRecords);
                !why.isEmpty())
                return why +
                       QStringLiteral("\nmust %1\nis %2").arg(describe(must.merged), describe(is));
            for (const double id : std::as_const(must.mustReview))
                if (!reviewedLost_.contains(id))
                    return QStringLiteral("a value of %1 was lost without a review")
                        .arg(must.merged.records.value(id).text);
            return {};
        };
        // Groups renamed since the base: one group each; those the files cannot tell from a
        // group deleted and another made, either way.
        const GroupRenames renames =
            base ? groupRenames(h, o, *base, groupRenames_) : GroupRenames{};
        QList<QList<GroupRename>> groupWays{renames.sure};
        if (!renames.either.isEmpty())
            groupWays.append(renames.sure + renames.either);
        QList<ModelMerge> fitting; // the ways that give what the merge gave
        QString why;
        for (const QList<GroupRename>& named : std::as_const(groupWays))
            for (const QSet<int>& apart : std::as_const(ways)) {
                MCopy hn = h;
                MCopy on = o;
                std::optional<MCopy> bn = base ? std::optional<MCopy>(*base) : std::nullopt;
                for (const GroupRename& r : named) {
                    renameGroup(r.onHere ? on : hn, r.from, r.to);
                    renameGroup(*bn, r.from, r.to);
                }
                // A field taken as another on the side that can only be guessed is a field of its
                // own there: the base does not have it.
                ModelMerge way = modelMerge(apartFields(hn, apart & unsure[0]),
                                            apartFields(on, apart & unsure[1]), bn ? &*bn : nullptr,
                                            hereKept, conflicts_, clockNewer, groupAnswers_,
                                            {missing_[c], missing_[other]});
                // It is still the same field for the sides to come.
                const auto back = [](int mid) { return mid <= apartMid(0) ? apartMid(mid) : mid; };
                moveFields(way.merged, back);
                for (MRecord& twin : way.twins)
                    for (const int mid : twin.values.keys())
                        twin.values.insert(back(mid), twin.values.take(mid));
                const QString wayWhy = judge(way);
                if (wayWhy.isEmpty())
                    fitting.append(std::move(way));
                else if (why.isEmpty())
                    why = wayWhy;
            }
        if (fitting.isEmpty())
            return where + why;
        const ModelMerge& must = fitting.first();
        // A record that is a new version one way and not another: the merged copy tells which
        // way the merge took, by the time it gave the record.
        QSet<double> someWay;
        QSet<double> everyWay = must.blended;
        for (const ModelMerge& way : std::as_const(fitting)) {
            someWay.unite(way.blended);
            everyWay.intersect(way.blended);
        }
        QHash<double, double> mergedStamps;
        if (someWay != everyWay) {
            DBManager db;
            if (!db.openDB(paths_[c]) || !db.records().loadDbData())
                return where + QStringLiteral("the merged copy cannot be read");
            for (const RecordPtr& r : db.records().dbData())
                mergedStamps.insert(RecordStore::storedTime(r->created),
                                    RecordStore::storedTime(r->modified));
        }
        const auto newVersion = [&](double id) {
            if (everyWay.contains(id) || !someWay.contains(id))
                return everyWay.contains(id);
            const double stamp = mergedStamps.value(id);
            return stamp != stamps[0].value(id, -1) && stamp != stamps[1].value(id, -1);
        };
        // A record neither side changed since they met goes over as it was stored, empty
        // values and all.
        {
            QSet<double> untouched;
            for (auto it = h.records.cbegin(); it != h.records.cend(); ++it) {
                const MRecord* theirs = recordIn(o, it.key());
                if (theirs && theirs->version == it->version && !someWay.contains(it.key()) &&
                    !must.mustReview.contains(it.key()) && !must.twinned.contains(it.key()))
                    untouched.insert(it.key());
            }
            if (QString why = rewritten(rawHere, rawCopy(paths_[c]), untouched, is); !why.isEmpty())
                return where + why;
        }
        // Nothing neither side deleted is gone.
        for (const MCopy* side : {&h, &o})
            for (auto it = side->records.cbegin(); it != side->records.cend(); ++it)
                if (!deleted_.contains(it.key()) && !is.records.contains(it.key()))
                    return where + QStringLiteral("record %1 is gone").arg(it->text);
        // A smart group keeps a rule.
        for (const MGroup& g : is.groups)
            if (g.smart && g.rules.isEmpty())
                return where + QStringLiteral("smart group %1 has no rule").arg(g.name);
        // Versions as the model knows them, the loose groups as they came out.
        MCopy now = is;
        for (auto it = now.records.begin(); it != now.records.end(); ++it) {
            const MRecord* mustBe = recordIn(must.merged, it.key());
            // The last edit of the version either side held; a second version kept is new.
            const MRecord* mine = recordIn(h, it.key());
            const MRecord* yours = recordIn(o, it.key());
            it->edit = std::max(mine ? mine->edit : 0, yours ? yours->edit : 0);
            if (it->edit == 0)
                it->edit = version_ + 1;
            const auto holds = [&](const MRecord* r) {
                return r && r->text == it->text && r->values == it->values;
            };
            it->lineage = holds(mine) ? mine->lineage : holds(yours) ? yours->lineage : QSet<int>{};
            if (!holds(mine) && !holds(yours))
                for (const MRecord* r : {mine, yours})
                    if (r)
                        it->lineage.unite(r->lineage);
            it->lineage.insert(it->edit);
            if (newVersion(it.key()))
                it->version = ++version_;
            else if (mustBe && !must.looseRecords.contains(it.key()))
                it->version = mustBe->version;
            else // as one side held it, or a new version
                for (const MCopy* side : {&h, &o, static_cast<const MCopy*>(nullptr)})
                    if (!side) {
                        it->version = ++version_;
                    } else if (const MRecord* r = recordIn(*side, it.key());
                               r && r->text == it->text && r->values == it->values) {
                        it->version = r->version;
                        break;
                    }
        }
        // Both now hold every record they hold.
        missing_[c].clear();
        missing_[other].clear();
        model_[c] = now;
        model_[other] = now;
        // The merged copy numbers its fields anew. This computer's other bases follow its
        // fields, not those it did not surely bring.
        if (merged) {
            const int numbered = ++numberings_;
            for (int s = 0; s < kSides; ++s) {
                if (s == other || idsHere_[c][s] != numbering_[c])
                    continue;
                idsHere_[c][s] = numbered;
                if (!hereKept)
                    doubtHere_[c][s].unite(unfollowed);
            }
            numbering_[c] = numbered;
            numbering_[other] = numbered;
        }
        met(c, other);
        if (!SyncBase::read(SyncBase::pathFor(baseSide(other), fileName(c))))
            return where + QStringLiteral("the sync left no base");
        return {};
    }

    std::mt19937 rng_;
    std::mt19937 renames_;
    QString dir_;
    QString paths_[kSides];
    double skew_[kSides] = {};
    FtpTestServer phone_;
    bool phoneUp_ = false;
    QString dataHome_;
    int structureAsked_ = 0;
    StructureChoice structureAnswer_ = StructureChoice::KeepThisComputer;
    int clockSide_ = A;
    double now_ = 1'800'000'000;
    int events_ = 0;
    int made_ = 0;
    int mids_ = 0;
    int version_ = 0;
    QHash<QString, int> midOfName_;
    MCopy model_[kSides];
    std::optional<MCopy> modelBases_[kSides][kSides];
    // What each two sides held when they last met, whether or not a base still tells it.
    std::optional<MCopy> history_[kSides][kSides];
    QList<std::pair<QString, QString>> groupRenames_; // every group rename, old name to new
    // Of each side, the records it lacks only because its copy was put back to an older one.
    QSet<double> missing_[kSides];
    // Of each side, the meetings its copy came out of, itself or through a merge since; of each
    // two sides, the meeting their base is of.
    QSet<int> meetings_[kSides];
    int meetingOf_[kSides][kSides] = {};
    int meetingsMade_ = 0;
    // An older copy of the phone's and the folder's, with what it held, to put back.
    struct Snapshot {
        QString path;
        MCopy model;
        int numbering = 0;
        int generation = 0;
        QSet<int> meetings;
    };
    std::optional<Snapshot> snapshots_[kSides];
    int aheadSide_ = -1; // a computer whose clock went ahead, whose data folder is copied next
    // The field IDs of each side's copy, a number for each time they were numbered anew; of
    // each base, those of both copies it knows, and the fields this computer's may have lost.
    int numbering_[kSides] = {};
    int numberings_ = 0;
    int idsHere_[kSides][kSides] = {};
    int idsOther_[kSides][kSides] = {};
    QSet<int> doubtHere_[kSides][kSides];
    bool gone_[kSides] = {};
    int generation_[kSides] = {}; // of the database's name on each side
    int generations_ = 0;
    QSet<double> deleted_;
    bool reviewed_ = false;
    bool quiet_ = false;
    QHash<double, int> conflicts_;
    QHash<QString, int> groupAnswers_;
    QSet<double> reviewedLost_;
};

QString caseFolder()
{
    // Memory-backed where there is one: many small databases are written.
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

QString runSeed(quint32 seed)
{
    QTemporaryDir dir(caseFolder() + QStringLiteral("/cardexo-merge-XXXXXX"));
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    return MergeCase(seed, dir.path()).run();
}

// The seeds in blocks, each a test of its own so that they run side by side and each well
// within a test's time: 40 seeds in CI (and the 16 below), each some 40 real syncs of about
// three seconds in all. CARDEXO_MERGE_SEED runs more.
constexpr quint32 kSeedsPerBlock = 4;

class MergeProperty : public ::testing::TestWithParam<quint32> {};

TEST_P(MergeProperty, NothingNeitherSideDeletedIsLostAndAllSidesMeet)
{
    for (quint32 seed = GetParam() * kSeedsPerBlock; seed < (GetParam() + 1) * kSeedsPerBlock;
         ++seed) {
        const QString why = runSeed(seed);
        ASSERT_TRUE(why.isEmpty()) << "seed " << seed << ": " << why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MergeProperty, ::testing::Range(quint32(0), quint32(10)));

// Seeds that once failed: copies left apart after the quiet rounds, a value lost unseen to a
// field taken for a deleted one (59), fields that can only be guessed (9, 382, 651, 865, 1217).
class MergePropertyFound : public ::testing::TestWithParam<std::array<quint32, 4>> {};

TEST_P(MergePropertyFound, SeedsThatOnceLeftTheCopiesApartMeet)
{
    for (const quint32 seed : GetParam()) {
        const QString why = runSeed(seed);
        EXPECT_TRUE(why.isEmpty()) << "seed " << seed << ": " << why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MergePropertyFound,
                         ::testing::Values(std::array{9U, 59U, 133U, 222U},
                                           std::array{258U, 283U, 306U, 358U},
                                           std::array{382U, 409U, 418U, 428U},
                                           std::array{526U, 651U, 865U, 1217U}));

// CARDEXO_MERGE_SEED=N runs that seed alone, traced when CARDEXO_MERGE_TRACE is set;
// CARDEXO_MERGE_SEED=N-M the seeds from N to M, each failure told.
TEST(MergePropertyFixed, SeedsFromTheEnvironment)
{
    if (!qEnvironmentVariableIsSet("CARDEXO_MERGE_SEED"))
        GTEST_SKIP() << "CARDEXO_MERGE_SEED is not set";
    const QStringList range = qEnvironmentVariable("CARDEXO_MERGE_SEED").split(QLatin1Char('-'));
    const quint32 first = range.first().toUInt();
    const quint32 last = range.last().toUInt();
    for (quint32 seed = first; seed <= last; ++seed) {
        const QString why = runSeed(seed);
        EXPECT_TRUE(why.isEmpty()) << "seed " << seed << ": " << why.toStdString();
    }
}

} // namespace
