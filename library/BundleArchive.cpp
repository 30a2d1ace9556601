/*
 * Zips a bundle folder into a zip archive and unpacks such an archive back into a folder, using
 * libarchive, which is loaded on first use. zipBundle walks the bundle, writes a folder header for
 * each directory and streams each regular file in 64 KiB blocks. It skips symbolic links and
 * deletes the partial zip on failure. unzipBundle checks the path and opens the archive. It then
 * computes a byte budget from the archive size, a ratio, a floor and the free disk space, and
 * hands that budget to unpack. unpack vets each entry's path, type, top folder and declared size
 * before it writes the entry. When unpacking refuses, unzipBundle empties the target folder and,
 * if asked, reports the reason.
 */
#include "BundleArchive.h"

#include "DatabaseNames.h"
#include "OnDemandLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace {

// libarchive is opened on the first zip or unzip: most runs never need it.
#define BUNDLE_ARCHIVE_FUNCTIONS(F)                                                                \
    F(archive_entry_filetype)                                                                      \
    F(archive_entry_free)                                                                          \
    F(archive_entry_hardlink)                                                                      \
    F(archive_entry_new)                                                                           \
    F(archive_entry_pathname)                                                                      \
    F(archive_entry_pathname_utf8)                                                                 \
    F(archive_entry_set_filetype)                                                                  \
    F(archive_entry_set_pathname_utf8)                                                             \
    F(archive_entry_set_perm)                                                                      \
    F(archive_entry_set_size)                                                                      \
    F(archive_entry_size)                                                                          \
    F(archive_entry_size_is_set)                                                                   \
    F(archive_entry_symlink)                                                                       \
    F(archive_read_data)                                                                           \
    F(archive_read_free)                                                                           \
    F(archive_read_new)                                                                            \
    F(archive_read_next_header)                                                                    \
    F(archive_read_open_filename)                                                                  \
    F(archive_read_support_format_zip)                                                             \
    F(archive_write_close)                                                                         \
    F(archive_write_data)                                                                          \
    F(archive_write_free)                                                                          \
    F(archive_write_header)                                                                        \
    F(archive_write_new)                                                                           \
    F(archive_write_open_filename)                                                                 \
    F(archive_write_set_format_zip)

// Each libarchive call below goes through the libarchive() accessor declared here, and its error
// text is what libarchiveUsable checks.
CARDEXO_ON_DEMAND_LIBRARY(Libarchive, libarchive, CARDEXO_LIBARCHIVE, BUNDLE_ARCHIVE_FUNCTIONS)

// Whether bundles can be zipped and unzipped; says why not where they cannot.
bool libarchiveUsable()
{
    // An empty error means the functions are available; otherwise a warning is logged on each
    // call.
    if (libarchive().error.isEmpty())
        return true;
    qWarning("Bundles cannot be zipped or unzipped: %s", qUtf8Printable(libarchive().error));
    return false;
}

// 64 KiB is the read size for bundle files, the block size libarchive reads the zip with, and the
// size of the stack buffer each unpacked entry is copied through.
constexpr qint64 kBlock = 1 << 16;

struct ArchiveWriterDeleter {
    void operator()(archive* a) const { libarchive().archive_write_free(a); }
};
struct ArchiveReaderDeleter {
    void operator()(archive* a) const { libarchive().archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { libarchive().archive_entry_free(e); }
};

// Folders get mode 0755 and size 0, and files get 0644 and the given size; the result is true only
// when libarchive answers ARCHIVE_OK for the header.
bool writeHeader(archive* a, const QString& name, bool folder, qint64 size)
{
    std::unique_ptr<archive_entry, EntryDeleter> entry(libarchive().archive_entry_new());
    libarchive().archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    libarchive().archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
    libarchive().archive_entry_set_perm(entry.get(), folder ? 0755 : 0644);
    libarchive().archive_entry_set_size(entry.get(), folder ? 0 : size);
    return libarchive().archive_write_header(a, entry.get()) == ARCHIVE_OK;
}

bool writeFile(archive* a, const QString& name, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !writeHeader(a, name, false, file.size()))
        return false;
    QByteArray block;
    // An empty block ends the loop both at end of file and on a read error; the error check after
    // the loop tells the two apart.
    while (!(block = file.read(kBlock)).isEmpty())
        if (libarchive().archive_write_data(a, block.constData(), size_t(block.size())) !=
            block.size())
            return false;
    return file.error() == QFileDevice::NoError;
}

// The parts of an entry's path, or nothing when the path may not be unpacked.
std::optional<QStringList> safeParts(const QString& name)
{
    // Absolute paths and names holding a NUL character are refused outright.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    QString trimmed = name;
    // Trailing slashes are dropped, so a folder entry such as "A.cardexo/" splits into one part.
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QStringList parts = trimmed.split(QLatin1Char('/'));
    // An empty part (as in "a//b"), "." or ".." refuses the whole name, so the joined parts can
    // never climb out of the target.
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    return parts;
}

} // namespace

