/*
 * Keeps one JSON file per copy record in the journal's folder and reports which records are left
 * over from runs no longer under way. A new record is written by writeNew, renamed into place at
 * once and flushed later by the Flusher thread; the run learns through a shared future whether it
 * reached the disk. A rewrite goes through writeDurably and finishes before update() returns. The
 * ids in liveIds are records of this process's runs: begin() adds them, release() and finish()
 * drop them, and pending() skips them along with their temporary files. pending() also removes
 * records cut short by a power cut and returns the rest oldest first.
 */
#include "CopyJournal.h"

#include "FaultPoint.h"
#include "FileCopy.h"
#include "FileFailure.h"
#include "FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// These strings are what toJson stores under "kind" and copyKindFromName reads back, so changing
// one makes every record written under the old name fail in fromJson and vanish from find() and
// pending().
constexpr std::array<std::pair<CopyKind, const char*>, 16> kindNames{{
    {CopyKind::DeviceCopyUp, "deviceUp"},
    {CopyKind::DeviceCopyDown, "deviceDown"},
    {CopyKind::DeviceMergedSwap, "deviceSwap"},
    {CopyKind::DeviceRefresh, "deviceRefresh"},
    {CopyKind::DeviceBackup, "deviceBackup"},
    {CopyKind::DeviceRestore, "deviceRestore"},
    {CopyKind::CloudCopyUp, "cloudUp"},
    {CopyKind::CloudCopyDown, "cloudDown"},
    {CopyKind::ComputerBackup, "computerBackup"},
    {CopyKind::ComputerRestore, "computerRestore"},
    {CopyKind::DropboxBackup, "dropboxBackup"},
    {CopyKind::DropboxRestore, "dropboxRestore"},
    {CopyKind::CloudBackup, "cloudBackup"},
    {CopyKind::MergedSwap, "mergedSwap"},
    {CopyKind::Export, "export"},
    {CopyKind::TemporaryCopy, "temporary"},
}};

// The records of the runs under way in this process, by id.
QMutex liveMutex;
// Guarded by liveMutex; each id stays here from begin() until release(), which finish() also
// calls.
QSet<QString> liveIds;
// The start time last given, so that records begun one after the other keep that order even
// within one millisecond.
QDateTime lastStarted;

// Takes the lock because runs on other threads begin and release records while pending() scans.
bool isLive(const QString& id)
{
    const QMutexLocker lock(&liveMutex);
    return liveIds.contains(id);
}

// pending() lists records by this suffix and their temporaries by this suffix plus ".tmp".
const QString recordSuffix = QStringLiteral(".json");
// A record is a few names and a list of files; anything larger is not ours.
constexpr qint64 largestRecord = 64 << 20;

// Sizes go out as JSON numbers (doubles), exact for any size up to 2^53 bytes. The start time is
// stored in UTC with milliseconds, so sorting in pending() keeps the order begin() gave.
QJsonObject toJson(const CopyRecord& record)
{
    QJsonArray files;
    for (const CopyFile& file : record.files)
        files.append(QJsonObject{{QStringLiteral("p"), file.path},
                                 {QStringLiteral("s"), double(file.size)}});
    return QJsonObject{
        {QStringLiteral("id"), record.id},
        {QStringLiteral("kind"), copyKindName(record.kind)},
        {QStringLiteral("place"), int(record.place)},
        {QStringLiteral("name"), record.name},
        {QStringLiteral("from"), record.from},
        {QStringLiteral("to"), record.to},
        {QStringLiteral("staging"), record.staging},
        {QStringLiteral("aside"), record.aside},
        {QStringLiteral("stage"), record.stage},
        {QStringLiteral("started"), record.started.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("files"), files},
    };
}

// Returns nothing for an unknown kind, an empty id, a place outside ThisComputer..Dropbox, or any
// file entry with an empty path or missing size. A missing text field becomes empty, and an
// unreadable start time becomes an invalid QDateTime.
std::optional<CopyRecord> fromJson(const QJsonObject& object)
{
    const auto kind = copyKindFromName(object.value(QStringLiteral("kind")).toString());
    CopyRecord record;
    record.id = object.value(QStringLiteral("id")).toString();
    if (!kind || record.id.isEmpty())
        return std::nullopt;
    record.kind = *kind;
    // The default of -1 makes a missing place fall below the range and reject the record.
    const int place = object.value(QStringLiteral("place")).toInt(-1);
    if (place < int(CopyPlace::ThisComputer) || place > int(CopyPlace::Dropbox))
        return std::nullopt;
    record.place = CopyPlace(place);
    record.name = object.value(QStringLiteral("name")).toString();
    record.from = object.value(QStringLiteral("from")).toString();
    record.to = object.value(QStringLiteral("to")).toString();
    record.staging = object.value(QStringLiteral("staging")).toString();
    record.aside = object.value(QStringLiteral("aside")).toString();
    record.stage = object.value(QStringLiteral("stage")).toString();
    record.started = QDateTime::fromString(object.value(QStringLiteral("started")).toString(),
                                           Qt::ISODateWithMs);
    for (const QJsonValue& value : object.value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = value.toObject();
        // The default of -1 makes a missing or non-numeric size reject the whole record, not just
        // that entry.
        const double size = file.value(QStringLiteral("s")).toDouble(-1);
        const QString path = file.value(QStringLiteral("p")).toString();
        if (path.isEmpty() || size < 0)
            return std::nullopt;
        record.files.append({path, qint64(size)});
    }
    return record;
}

