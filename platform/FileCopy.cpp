#include "FileCopy.h"

#include "FaultPoint.h"
#include "FileFailure.h"
#include "WorkPools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <mutex>
#include <optional>

#include <cerrno>
#include <cstdio> // renameat2
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool copyBytes(int in, int out, off_t size)
{
    off_t left = size;
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (copied > 0) {
            left -= copied;
            continue;
        }
        if (copied == 0)
            break; // the file shrank under us: copy what is there
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return false;
        // Not offered between these two files: a plain read and write loop.
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got == 0)
                return true;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                errno = 0; // the source failed, not the folder written to
                return false;
            }
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(out, buffer + done, size_t(got - done));
                if (put < 0 && errno != EINTR)
                    return false;
                done += put > 0 ? put : 0;
            }
        }
    }
    return true;
}

struct Job {
    QByteArray from;
    QByteArray to;
};

// The failure a pool thread met, carried to the thread that asked for the work: a failure is
// recorded on the thread that meets it, and the pool's threads are nobody's to ask.
class FirstFailure {
public:
    // On a pool thread, after its work failed.
    void keep()
    {
        std::optional<FileFailure> failure = FileFailure::take();
        const std::lock_guard lock(mutex_);
        if (!first_)
            first_ = std::move(failure);
    }
    // On the asking thread, once the pool is done.
    void carry() const
    {
        if (first_)
            FileFailure::record(first_->folder, first_->error);
    }

private:
    std::mutex mutex_;
    std::optional<FileFailure> first_;
};

// The entries of both folders of a rename, flushed at once: each flush waits mostly on the disk.
bool syncFolders(const QString& a, const QString& b)
{
    if (a == b)
        return FileCopy::syncFolder(a);
    FirstFailure first;
    Background::Beside other([&] {
        if (FileCopy::syncFolder(b))
            return true;
        first.keep();
        return false;
    });
    const bool here = FileCopy::syncFolder(a);
    const bool there = other.take();
    if (here && !there)
        first.carry();
    return here && there;
}

} // namespace

namespace FileCopy {

bool copyFile(const QString& from, const QString& to, Modes modes)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const Fd in(::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Owner read and write always: a copy the user cannot replace later is of no use. No copy
    // runs as another account or lets every account write through a special bit.
    const bool kept = modes == Modes::Kept;
    const mode_t mode = kept ? (info.st_mode & 0777) | S_IRUSR | S_IWUSR : 0666;
    const Fd out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (out.get() < 0) {
        FileFailure::recordForFile(to, errno);
        return false;
    }
    if (!copyBytes(in.get(), out.get(), info.st_size) || (kept && ::fchmod(out.get(), mode) != 0)) {
        FileFailure::recordForFile(to, errno);
        ::unlink(target.constData());
        return false;
    }
    FaultPoint::note(FaultPoint::Event::Written, to);
    return true;
}

bool shareFile(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    struct stat info {};
    if (::lstat(source.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & kOwnerReadWrite) == kOwnerReadWrite &&
        ::linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), 0) == 0) {
        // The name may have been swapped for another file (a link, say) in between: what was
        // linked must be the file that was looked at.
        struct stat linked {};
        if (::lstat(target.constData(), &linked) == 0 && linked.st_dev == info.st_dev &&
            linked.st_ino == info.st_ino && S_ISREG(linked.st_mode))
            return true;
        ::unlink(target.constData());
    }
    return copyFile(from, to);
}

bool copyTree(const QString& source, const QString& target, const std::function<bool()>& stopped,
              Modes modes)
{
    const QFileInfo top(source);
    if (top.isSymLink() || !top.exists() || QFileInfo::exists(target) ||
        QFileInfo(target).isSymLink())
        return false;
    if (!top.isDir())
        return copyFile(source, target, modes);
    const auto makeFolder = [](const QString& path) {
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
            FileFailure::recordForFile(path, errno);
            return false;
        }
        FaultPoint::note(FaultPoint::Event::MadeFolder, path);
        return true;
    };

    // Folders first, in the order met, so every file has its folder before the copies start.
    QList<Job> files;
    QStringList folders{source};
    if (!makeFolder(target))
        return false;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (stopped && stopped())
            return false;
        const QString folder = folders.at(i);
        const QString copy =
            target + QDir(source).relativeFilePath(folder).prepend(QLatin1Char('/'));
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            // Links, pipes and devices are not part of a copy: a pipe would wait for ever.
            if (entry.isSymLink() || !(entry.isDir() || entry.isFile()))
                continue;
            const QString to = copy + QLatin1Char('/') + entry.fileName();
            if (entry.isDir()) {
                if (!makeFolder(to))
                    return false;
                folders.append(entry.filePath());
            } else {
                files.append({QFile::encodeName(entry.filePath()), QFile::encodeName(to)});
            }
        }
    }

    // A few copies at once keep the disk busy while each waits; more gain nothing.
    std::atomic<bool> failed = false;
    FirstFailure first;
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QtConcurrent::blockingMap(&pool, files, [&](const Job& job) {
        if (failed.load(std::memory_order_relaxed))
            return;
        if ((stopped && stopped()) ||
            !copyFile(QFile::decodeName(job.from), QFile::decodeName(job.to), modes)) {
            first.keep();
            failed = true;
        }
    });
    first.carry();
    return !failed;
}

