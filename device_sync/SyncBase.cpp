#include "SyncBase.h"

#include "BaseCosts.h"
#include "ClosedBundle.h"
#include "FileCopy.h"
#include "FolderPaths.h"
#include "LargePages.h"
#include "SyncBaseFiles.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The first form: all of it through QDataStream, then the SHA-256 of what comes before.
constexpr quint32 kFirstMagic = 0x43584231; // "CXB1"
constexpr int kHashSize = 32;
// The compact form: the magic, the three dates and the record count, the records as they lie
// in memory, the fields and groups through QDataStream, then the checksum of what comes before;
// numbers little-endian.
constexpr char kCompactMagic[4] = {'C', 'X', 'B', '2'};
// A base is a few bytes a record: anything far larger is no base of ours.
constexpr qint64 kLargestFile = qint64(512) * 1024 * 1024;

// Tells a damaged or cut file, eight bytes a step: every step maps the sum one to one, so bytes
// that differ in one word always give another sum.
quint64 checksum(QByteArrayView bytes)
{
    constexpr quint64 kOdd = 0xff51afd7ed558ccdULL;
    quint64 sum = 0x9e3779b97f4a7c15ULL ^ quint64(bytes.size());
    const auto step = [&sum](quint64 word) {
        sum = (sum ^ word) * kOdd;
        sum ^= sum >> 29;
    };
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    for (; end - at >= 8; at += 8)
        step(qFromLittleEndian<quint64>(at));
    quint64 tail = 0;
    for (int shift = 0; at < end; ++at, shift += 8)
        tail |= quint64(quint8(*at)) << shift;
    step(tail);
    return sum;
}

// The store hands records out in the order they were written: a merged copy's are a few runs
// in creation order, one copy's after the other's. Each run is merged in, in a pass; records in
// no order are sorted.
void sortByCreation(QList<SyncBase::Record>& records)
{
    const auto earlier = [](const SyncBase::Record& a, const SyncBase::Record& b) {
        return a.created < b.created;
    };
    if (records.size() < 2)
        return;
    constexpr int kMostRuns = 16;
    int runs = 1;
    for (qsizetype i = 1; i < records.size() && runs <= kMostRuns; ++i)
        if (earlier(records.at(i), records.at(i - 1)))
            ++runs;
    if (runs > kMostRuns) {
        std::sort(records.begin(), records.end(), earlier);
        return;
    }
    const auto begin = records.begin();
    auto run = begin;
    for (auto at = begin + 1; at <= records.end(); ++at) {
        if (at != records.end() && !earlier(*at, *(at - 1)))
            continue;
        if (run != begin)
            std::inplace_merge(begin, run, at, earlier);
        run = at;
        if (at == records.end())
            break;
    }
}

} // namespace

const SyncBase::Record* SyncBase::record(double created, qsizetype& near) const
{
    // The first of its time, as the search finds it.
    if (near >= 0 && near < records.size() && records.at(near).created == created &&
        (near == 0 || records.at(near - 1).created < created))
        return &records.at(near++);
    const Record* found = record(created);
    if (found)
        near = found - records.constData() + 1;
    return found;
}

const SyncBase::Record* SyncBase::record(double created) const
{
    const auto at =
        std::lower_bound(records.cbegin(), records.cend(), created,
                         [](const Record& record, double time) { return record.created < time; });
    return at != records.cend() && at->created == created ? &*at : nullptr;
}

bool SyncBase::heldBy(const QList<double>& history, double copySyncDate, bool here) const
{
    if (syncDate <= 0)
        return false;
    if (sameTime(copySyncDate, syncDate) || (here && sameTime(copySyncDate, syncDateHere())))
        return true;
    return std::any_of(history.cbegin(), history.cend(),
                       [this](double date) { return sameTime(date, syncDate); });
}

bool SyncBase::sameTime(double a, double b)
{
    // Six digits or three, rounded or cut: the same moment within a millisecond.
    return std::abs(a - b) < 0.001;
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
    if (syncDateHere() == before)
        for (Field& field : fields)
            field.hereId = newIds.value(field.idHere(), -1);
    followThisComputer(before, after);
}