// Returns -1 with errno set on failure; the descriptor is opened only so the folder's entries can
// be flushed.
int openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Flushes records and their folder to disk on a thread of its own, in the order asked, so that
// a run goes on with its copy meanwhile. Each flush takes the descriptors it is given.
class Flusher {
public:
    // A function-local static; its thread is started on the first flush, not here.
    static Flusher& instance()
    {
        static Flusher flusher;
        return flusher;
    }

    // `file` (or -1), then `folder`; not on the disk when either could not be flushed. The
    // names are those the fault points are told.
    RecordOnDisk flush(int file, int folder, QString fileName, QString folderName)
    {
        // The promise travels with the job; its shared future lets begin() and any other holder
        // wait on the same result.
        Job job{file, folder, std::move(fileName), std::move(folderName), {}};
        RecordOnDisk done = job.done.get_future().share();
        // A forked process has no flushing thread of its parent's: it flushes where it asks.
        if (::getpid() != owner_) {
            job.done.set_value(flushNow(job));
            return done;
        }
        {
            const std::lock_guard lock(mutex_);
            // Started under the lock so two first callers cannot both start a thread.
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
        return done;
    }

    // Setting ending_ does not drop queued jobs: run() returns only once the queue is empty, so
    // every queued flush still completes and fulfils its promise before the join.
    ~Flusher()
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

private:
    struct Job {
        int file;
        int folder;
        QString fileName;
        QString folderName;
        std::promise<RecordFlush> done;
    };

    void run()
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            // Wakes for new work or for the end; jobs are taken one at a time in the order flush()
            // queued them.
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            // Unlocked before flushing so flush() can queue further jobs during a slow flush.
            lock.unlock();
            job.done.set_value(flushNow(job));
        }
    }

    // Takes ownership of both descriptors and closes each whether or not its flush succeeded. Only
    // the first failure is kept, and a file's failure is reported under the folder's name.
    static RecordFlush flushNow(Job& job)
    {
        RecordFlush result;
        // The folder could not be opened: its failure was recorded on the asking thread.
        result.onDisk = job.folder >= 0;
        const auto flushed = [&result](int fd, const QString& folder) {
            if (FaultPoint::flush(fd) == 0)
                return true;
            if (!result.failure)
                result.failure = FileFailure{folder, errno};
            result.onDisk = false;
            return false;
        };
        if (job.file >= 0) {
            if (flushed(job.file, job.folderName))
                FaultPoint::note(FaultPoint::Event::FlushedFile, job.fileName);
            ::close(job.file);
        }
        if (job.folder >= 0) {
            if (flushed(job.folder, job.folderName))
                FaultPoint::note(FaultPoint::Event::FlushedFolder, job.folderName);
            ::close(job.folder);
        }
        return result;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool ending_ = false;
    std::thread thread_;
    const pid_t owner_ = ::getpid();
};

// Short writes resume from where they stopped, and EINTR is retried; any other error is recorded
// against the folder.
bool writeAll(int fd, const QByteArray& bytes, const QString& folder)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno != EINTR) {
            FileFailure::record(folder, errno);
            return false;
        }
        done += put > 0 ? put : 0;
    }
    return true;
}