namespace BundleArchive {

bool isBundleArchive(const QString& path)
{
    const QFileInfo info(path);
    // Only the file name's suffix is checked, case-insensitively; the content is left to the
    // unzip.
    return info.isFile() && !info.isSymLink() &&
           info.fileName().endsWith(kExtension, Qt::CaseInsensitive);
}

bool zipBundle(const QString& bundlePath, const QString& zipPath)
{
    const QFileInfo bundle(bundlePath);
    // An existing zip is never overwritten, which also keeps the removal on failure from deleting
    // a file that was there before.
    if (!bundle.isDir() || bundle.isSymLink() || QFileInfo::exists(zipPath) || !libarchiveUsable())
        return false;
    std::unique_ptr<archive, ArchiveWriterDeleter> a(libarchive().archive_write_new());
    bool ok = a && libarchive().archive_write_set_format_zip(a.get()) == ARCHIVE_OK &&
              libarchive().archive_write_open_filename(
                  a.get(), QFile::encodeName(zipPath).constData()) == ARCHIVE_OK;
    const QString top = bundle.fileName();
    const QDir root(bundlePath);
    // Every entry is placed under the bundle's own folder name, the single top folder that unpack
    // requires.
    ok = ok && writeHeader(a.get(), top + QLatin1Char('/'), true, 0);
    QDirIterator it(bundlePath, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (ok && it.hasNext()) {
        const QFileInfo item(it.next());
        // Symbolic links are left out; unpack refuses any archive that holds a link.
        if (item.isSymLink())
            continue;
        const QString name = top + QLatin1Char('/') + root.relativeFilePath(item.filePath());
        // Items that are neither a folder nor a regular file are skipped without failing the zip.
        if (item.isDir())
            ok = writeHeader(a.get(), name + QLatin1Char('/'), true, 0);
        else if (item.isFile())
            ok = writeFile(a.get(), name, item.filePath());
    }
    ok = ok && libarchive().archive_write_close(a.get()) == ARCHIVE_OK;
    // The writer is freed before the failure check, so the zip file is closed by the time it may
    // be removed.
    a.reset();
    if (!ok)
        QFile::remove(zipPath);
    return ok;
}

namespace {

QString archiveText(const char* text)
{
    return QCoreApplication::translate("BundleArchive", text);
}

// The unpacking itself; on a refusal it answers an empty text, with the rule the archive broke
// in `problem`, and leaves the cleaning up to its caller.
QString unpack(archive* a, const QDir& target, qint64 budget, const UnzipLimits& limits,
               QString& problem)
{
    // Every empty answer of unpack goes through this lambda, so problem always holds a reason when
    // the result is empty.
    const auto refuse = [&problem](const QString& why) {
        problem = why;
        return QString();
    };
    QString top;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    qint64 entries = 0;
    while ((status = libarchive().archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
        // Entries are counted before they are examined, so with maxEntries 64 the 65th header
        // refuses the archive whatever it holds.
        if (++entries > limits.maxEntries)
            return refuse(archiveText("it holds more than %1 entries").arg(limits.maxEntries));
        const char* utf8 = libarchive().archive_entry_pathname_utf8(entry);
        // The UTF-8 name is preferred; without one, the raw name is decoded with the local
        // file-name encoding.
        const QString name = utf8 ? QString::fromUtf8(utf8)
                                  : QFile::decodeName(libarchive().archive_entry_pathname(entry));
        const std::optional<QStringList> parts = safeParts(name);
        const mode_t type = libarchive().archive_entry_filetype(entry);
        if (!parts)
            return refuse(archiveText("the path of an entry leads out of its folder"));
        // A hardlink or symlink target refuses the archive, whatever the entry's own type.
        if (libarchive().archive_entry_hardlink(entry) || libarchive().archive_entry_symlink(entry))
            return refuse(archiveText("it holds a link"));
        if (type != AE_IFDIR && type != AE_IFREG)
            return refuse(archiveText("it holds an entry that is neither a file nor a folder"));
        // One bundle folder holds everything.
        const QString first = parts->first();
        // The first part must carry the bundle extension around a usable name and must equal the
        // first entry's top folder. A single-part entry must be a folder, so a plain file named
        // "A.cardexo" at the top is refused.
        if (!first.endsWith(DatabaseNames::kBundleExtension) ||
            !DatabaseNames::isUsable(first.chopped(DatabaseNames::kBundleExtension.size())) ||
            (!top.isEmpty() && first != top) || (parts->size() == 1 && type != AE_IFDIR))
            return refuse(archiveText("its entries are not all inside one database folder"));
        top = first;
        // The joined parts stay under the target, because safeParts ruled out absolute paths and
        // dot parts.
        const QString path = target.filePath(parts->join(QLatin1Char('/')));
        if (type == AE_IFDIR) {
            // mkpath also succeeds on an existing folder, so a repeated folder entry is accepted.
            if (!QDir().mkpath(path))
                return refuse(archiveText("a folder of it could not be made on this computer"));
            continue;
        }
        // The declared size is checked before anything is written, and then held to.
        qint64 declared = libarchive().archive_entry_size_is_set(entry)
                              ? libarchive().archive_entry_size(entry)
                              : -1;
        // An entry without a size is refused, because the budget is charged up front from the
        // declared size.
        if (declared < 0)
            return refuse(archiveText("an entry does not declare its size"));
        // For example, with a budget of 1,000,000 and two files declaring 600,000 each, the first
        // leaves 400,000 and the second is refused.
        if (declared > budget)
            return refuse(archiveText("it unpacks to more than its size allows or this "
                                      "computer's disk has room for"));
        budget -= declared;
        // Parent folders are made even when the archive lists no folder entry for them.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return refuse(archiveText("a folder of it could not be made on this computer"));
        QFile file(path);
        // An entry met twice is refused rather than overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return refuse(QFileInfo::exists(path)
                              ? archiveText("it holds an entry twice")
                              : archiveText("a file of it could not be made on this computer"));
        char block[kBlock];
        la_ssize_t read = 0;
        while ((read = libarchive().archive_read_data(a, block, sizeof block)) > 0) {
            // declared counts down as data arrives, so the block that pushes past it is caught; an
            // entry that holds fewer bytes than declared is accepted.
            if (read > declared)
                return refuse(archiveText("an entry holds more than it declares"));
            if (file.write(block, read) != read)
                return refuse(archiveText("a file of it could not be written on this computer"));
            declared -= read;
        }
        // A negative read is a decode error; the partly written file is left for unzipBundle to
        // remove.
        if (read < 0)
            return refuse(archiveText("an entry of it is damaged"));
    }
    // Any header status other than end of archive, warnings included, refuses the whole archive.
    if (status != ARCHIVE_EOF)
        return refuse(archiveText("it is damaged"));
    // An archive with no entries reaches this point with no top folder.
    if (top.isEmpty())
        return refuse(archiveText("it holds no database folder"));
    const QString bundle = target.filePath(top);
    // The top folder's path is given only after confirming it exists on disk as a folder.
    return QFileInfo(bundle).isDir() ? bundle : refuse(archiveText("it holds no database folder"));
}

} // namespace

QString unzipBundle(const QString& zipPath, const QString& folder, const UnzipLimits& limits,
                    QString* problem)
{
    QString why;
    // problem is set on every return, to the reason on a refusal and to an empty text on success,
    // so a caller's old reason never survives.
    const auto answer = [&](const QString& bundle) {
        if (problem)
            *problem = bundle.isEmpty() ? why : QString();
        return bundle;
    };
    // The target folder must already exist; nothing is created for it.
    if (!isBundleArchive(zipPath) || !QFileInfo(folder).isDir()) {
        why = archiveText("it is no zip archive of a database");
        return answer({});
    }
    if (!libarchiveUsable()) {
        why = archiveText("zip archives cannot be read on this computer");
        return answer({});
    }
    std::unique_ptr<archive, ArchiveReaderDeleter> a(libarchive().archive_read_new());
    if (!a || libarchive().archive_read_support_format_zip(a.get()) != ARCHIVE_OK ||
        libarchive().archive_read_open_filename(a.get(), QFile::encodeName(zipPath).constData(),
                                                kBlock) != ARCHIVE_OK) {
        why = archiveText("it is no zip archive of a database");
        return answer({});
    }
    const qint64 archiveSize = QFileInfo(zipPath).size();
    // Free space minus the reserve can go negative, which refuses the archive before anything is
    // unpacked.
    const qint64 free = QStorageInfo(folder).bytesAvailable() - limits.reserve;
    // The product is capped at the largest qint64 instead of overflowing; for example, a 10 MB
    // archive with a ratio of 20 allows 200 MB.
    const qint64 allowed = archiveSize > std::numeric_limits<qint64>::max() / limits.ratio
                               ? std::numeric_limits<qint64>::max()
                               : archiveSize * limits.ratio;
    // The floor lifts small archives, and free space caps everything: with 200 MB allowed, a 1 MB
    // floor and 50 MB free, the budget is 50 MB.
    const qint64 budget = std::min(std::max(allowed, limits.floor), free);
    const QDir target(folder);
    if (budget < 0)
        why = archiveText("this computer's disk has no room for it");
    const QString bundle = budget < 0 ? QString() : unpack(a.get(), target, budget, limits, why);
    // The target is emptied entirely, including entries that were there before the unzip, so
    // callers pass a folder used only for this unpack.
    if (bundle.isEmpty()) {
        // Nothing of a refused archive stays.
        for (const QString& name : target.entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                    QDir::Hidden | QDir::System)) {
            const QString path = target.filePath(name);
            // Links to folders are removed as links, so removeRecursively never follows them out
            // of the target.
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    }
    return answer(bundle);
}

} // namespace BundleArchive
