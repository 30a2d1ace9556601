/*
 * Pins the small Dropbox helpers with table-driven cases: the size text from formatSize, which
 * remote names isSafeRemoteName accepts as a single path component, the locale-dependent backup
 * folder name, and the suffix that makes an UploadItem a bundle.
 */
#include "DropboxTypes.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

struct SizeCase {
    float bytes;
    const char* text;
};

// Lets gtest name each case by its expected text in failure output instead of by raw bytes.
void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.text;
}

class FormatSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatSize, showsTheUnitAndAtMostOneDecimal)
{
    EXPECT_EQ(formatSize(GetParam().bytes).toStdString(), GetParam().text);
}

// 1024 still shows as bytes and 1025 switches to KB. 2047 shows "2.0 KB", yet 1025 and 5 GB show
// no decimal.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatSize,
                         ::testing::Values(SizeCase{0, "0 bytes"}, SizeCase{1024, "1024 bytes"},
                                           SizeCase{1025, "1 KB"}, SizeCase{1536, "1.5 KB"},
                                           SizeCase{2047, "2.0 KB"},
                                           SizeCase{3.5f * 1024 * 1024, "3.5 MB"},
                                           SizeCase{5.0f * 1024 * 1024 * 1024, "5 GB"}));

struct NameCase {
    const char* name;
    bool safe;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << '"' << c.name << '"';
}

class RemoteNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(RemoteNames, onlyASingleComponentMayBeJoinedToALocalFolder)
{
    EXPECT_EQ(isSafeRemoteName(QString::fromUtf8(GetParam().name)), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Names, RemoteNames,
                         ::testing::Values(NameCase{"12_FR.jpg", true}, NameCase{"", false},
                                           NameCase{".", false}, NameCase{"..", false},
                                           NameCase{"a/b", false}, NameCase{"..hidden", true}));

TEST(DropboxPaths, theBackupFolderIsNamedByTheLocalDateAndMinute)
{
    // The month name follows the default locale, and the seconds are dropped (09:07:31 becomes
    // "09_07"). The system locale is restored at the end so later tests are unaffected.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(DropboxPaths::backupFolder(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 31))),
              "/Cardexo/Cardexo Backups/5 March 2024 09_07 Mac");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DropboxPaths::backupFolder(QDateTime(QDate(2024, 3, 5), QTime(19, 7))),
              "/Cardexo/Cardexo Backups/5 März 2024 19_07 Mac");
    QLocale::setDefault(QLocale::system());
}

TEST(UploadItem, aSourceEndingInCardexoIsABundle)
{
    EXPECT_TRUE((UploadItem{"/x/Books.cardexo", {}}.isBundle()));
    EXPECT_FALSE((UploadItem{"/x/Books.csv", {}}.isBundle()));
    // The source must end in exactly ".cardexo"; a longer suffix does not count.
    EXPECT_FALSE((UploadItem{"/x/Books.cardexoTemplate", {}}.isBundle()));
}