// Temporary file, flushed, renamed over the record, folder flushed: a cut leaves either the old
// record or the new one, never a half one under the record's name.
bool writeDurably(const QString& folder, const QString& target, const QByteArray& bytes)
{
    // Both steps must succeed: a failed write or flush leaves the old record untouched under its
    // name.
    if (!FileFailure::makeFolders(folder))
        return false;
    const QString temporary = target + QStringLiteral(".tmp");
    const QByteArray tmpName = QFile::encodeName(temporary);
    const bool written = FaultPoint::step([&] {
        ::unlink(tmpName.constData());
        const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            FileFailure::record(folder, errno);
            return false;
        }
        const bool whole = writeAll(fd, bytes, folder);
        if (whole)
            FaultPoint::note(FaultPoint::Event::Written, temporary);
        const bool ok = whole && FaultPoint::flush(fd) == 0;
        if (whole && !ok)
            FileFailure::record(folder, errno);
        if (ok)
            FaultPoint::note(FaultPoint::Event::FlushedFile, temporary);
        // A failing close also counts as failure, because some file systems report write errors
        // only there.
        return ::close(fd) == 0 && ok;
    });
    if (!written)
        return false;
    // The folder is flushed after the rename so that the new name itself survives a power cut.
    return FaultPoint::step([&] {
        if (::rename(tmpName.constData(), QFile::encodeName(target).constData()) != 0) {
            FileFailure::record(folder, errno);
            return false;
        }
        FaultPoint::note(FaultPoint::Event::Renamed, temporary, target);
        return FileCopy::syncFolder(folder);
    });
}

// A record no earlier version stands for: written and renamed at once, flushed by the Flusher.
// Until that flush a power cut may leave it half or lose it, which costs nothing as long as no
// copy rests on it yet: a copy without a whole record counts as half.
bool writeNew(const QString& folder, const QString& target, const QByteArray& bytes,
              RecordOnDisk& onDisk)
{
    // Unlike writeDurably, fd stays open past the write step so the Flusher can flush and close it
    // after the rename.
    if (!FileFailure::makeFolders(folder))
        return false;
    const QString temporary = target + QStringLiteral(".tmp");
    const QByteArray tmpName = QFile::encodeName(temporary);
    int fd = -1;
    const bool written = FaultPoint::step([&] {
        ::unlink(tmpName.constData());
        fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            FileFailure::record(folder, errno);
        if (fd < 0 || !writeAll(fd, bytes, folder))
            return false;
        FaultPoint::note(FaultPoint::Event::Written, temporary);
        return true;
    });
    const bool renamed =
        written && FaultPoint::step([&] {
            if (::rename(tmpName.constData(), QFile::encodeName(target).constData()) != 0) {
                FileFailure::record(folder, errno);
                return false;
            }
            FaultPoint::note(FaultPoint::Event::Renamed, temporary, target);
            return true;
        });
    // On a failed write or rename the descriptor is closed here, since no flush job takes it over.
    if (!renamed) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // When this fails the failure is recorded now, on the run's thread; the Flusher then reports
    // the record as not on disk.
    const int folderFd = openFolder(folder);
    if (folderFd < 0)
        FileFailure::record(folder, errno);
    onDisk = Flusher::instance().flush(fd, folderFd, target, folder);
    return true;
}

// A new record is renamed into place before its bytes are flushed (writeNew): a power cut may
// leave its name with none or part of its bytes. Its run never rested on it.
bool leftHalf(const QString& path)
{
    // True only for a file that opens, is no larger than largestRecord, and fails to parse as
    // JSON; an empty file counts. An unopenable file, or JSON that fromJson rejects, is left in
    // place.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestRecord)
        return false;
    QJsonParseError error{};
    QJsonDocument::fromJson(file.readAll(), &error);
    return error.error != QJsonParseError::NoError;
}

} // namespace

// Call on the thread that owns the run, so the failure lands in that run's FileFailure record.
bool RecordFlush::carried() const
{
    if (!onDisk && failure)
        FileFailure::record(failure->folder, failure->error);
    return onDisk;
}

qint64 CopyRecord::totalSize() const
{
    qint64 total = 0;
    for (const CopyFile& file : files)
        total += file.size;
    return total;
}

// A linear scan over the 16 names; a kind missing from the table gives an empty name.
QString copyKindName(CopyKind kind)
{
    for (const auto& [k, name] : kindNames)
        if (k == kind)
            return QString::fromLatin1(name);
    return {};
}

std::optional<CopyKind> copyKindFromName(const QString& name)
{
    for (const auto& [k, text] : kindNames)
        if (name == QLatin1String(text))
            return k;
    return std::nullopt;
}

CopyJournal::CopyJournal() : CopyJournal(defaultFolder()) {}

CopyJournal::CopyJournal(QString folder) : folder_(std::move(folder)) {}

QString CopyJournal::defaultFolder()
{
    return FolderPaths::CardexoPath() + QStringLiteral("/Copies under way");
}

QString CopyJournal::fileOf(const QString& id) const
{
    return folder_ + QLatin1Char('/') + id + recordSuffix;
}

// Blocks until the Flusher has flushed a new record; for a record that already had an id the
// result is ready at once.
bool CopyJournal::begin(CopyRecord& record) const
{
    RecordOnDisk onDisk;
    if (!begin(record, onDisk))
        return false;
    if (onDisk.get().carried())
        return true;
    // No copy rests on a record the disk may not hold: it goes, and the copy is not begun.
    finish(record.id);
    return false;
}

