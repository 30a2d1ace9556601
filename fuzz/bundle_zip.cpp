// A zipped bundle unpacked within small limits: what is refused leaves nothing, what is
// accepted stays within the limits.
#include "BundleArchive.h"
#include "FuzzCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh temporary folder for each input, removed at the end of the run, so no earlier run's
    // files count toward this run's entries.
    QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    const QDir root(folder.path());
    const QString zip = root.filePath(QStringLiteral("In.cardexo.zip"));
    {
        QFile file(zip);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    FUZZ_CHECK(root.mkdir(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    // Tight limits: a 1 MiB floor, no disk reserve and at most 64 entries, while ratio keeps the
    // value UnzipLimits gives it.
    BundleArchive::UnzipLimits limits;
    limits.floor = 1024 * 1024;
    limits.reserve = 0;
    limits.maxEntries = 64;
    const QString bundle = BundleArchive::unzipBundle(zip, out, limits);

    qint64 bytes = 0;
    qint64 entries = 0;
    QDirIterator it(out, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo item(it.nextFileInfo());
        FUZZ_CHECK(!item.isSymLink());
        bytes += item.isFile() ? item.size() : 0;
        ++entries;
    }
    if (bundle.isEmpty()) {
        // A refusal must leave the out folder empty, because unzipBundle clears whatever it
        // unpacked.
        FUZZ_CHECK(entries == 0);
    } else {
        FUZZ_CHECK(bundle.startsWith(out + QLatin1Char('/')));
        // Unpacked bytes may not exceed the larger of the floor and the archive size times the
        // ratio, the same bound unzipBundle budgets with.
        FUZZ_CHECK(bytes <= qMax(limits.floor, qint64(size) * limits.ratio));
    }
    return 0;
}