bool makeDurable(const QString& path)
{
    const Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::syncfs(fd.get()) != 0) {
        FileFailure::recordForFile(path, errno);
        return false;
    }
    FaultPoint::note(FaultPoint::Event::FlushedAll, path);
    return true;
}

bool syncFolder(const QString& folder)
{
    const Fd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || FaultPoint::flush(fd.get()) != 0) {
        FileFailure::record(folder, errno);
        return false;
    }
    FaultPoint::note(FaultPoint::Event::FlushedFolder, folder);
    return true;
}

bool flushTree(const QString& path)
{
    const QFileInfo top(path);
    if (top.isSymLink() || !top.exists())
        return false;
    // Every file's bytes, every folder's entries, and the entry of the tree in its parent.
    QStringList files;
    QStringList folders;
    if (top.isDir()) {
        folders << path;
        for (qsizetype i = 0; i < folders.size(); ++i)
            for (const QFileInfo& entry :
                 QDir(folders.at(i))
                     .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System)) {
                if (entry.isSymLink())
                    continue;
                if (entry.isDir())
                    folders << entry.filePath();
                else if (entry.isFile())
                    files << entry.filePath();
            }
    } else {
        files << path;
    }
    // Every file's writeback is started before the first flush waits: the disk then takes them
    // together, and each flush after finds little left to write. Only a hint; a file it fails
    // on is still flushed below.
    for (const QString& file : files) {
        const Fd fd(::open(QFile::encodeName(file).constData(),
                           O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (fd.get() >= 0)
            ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // The folders' entries are flushed beside the files' bytes: each flush waits mostly on the
    // disk, which takes the flushes that wait together at once, and nothing rests on their order,
    // only on all of them being done before anything renames the tree into place.
    struct Flush {
        QString path;
        bool folder = false;
    };
    QList<Flush> flushes;
    flushes.reserve(files.size() + folders.size() + 1);
    for (const QString& file : std::as_const(files))
        flushes.append({file, false});
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        flushes.append({*it, true});
    flushes.append({top.absolutePath(), true});
    std::atomic<bool> failed = false;
    FirstFailure first;
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QtConcurrent::blockingMap(&pool, flushes, [&](const Flush& flush) {
        const int flags =
            flush.folder ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
        const Fd fd(::open(QFile::encodeName(flush.path).constData(), flags));
        if (fd.get() < 0 || FaultPoint::flush(fd.get()) != 0) {
            if (flush.folder)
                FileFailure::record(flush.path, errno);
            else
                FileFailure::recordForFile(flush.path, errno);
            first.keep();
            failed = true;
        } else {
            FaultPoint::note(flush.folder ? FaultPoint::Event::FlushedFolder
                                          : FaultPoint::Event::FlushedFile,
                             flush.path);
        }
    });
    first.carry();
    return !failed;
}

bool renameDurably(const QString& from, const QString& to)
{
    const QFileInfo target(to);
    if (target.exists() || target.isSymLink())
        return false;
    const QByteArray fromName = QFile::encodeName(from);
    const QByteArray toName = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, fromName.constData(), AT_FDCWD, toName.constData(),
                    RENAME_NOREPLACE) != 0 &&
        (errno != EINVAL || std::rename(fromName.constData(), toName.constData()) != 0)) {
        FileFailure::recordForFile(to, errno);
        return false;
    }
    FaultPoint::note(FaultPoint::Event::Renamed, from, to);
    return syncFolders(QFileInfo(from).absolutePath(), target.absolutePath());
}

bool exchangeDurably(const QString& a, const QString& b)
{
    const QByteArray first = QFile::encodeName(a);
    const QByteArray second = QFile::encodeName(b);
    if (::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE) !=
        0)
        return false;
    FaultPoint::note(FaultPoint::Event::Exchanged, a, b);
    if (syncFolders(QFileInfo(a).absolutePath(), QFileInfo(b).absolutePath()))
        return true;
    // Not known to be on the disk: as it was, so that the caller may go another way.
    if (::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE) ==
        0)
        FaultPoint::note(FaultPoint::Event::Exchanged, a, b);
    return false;
}

} // namespace FileCopy