bool CopyJournal::begin(CopyRecord& record, RecordOnDisk& onDisk) const
{
    // An empty id marks a record never written, which goes through writeNew; any other is
    // rewritten in place.
    const bool fresh = record.id.isEmpty();
    if (fresh)
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // Start times strictly increase within the process: two begins in the same millisecond T
        // get T and T+1 ms. A start time already set is kept as it is.
        const QMutexLocker lock(&liveMutex);
        if (!record.started.isValid()) {
            record.started = QDateTime::currentDateTimeUtc();
            if (lastStarted.isValid() && record.started <= lastStarted)
                record.started = lastStarted.addMSecs(1);
            lastStarted = record.started;
        }
        // Marked live before its file exists, so a pending() on another thread neither reports it
        // nor deletes its temporary.
        liveIds.insert(record.id);
    }
    bool written = false;
    if (fresh) {
        written = writeNew(folder_, fileOf(record.id),
                           QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact), onDisk);
    } else {
        written = update(record);
        std::promise<RecordFlush> done;
        done.set_value(RecordFlush{written, std::nullopt});
        onDisk = done.get_future().share();
    }
    if (written)
        return true;
    // A failed write leaves the id to pending() again; any partial temporary is swept there.
    release(record.id);
    return false;
}

void CopyJournal::release(const QString& id) const
{
    const QMutexLocker lock(&liveMutex);
    liveIds.remove(id);
}

// A rejected id returns false without touching the disk.
bool CopyJournal::update(const CopyRecord& record) const
{
    // The id names a file of the journal's own folder, never a path.
    if (record.id.isEmpty() || record.id.contains(QLatin1Char('/')) ||
        record.id.startsWith(QLatin1Char('.')))
        return false;
    return writeDurably(folder_, fileOf(record.id),
                        QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact));
}

// The id is released even when removal fails, so the record left behind shows up in the next
// pending().
bool CopyJournal::finish(const QString& id) const
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return false;
    const QString file = fileOf(id);
    // A missing file counts as cleared. The folder flush is queued and not waited for.
    const bool cleared = !QFileInfo::exists(file) || FaultPoint::step([&] {
        if (!QFile::remove(file))
            return false;
        FaultPoint::note(FaultPoint::Event::Removed, file);
        if (const int folder = openFolder(folder_); folder >= 0)
            Flusher::instance().flush(-1, folder, {}, folder_);
        return true;
    });
    release(id);
    return cleared;
}

// A record whose stored id differs from its file name is treated as absent.
std::optional<CopyRecord> CopyJournal::find(const QString& id) const
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return std::nullopt;
    QFile file(fileOf(id));
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestRecord)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    auto record = fromJson(document.object());
    if (record && record->id != id)
        return std::nullopt;
    return record;
}

// For example "abc.json.tmp" gives the id "abc"; it is removed only when no run in this process
// holds that id.
QList<CopyRecord> CopyJournal::pending() const
{
    // A record cut short while it was written is no record: its run never rested on it.
    const QString half = recordSuffix + QStringLiteral(".tmp");
    for (const QString& name : QDir(folder_).entryList({QLatin1Char('*') + half}, QDir::Files))
        if (!isLive(name.chopped(half.size())))
            QFile::remove(QDir(folder_).filePath(name));
    QList<CopyRecord> records;
    const QStringList names =
        QDir(folder_).entryList({QLatin1Char('*') + recordSuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString id = name.chopped(recordSuffix.size());
        // Returns each parsed, non-live record. An unparsable one is removed only when leftHalf
        // confirms it, and JSON that fromJson rejects stays on disk, skipped.
        if (auto record = find(id); record && !isLive(record->id))
            records.append(*record);
        else if (!record && !isLive(id) && leftHalf(fileOf(id)))
            FaultPoint::step([&] {
                if (!QFile::remove(fileOf(id)))
                    return false;
                FaultPoint::note(FaultPoint::Event::Removed, fileOf(id));
                return true;
            });
    }
    // Stable, so records with equal start times keep the name order entryList gave.
    std::stable_sort(records.begin(), records.end(), [](const CopyRecord& a, const CopyRecord& b) {
        return a.started < b.started;
    });
    return records;
}

// Runs the full pending() first, so its clean-up of half records happens whatever kind is asked
// for.
QList<CopyRecord> CopyJournal::pending(CopyKind kind) const
{
    QList<CopyRecord> records = pending();
    records.removeIf([kind](const CopyRecord& record) { return record.kind != kind; });
    return records;
}