void SyncBase::followThisComputer(double before, double after)
{
    // IDs of another copy than the one that moved on say nothing of it.
    hereSyncDate = syncDateHere() == before ? after : kUnknownIds;
}

SyncBase SyncBase::fromStore(const DBManager& store)
{
    SyncBase base;
    const QList<double> dates = store.datesAndIcon().getDates();
    base.creation = dates.value(0, -1);
    base.syncDate = dates.value(2, -1);
    const RecordList& records = store.records().dbData();
    base.records.reserve(records.size());
    LargePages::populate(base.records.constData(),
                         size_t(records.size()) * sizeof(SyncBase::Record));
    for (const RecordPtr& record : records)
        base.records.append(
            {RecordStore::storedTime(record->created), RecordStore::storedTime(record->modified)});
    sortByCreation(base.records);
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
    const BaseCosts::Timer cost(BaseCosts::Kind::Read);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return std::nullopt;
    if (!bytes.startsWith(QByteArrayView(kCompactMagic, sizeof(kCompactMagic))))
        return readFirstForm(bytes);
    QString writtenAs;
    std::optional<SyncBase> base = readCompact(bytes, writtenAs);
    // Under another name, the library took it along in a rename of the database: the other
    // side's copy of the new name did not come from it (another computer may have given its
    // own copy that name). Renamed back, it is this database's again.
    if (!writtenAs.isEmpty() && writtenAs != QFileInfo(path).fileName())
        return std::nullopt;
    return base;
}

std::optional<SyncBase> SyncBase::readCompact(QByteArrayView bytes, QString& writtenAs)
{
    constexpr qsizetype kHead = sizeof(kCompactMagic) + 3 * 8 + 8;
    if (bytes.size() < kHead + 8 + 8)
        return std::nullopt;
    const QByteArrayView body = bytes.first(bytes.size() - 8);
    if (checksum(body) != qFromLittleEndian<quint64>(body.end()))
        return std::nullopt;
    const char* at = body.data() + sizeof(kCompactMagic);
    SyncBase base;
    double dates[3];
    qFromLittleEndian<double>(at, 3, dates);
    base.creation = dates[0];
    base.syncDate = dates[1];
    base.hereSyncDate = dates[2];
    const quint64 count = qFromLittleEndian<quint64>(at + 3 * 8);
    at += 4 * 8;
    const qsizetype left = body.end() - at;
    if (count > quint64(left) / 16)
        return std::nullopt;
    base.records.resize(qsizetype(count));
    static_assert(sizeof(Record) == 16 && std::is_trivially_copyable_v<Record>);
    qFromLittleEndian<double>(at, qsizetype(count) * 2, base.records.data());
    at += count * 16;
    if (!readStructure(QByteArray::fromRawData(at, body.end() - at), base, true, &writtenAs))
        return std::nullopt;
    return base;
}

std::optional<SyncBase> SyncBase::readFirstForm(QByteArrayView bytes)
{
    if (bytes.size() < kHashSize)
        return std::nullopt;
    const QByteArrayView body = bytes.first(bytes.size() - kHashSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.last(kHashSize))
        return std::nullopt;
    const QByteArray data = QByteArray::fromRawData(body.data(), body.size());
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    SyncBase base;
    qint64 count = 0;
    in >> magic >> base.creation >> base.syncDate >> count;
    if (magic != kFirstMagic || count < 0 || count > body.size() / 16)
        return std::nullopt;
    base.records.resize(count);
    for (Record& record : base.records)
        in >> record.created >> record.modified;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    const qint64 read = in.device()->pos();
    if (!readStructure(QByteArray::fromRawData(data.constData() + read, data.size() - read), base,
                       false))
        return std::nullopt;
    return base;
}

