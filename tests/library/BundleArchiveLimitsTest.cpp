// Zipped bundles that would unpack far more than they hold: refused, and nothing left behind.
#include "BundleArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <limits>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A zip written by libarchive (deflated), with `count` files of `size` zero bytes each.
QString zipOfZeros(const QString& path, int count, qint64 size)
{
    // No call is checked for errors. Zeros deflate to very little, so what the archive unpacks to
    // is far larger than the archive itself.
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, QFile::encodeName(path).constData());
    const QByteArray zeros(size, '\0');
    for (int i = 0; i < count; ++i) {
        archive_entry* entry = archive_entry_new();
        // Each entry is B.cardexo/images/<index>, so the archive unpacks as one bundle.
        const QByteArray name = "B.cardexo/images/" + QByteArray::number(i);
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, size);
        archive_write_header(a, entry);
        archive_write_data(a, zeros.constData(), size_t(zeros.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

// The CRC the zip headers carry, computed one bit at a time: 0u - (crc & 1u) is all ones when the
// low bit is set and zero otherwise, so the constant is XORed only then.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Little-endian, as zip fields are: 0x1234 appends 0x34 then 0x12.
void put16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, quint16(value & 0xFFFF));
    put16(out, quint16(value >> 16));
}

// A zip of one stored file whose headers declare `declared` bytes, whatever it holds.
QString zipDeclaring(const QString& path, const QByteArray& name, const QByteArray& data,
                     quint32 declared)
{
    // Writes the local header, or with central set the central directory header, which adds the
    // made-by field and the trailing fields. The stored size is data.size() while the unpacked
    // size is `declared`, so the two can disagree.
    const auto header = [&](QByteArray& out, bool central) {
        put32(out, central ? 0x02014b50 : 0x04034b50);
        if (central)
            put16(out, 20); // made by
        put16(out, 20);     // needed
        put16(out, 0);      // flags
        put16(out, 0);      // stored
        put16(out, 0);      // time
        put16(out, 0x21);   // date
        put32(out, crc32(data));
        put32(out, quint32(data.size()));
        put32(out, declared);
        put16(out, quint16(name.size()));
        put16(out, 0); // extra
        if (central) {
            put16(out, 0); // comment
            put16(out, 0); // disk
            put16(out, 0); // internal attributes
            put32(out, 0); // external attributes
            // The only local header starts the file, at offset 0.
            put32(out, 0); // offset of the local header
        }
        out += name;
    };
    QByteArray zip;
    header(zip, false);
    zip += data;
    // The offset where the central directory begins, needed by the end record below.
    const qsizetype directory = zip.size();
    header(zip, true);
    const qsizetype directorySize = zip.size() - directory;
    // The end record gives disk numbers 0, one entry on this disk and in total, the central
    // directory's size and offset, and no comment.
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, quint32(directorySize));
    put32(zip, quint32(directory));
    put16(zip, 0);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(zip);
    return path;
}

struct TooMuch {
    const char* name;
    std::function<QString(const QString& path)> make;
    BundleArchive::UnzipLimits limits;
};

// Lets gtest print a case by its name instead of the struct's bytes.
void PrintTo(const TooMuch& c, std::ostream* out)
{
    *out << c.name;
}

// reserve defaults to 0, so only the case that sets it out of reach depends on free space.
BundleArchive::UnzipLimits limits(qint64 floor, qint64 maxEntries, qint64 reserve = 0)
{
    BundleArchive::UnzipLimits l;
    l.floor = floor;
    l.maxEntries = maxEntries;
    l.reserve = reserve;
    return l;
}

class ArchivesPastTheLimits : public ::testing::TestWithParam<TooMuch> {};

} // namespace

TEST_P(ArchivesPastTheLimits, areRefusedAndLeaveNothingBehind)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("out")));
    const QString zip = GetParam().make(root.filePath(QStringLiteral("B.cardexo.zip")));
    const QString out = root.filePath(QStringLiteral("out"));
    // An empty path means refusal; the folder must then hold nothing, hidden entries included, so
    // no partly unpacked file is left behind.
    EXPECT_TRUE(BundleArchive::unzipBundle(zip, out, GetParam().limits).isEmpty());
    EXPECT_TRUE(QDir(out).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchivesPastTheLimits,
    ::testing::Values(
        TooMuch{"moreThanTwentyTimesItsSize",
                [](const QString& path) { return zipOfZeros(path, 1, 8 * 1024 * 1024); },
                limits(64 * 1024, 1000)},
        TooMuch{"moreEntriesThanAllowed",
                [](const QString& path) { return zipOfZeros(path, 50, 1); }, limits(1 << 20, 20)},
        TooMuch{"moreThanItDeclares",
                [](const QString& path) {
                    // 200,000 bytes stored under a header that declares only 10.
                    return zipDeclaring(path, "B.cardexo/database.db", QByteArray(200000, 'x'), 10);
                },
                limits(1 << 20, 1000)},
        TooMuch{"moreThanTheFreeSpace",
                [](const QString& path) { return zipOfZeros(path, 1, 1000); },
                limits(1 << 20, 1000, std::numeric_limits<qint64>::max() / 2)}),
    [](const ::testing::TestParamInfo<TooMuch>& info) { return std::string(info.param.name); });

TEST(ArchivesWithinTheLimits, unpackWhole)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("out")));
    // Exactly 20 entries against a limit of 20: a count equal to the limit is accepted.
    const QString zip = zipOfZeros(root.filePath(QStringLiteral("B.cardexo.zip")), 20, 1000);
    const QString bundle =
        BundleArchive::unzipBundle(zip, root.filePath(QStringLiteral("out")), limits(1 << 20, 20));
    ASSERT_FALSE(bundle.isEmpty());
    EXPECT_EQ(QDir(bundle + "/images").entryList(QDir::Files).size(), 20);
    EXPECT_EQ(QFileInfo(bundle + "/images/7").size(), 1000);
    // The file a honest archive declares is taken as it is.
    const QString exact = zipDeclaring(root.filePath(QStringLiteral("C.cardexo.zip")),
                                       "C.cardexo/database.db", "twelve bytes", 12);
    ASSERT_TRUE(root.mkdir(QStringLiteral("exact")));
    // Unpacked with the default limits.
    const QString unpacked = BundleArchive::unzipBundle(exact, root.filePath("exact"));
    ASSERT_FALSE(unpacked.isEmpty());
    QFile file(unpacked + "/database.db");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("twelve bytes"));
}
