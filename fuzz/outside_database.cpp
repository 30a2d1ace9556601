// A bundle's database file from outside (an import, a restore, a synced copy, a download): the
// check of what its schema holds, then, for a file that passes, the store's open and read.
// Checking ends in bounded time whatever the file holds; a file refused by the check is refused
// by the store's open too, and nothing of it is written.
#include "ClosedBundle.h"
#include "FuzzCheck.h"
#include "OutsideDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray hashOf(const QString& path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    const QString bundle = QDir(folder.path()).filePath(QStringLiteral("In.cardexo"));
    FUZZ_CHECK(QDir().mkpath(bundle + QStringLiteral("/images")));
    const QString file = QDir(bundle).filePath(QStringLiteral("database.db"));
    {
        QFile out(file);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    const OutsideDatabase::Content content = OutsideDatabase::bundleContent(bundle);
    if (content == OutsideDatabase::Content::Foreign) {
        const QByteArray before = hashOf(file);
        ClosedBundle refused;
        FUZZ_CHECK(!refused.open(bundle));
        FUZZ_CHECK(!refused.openLazily(bundle));
        FUZZ_CHECK(hashOf(file) == before);
        return 0;
    }
    if (content == OutsideDatabase::Content::Own) {
        ClosedBundle accepted;
        if (accepted.open(bundle))
            (void)accepted.readRecords();
    }
    return 0;
}