bool SyncBase::readStructure(const QByteArray& bytes, SyncBase& base, bool compact,
                             QString* writtenAs)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    qint64 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count < 0 || count > bytes.size())
        return false;
    base.fields.resize(count);
    for (Field& field : base.fields) {
        in >> field.id >> field.name >> field.type;
        if (compact)
            in >> field.hereId;
    }
    in >> count;
    if (in.status() != QDataStream::Ok || count < 0 || count > bytes.size())
        return false;
    base.groups.resize(count);
    for (Group& group : base.groups) {
        qint64 rules = 0;
        in >> group.name >> group.smart >> group.match >> group.members >> rules;
        if (in.status() != QDataStream::Ok || rules < 0 || rules > bytes.size())
            return false;
        group.rules.resize(rules);
        for (SmartRule& rule : group.rules)
            in >> rule.fieldId >> rule.fieldType >> rule.op >> rule.value;
    }
    // The compact form ends with the file name it was written under; a file written before
    // that was kept has none.
    if (compact && writtenAs && !in.atEnd())
        in >> *writtenAs;

    // The first form kept this computer's field IDs, where a later merge with another side
    // changed them, after all else; a file written before they were kept has none.
    if (!compact && !in.atEnd()) {
        double hereSync = -1;
        in >> hereSync;
        base.hereSyncDate = hereSync;
        for (Field& field : base.fields)
            in >> field.hereId;
    }
    return in.status() == QDataStream::Ok && in.atEnd();
}

QByteArray SyncBase::compactBytes(const QString& fileName) const
{
    // The records, nearly all of the file, go in as they lie in memory; the rest is small.
    QByteArray structure;
    {
        QDataStream out(&structure, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << qint64(fields.size());
        for (const Field& field : fields)
            out << field.id << field.name << field.type << field.idHere();
        out << qint64(groups.size());
        for (const Group& group : groups) {
            out << group.name << group.smart << group.match << group.members
                << qint64(group.rules.size());
            for (const SmartRule& rule : group.rules)
                out << rule.fieldId << rule.fieldType << rule.op << rule.value;
        }
        out << fileName;
    }
    const qsizetype recordBytes = records.size() * qsizetype(sizeof(Record));
    QByteArray bytes(qsizetype(sizeof(kCompactMagic)) + 4 * 8 + recordBytes + structure.size() + 8,
                     Qt::Uninitialized);
    char* at = bytes.data();
    std::memcpy(at, kCompactMagic, sizeof(kCompactMagic));
    at += sizeof(kCompactMagic);
    const double dates[3] = {creation, syncDate, syncDateHere()};
    qToLittleEndian<double>(dates, 3, at);
    qToLittleEndian<quint64>(quint64(records.size()), at + 3 * 8);
    at += 4 * 8;
    qToLittleEndian<double>(records.constData(), records.size() * 2, at);
    at += recordBytes;
    std::memcpy(at, structure.constData(), size_t(structure.size()));
    at += structure.size();
    qToLittleEndian<quint64>(checksum(QByteArrayView(bytes.constData(), at - bytes.constData())),
                             at);
    return bytes;
}

namespace {

QByteArray stagedName(const QString& path)
{
    return QFile::encodeName(path + QStringLiteral(".new"));
}

} // namespace

bool SyncBase::stage(const QString& path) const
{
    const QByteArray bytes = compactBytes(QFileInfo(path).fileName());
    const QByteArray temp = stagedName(path);
    int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT && QDir().mkpath(QFileInfo(path).absolutePath()))
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = true;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n;
    }
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written)
        ::unlink(temp.constData());
    return written;
}

bool SyncBase::putInPlace(const QString& path)
{
    const QByteArray temp = stagedName(path);
    if (std::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return FileCopy::syncFolder(QFileInfo(path).absolutePath());
}

void SyncBase::dropStaged(const QString& path)
{
    ::unlink(stagedName(path).constData());
}

bool SyncBase::write(const QString& path) const
{
    const BaseCosts::Timer cost(BaseCosts::Kind::Write);
    return stage(path) && putInPlace(path);
}

SyncBase::Staging::Staging(std::optional<SyncBase> base, const QString& path) : path_(path)
{
    if (base)
        staged_ = QtConcurrent::run([base = std::move(*base), path] { return base.stage(path); });
}

SyncBase::Staging::~Staging()
{
    if (placed_ || !staged_.isValid())
        return;
    staged_.waitForFinished();
    dropStaged(path_);
}

bool SyncBase::Staging::putInPlace()
{
    const BaseCosts::Timer cost(BaseCosts::Kind::Write);
    if (placed_ || !staged_.isValid())
        return false;
    placed_ = true;
    return staged_.result() && SyncBase::putInPlace(path_);
}
