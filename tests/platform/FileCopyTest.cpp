/*
 * Tests FileCopy on temporary trees. copyTree copies folders and regular files with their mode
 * bits, keeps copies writable by their owner, leaves out symbolic links and pipes, refuses an
 * existing target or a missing source, and ends early when its stop function returns true.
 * shareFile gives a file a second name where it can, and copies it when the owner may not write it
 * or when the target is on another file system. The helpers write and read files and compare
 * device and inode numbers.
 */
#include "FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first, so deep paths can be written in one call.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so it never equals expected content, not even an empty
    // file's.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(FileCopy, aTreeIsCopiedWholeWithItsModesAndWithoutLinksOrPipes)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Books.cardexo");
    // Three MiB whose bytes shift with each 4096-byte block, so a block copied to the wrong place
    // changes the content.
    QByteArray big(3 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    write(source + "/database.db", "db");
    write(source + "/images/1", big);
    write(source + "/images/empty", {});
    write(source + "/a/b/c/deep", "deep");
    QDir().mkpath(source + "/emptyFolder");
    for (int i = 0; i < 40; ++i)
        write(source + QStringLiteral("/many/%1").arg(i), QByteArray::number(i));
    ::chmod(QFile::encodeName(source + "/database.db").constData(), 0640);
    ::chmod(QFile::encodeName(source + "/images/1").constData(), 0400); // read-only picture
    QFile::link(source + "/database.db", source + "/link");
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/pipe").constData(), 0600), 0);

    const QString target = dir.filePath("Copy.cardexo");
    ASSERT_TRUE(FileCopy::copyTree(source, target));
    EXPECT_EQ(read(target + "/database.db"), "db");
    EXPECT_EQ(read(target + "/images/1"), big);
    EXPECT_EQ(read(target + "/images/empty"), "");
    EXPECT_EQ(read(target + "/a/b/c/deep"), "deep");
    EXPECT_TRUE(QFileInfo(target + "/emptyFolder").isDir());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(read(target + QStringLiteral("/many/%1").arg(i)), QByteArray::number(i));
    struct stat info {};
    ::stat(QFile::encodeName(target + "/database.db").constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ::stat(QFile::encodeName(target + "/images/1").constData(), &info);
    // The source picture is 0400; the copy gains the owner's write bit and becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a copy stays writable by its owner";
    EXPECT_FALSE(QFileInfo::exists(target + "/link"));
    EXPECT_FALSE(QFileInfo::exists(target + "/pipe"));
    EXPECT_TRUE(FileCopy::makeDurable(target));

    // Never over something that is there, never from nothing.
    EXPECT_FALSE(FileCopy::copyTree(source, target));
    EXPECT_FALSE(FileCopy::copyTree(dir.filePath("missing"), dir.filePath("M")));
    // copyFile refuses to write over an existing file and leaves its content as it was.
    EXPECT_FALSE(FileCopy::copyFile(source + "/database.db", target + "/database.db"));
    EXPECT_EQ(read(target + "/database.db"), "db");
    EXPECT_FALSE(FileCopy::copyFile(source + "/pipe", dir.filePath("pipe copy")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pipe copy")));
}

TEST(FileCopy, aStopEndsTheCopy)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("S");
    for (int i = 0; i < 50; ++i)
        write(source + QStringLiteral("/%1").arg(i), "x");
    std::atomic<int> asked = 0;
    // The stop function returns true from its fourth call on, so the copy fails part way with
    // fewer than fifty files written.
    EXPECT_FALSE(FileCopy::copyTree(source, dir.filePath("T"), [&] { return ++asked > 3; }));
    EXPECT_LT(QDir(dir.filePath("T")).entryList(QDir::Files).size(), 50);
}

namespace {

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

bool sameFile(const QString& a, const QString& b)
{
    const struct stat first = statOf(a);
    const struct stat second = statOf(b);
    // Equal device and inode means both names lead to the same file.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

// A file shared under a second name is the same whole file; where no second name can be given,
// a copy of its own, never a link to something else.
TEST(FileCopy, aSharedFileIsTheWholeFileOrACopyWhereLinkingCannotBe)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("images/1");
    write(source, "picture bytes");
    ::chmod(QFile::encodeName(source).constData(), 0640);

    const QString shared = dir.filePath("merged/1");
    QDir().mkpath(dir.filePath("merged"));
    ASSERT_TRUE(FileCopy::shareFile(source, shared));
    EXPECT_EQ(read(shared), "picture bytes");
    // Same device and inode: the target is a second name for the source, not a copy, and keeps its
    // 0640 mode.
    EXPECT_TRUE(sameFile(source, shared));
    EXPECT_EQ(statOf(shared).st_mode & 0777, 0640u);
    EXPECT_TRUE(FileCopy::makeDurable(shared));

    // One the owner may not write is copied, as copyFile gives it: writable by its owner.
    const QString readOnly = dir.filePath("images/2");
    write(readOnly, "read only");
    ::chmod(QFile::encodeName(readOnly).constData(), 0400);
    // The source is 0400, so a copy is made instead of a second name, and it comes out as 0600.
    ASSERT_TRUE(FileCopy::shareFile(readOnly, dir.filePath("merged/2")));
    EXPECT_EQ(read(dir.filePath("merged/2")), "read only");
    EXPECT_FALSE(sameFile(readOnly, dir.filePath("merged/2")));
    EXPECT_EQ(statOf(dir.filePath("merged/2")).st_mode & 0777, 0600u);

    // Never over something that is there, never a link, a pipe or nothing.
    EXPECT_FALSE(FileCopy::shareFile(readOnly, shared));
    // Refusing an existing target leaves it untouched.
    EXPECT_EQ(read(shared), "picture bytes");
    ASSERT_TRUE(QFile::link(source, dir.filePath("images/link")));
    EXPECT_FALSE(FileCopy::shareFile(dir.filePath("images/link"), dir.filePath("merged/link")));
    // QFileInfo::exists follows links, so a dangling link is caught only by isSymLink.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("merged/link")) ||
                 QFileInfo(dir.filePath("merged/link")).isSymLink());
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("images/pipe")).constData(), 0600), 0);
    EXPECT_FALSE(FileCopy::shareFile(dir.filePath("images/pipe"), dir.filePath("merged/pipe")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("merged/pipe")));
    EXPECT_FALSE(FileCopy::shareFile(dir.filePath("images/none"), dir.filePath("merged/none")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("merged/none")));

    // Across file systems no link can be made: a copy instead.
    const QString memory = QStringLiteral("/dev/shm");
    // Skipped unless /dev/shm is a folder on a device other than the temporary folder's.
    if (!QFileInfo(memory).isDir() || statOf(memory).st_dev == statOf(dir.path()).st_dev)
        GTEST_SKIP() << "no second file system to copy across";
    QTemporaryDir elsewhere(memory + QStringLiteral("/cardexo-share-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(FileCopy::shareFile(source, elsewhere.filePath("1")));
    EXPECT_EQ(read(elsewhere.filePath("1")), "picture bytes");
    // Across devices the target is a separate file with the same bytes.
    EXPECT_FALSE(sameFile(source, elsewhere.filePath("1")));
}
