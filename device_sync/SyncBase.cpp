#include "SyncBase.h"

#include "ClosedBundle.h"
#include "FileCopy.h"
#include "FolderPaths.h"
#include "SyncBaseFiles.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr quint32 kMagic = 0x43584231; // "CXB1"
constexpr int kHashSize = 32;          // SHA-256 of what comes before it
// A base is a few bytes a record: anything far larger is no base of ours.
constexpr qint64 kLargestFile = qint64(512) * 1024 * 1024;

} // namespace

const SyncBase::Record* SyncBase::record(double created) const
{
    const auto at =
        std::lower_bound(records.cbegin(), records.cend(), created,
                         [](const Record& record, double time) { return record.created < time; });
    return at != records.cend() && at->created == created ? &*at : nullptr;
}

const SyncBase::Group* SyncBase::group(const QString& name) const
{
    for (const Group& group : groups)
        if (group.name == name)
            return &group;
    return nullptr;
}

qsizetype SyncBase::fieldIndex(qint64 id) const
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields.at(i).id == id)
            return i;
    return -1;
}

qsizetype SyncBase::fieldIndexHere(qint64 id) const
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields.at(i).idHere() == id)
            return i;
    return -1;
}

void SyncBase::followThisComputer(double before, const QHash<qint64, qint64>& newIds, double after)
{
    // IDs of another copy than the one merged say nothing of the merged one.
    if (syncDateHere() != before) {
        hereSyncDate = kUnknownIds;
        return;
    }
    for (Field& field : fields)
        field.hereId = newIds.value(field.idHere(), -1);
    hereSyncDate = after;
}

SyncBase SyncBase::fromStore(const DBManager& store)
{
    SyncBase base;
    const QList<double> dates = store.datesAndIcon().getDates();
    base.creation = dates.value(0, -1);
    base.syncDate = dates.value(2, -1);
    const RecordList& records = store.records().dbData();
    base.records.reserve(records.size());
    for (const RecordPtr& record : records)
        base.records.append(
            {RecordStore::storedTime(record->created), RecordStore::storedTime(record->modified)});
    std::sort(base.records.begin(), base.records.end(),
              [](const Record& a, const Record& b) { return a.created < b.created; });
    for (const FieldDefinition& field : store.structure().dbStructure())
        base.fields.append({field.id, field.name, qint64(field.type)});
    for (const GroupEntry& group : store.groupTable().groups()) {
        // The groups as handed out carry their member records, not their rules.
        Group kept{group.name,
                   group.smart,
                   group.match,
                   {},
                   group.smart ? store.smartGroups()
                                     .rulesArrayForSmartGroupName(group.name)
                                     .value_or(QList<SmartRule>{})
                               : QList<SmartRule>{}};
        kept.members.reserve(group.records.size());
        for (const RecordPtr& member : group.records)
            kept.members.append(RecordStore::storedTime(member->created));
        base.groups.append(std::move(kept));
    }
    return base;
}

std::optional<SyncBase> SyncBase::fromBundle(const QString& bundle)
{
    ClosedBundle copy;
    if (!copy.openAsItIs(bundle) || !copy.readRecords())
        return std::nullopt;
    return fromStore(copy.store());
}

QString SyncBase::pathFor(const QString& side, const QString& name)
{
    return SyncBaseFiles::pathFor(side, name);
}

void SyncBase::forgetOtherSides(const QString& side, const QString& name)
{
    for (const QString& path : otherSidePaths(side, name))
        QFile::remove(path);
}

QStringList SyncBase::otherSidePaths(const QString& side, const QString& name)
{
    const QString kept = QFileInfo(pathFor(side, name)).absolutePath();
    const QString file = QFileInfo(pathFor(side, name)).fileName();
    const QDir bases(FolderPaths::syncBasesPath());
    QStringList paths;
    for (const QString& folder : bases.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = bases.filePath(folder);
        if (QFileInfo(path).absoluteFilePath() != kept &&
            QFileInfo::exists(QDir(path).filePath(file)))
            paths.append(QDir(path).filePath(file));
    }
    return paths;
}

std::optional<SyncBase> SyncBase::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile || file.size() < kHashSize)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const QByteArrayView body(bytes.constData(), bytes.size() - kHashSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.right(kHashSize))
        return std::nullopt;
    QDataStream in(bytes.left(body.size()));
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    SyncBase base;
    qint64 count = 0;
    in >> magic >> base.creation >> base.syncDate >> count;
    if (magic != kMagic || count < 0 || count > body.size() / 16)
        return std::nullopt;
    base.records.resize(count);
    for (Record& record : base.records)
        in >> record.created >> record.modified;
    in >> count;
    if (in.status() != QDataStream::Ok || count < 0 || count > body.size())
        return std::nullopt;
    base.fields.resize(count);
    for (Field& field : base.fields)
        in >> field.id >> field.name >> field.type;
    in >> count;
    if (in.status() != QDataStream::Ok || count < 0 || count > body.size())
        return std::nullopt;
    base.groups.resize(count);
    for (Group& group : base.groups) {
        qint64 rules = 0;
        in >> group.name >> group.smart >> group.match >> group.members >> rules;
        if (in.status() != QDataStream::Ok || rules < 0 || rules > body.size())
            return std::nullopt;
        group.rules.resize(rules);
        for (SmartRule& rule : group.rules)
            in >> rule.fieldId >> rule.fieldType >> rule.op >> rule.value;
    }
    // This computer's field IDs, where a later merge with another side changed them; a file
    // written before they were kept has none.
    if (!in.atEnd()) {
        double hereSync = -1;
        in >> hereSync;
        base.hereSyncDate = hereSync;
        for (Field& field : base.fields)
            in >> field.hereId;
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return base;
}

bool SyncBase::write(const QString& path) const
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << creation << syncDate << qint64(records.size());
        for (const Record& record : records)
            out << record.created << record.modified;
        out << qint64(fields.size());
        for (const Field& field : fields)
            out << field.id << field.name << field.type;
        out << qint64(groups.size());
        for (const Group& group : groups) {
            out << group.name << group.smart << group.match << group.members
                << qint64(group.rules.size());
            for (const SmartRule& rule : group.rules)
                out << rule.fieldId << rule.fieldType << rule.op << rule.value;
        }
        out << syncDateHere();
        for (const Field& field : fields)
            out << field.idHere();
    }
    bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    const QString temp = path + QStringLiteral(".new");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written =
        file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || std::rename(QFile::encodeName(temp).constData(),
                                QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return FileCopy::syncFolder(folder);
}
