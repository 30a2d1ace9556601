/*
 * Checks how MailHelper hands a mail to the desktop's xdg-email program. A shell script put first
 * on PATH records its arguments, and the tests compare them with the expected list, including
 * quotes, shell signs and newlines that must arrive unchanged. Other tests call mailArguments
 * directly, check how client names map onto MailHelper's enum, and check the attachment folders
 * kept after the hand-off until removeKeptAttachments runs or their lifetime ends.
 */
#include "MailHelper.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Puts a fake xdg-email first on PATH that writes its arguments, NUL-separated, to a file.
QString installFakeMailer()
{
    // The script writes to "<record>.tmp" and then moves it onto the record. A test that waits for
    // the record file therefore never reads it half written.
    const QString bin = testsupport::homeFolder() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString record = testsupport::homeFolder() + QStringLiteral("/mail-args");
    QFile script(bin + QStringLiteral("/xdg-email"));
    script.open(QIODevice::WriteOnly);
    script.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n")
            .arg(record)
            .toUtf8());
    script.close();
    // Without the owner's execute bit the shell's PATH lookup would skip the script.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The script's folder goes before the inherited PATH, so it wins over any installed xdg-email.
    // The change lasts for the rest of the process.
    qputenv("PATH", (bin + QLatin1Char(':')).toUtf8() + qgetenv("PATH"));
    return record;
}

QStringList recordedArguments(const QString& record)
{
    QFile file(record);
    // A missing record yields an empty list, which differs from any expected list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray& part : file.readAll().split('\0'))
        args.append(QString::fromUtf8(part));
    // Each argument ends with a NUL, so splitting "a\0b\0" gives "a", "b" and "". The last, empty
    // part is the one dropped here.
    args.removeLast(); // after the last NUL
    return args;
}

} // namespace

TEST(MailHelper, textsAndPathsReachTheMailProgramIntact)
{
    const QString record = installFakeMailer();
    const QString dir = testsupport::homeFolder() + QStringLiteral("/att");
    QDir().mkpath(dir);
    // Quotes, $(…) and backticks in the paths would change the recorded arguments if anything on
    // the way ran them through a shell.
    const QStringList files{dir + QStringLiteral("/My \"best\" list.csv"),
                            dir + QStringLiteral("/it's $(echo no) `x`.cardexoTemplate")};
    for (const QString& f : files) {
        QFile file(f);
        file.open(QIODevice::WriteOnly);
    }
    const QString body = QStringLiteral("Hello \"quoted\" ; rm -rf / & echo $HOME\nsecond line");
    MailHelper::email(body, files);
    // The mail program runs as a separate process that email() does not wait for, so the test
    // polls for the record for up to 10 seconds.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(record); }, 10000));
    const QStringList expected{QStringLiteral("--utf8"),
                               QStringLiteral("--body"),
                               body,
                               QStringLiteral("--attach"),
                               files.at(0),
                               QStringLiteral("--attach"),
                               files.at(1)};
    EXPECT_EQ(recordedArguments(record), expected);
}

// An empty subject and body leave out their options entirely. Each attachment gets its own
// "--attach", in the order given.
TEST(MailHelper, argumentsLeaveOutEmptyTextsAndKeepAttachmentOrder)
{
    EXPECT_EQ(MailHelper::mailArguments(QString(), QString(), {}),
              QStringList{QStringLiteral("--utf8")});
    EXPECT_EQ(
        MailHelper::mailArguments(QStringLiteral("S"), QStringLiteral("B"),
                                  {QStringLiteral("/a"), QStringLiteral("/b")}),
        (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("S"),
                     QStringLiteral("--body"), QStringLiteral("B"), QStringLiteral("--attach"),
                     QStringLiteral("/a"), QStringLiteral("--attach"), QStringLiteral("/b")}));
}

// Any name not matched, including "thunderbird" and the empty string, maps to Mail.
TEST(MailHelper, unknownMailProgramsCountAsMail)
{
    EXPECT_EQ(MailHelper::mailClientForName(QStringLiteral("Microsoft Outlook")),
              MailHelper::MicrosoftOutlook);
    EXPECT_EQ(MailHelper::mailClientForName(QStringLiteral("Eudora")), MailHelper::Eudora);
    EXPECT_EQ(MailHelper::mailClientForName(QStringLiteral("Microsoft Entourage")),
              MailHelper::MicrosoftEntourage);
    EXPECT_EQ(MailHelper::mailClientForName(QStringLiteral("thunderbird")), MailHelper::Mail);
    EXPECT_EQ(MailHelper::mailClientForName(QString()), MailHelper::Mail);
}

// A mail program may attach the files after xdg-email has ended: they stay until the program
// quits or the attachments' lifetime has passed.
TEST(MailHelper, attachmentsOutliveTheHandOffUntilQuitOrTheirLifetime)
{
    const QString record = installFakeMailer();
    // Any temporary folder made through TMPDIR now lands inside the test home, which the test then
    // inspects.
    qputenv("TMPDIR", QFile::encodeName(testsupport::homeFolder()));
    QString folder;
    // The callback gets the folder MailHelper made, remembers it in `folder`, writes one CSV file
    // there and returns that file as the attachment list.
    const auto mail = [&folder] {
        return MailHelper::emailFromPrivateFolder(
            QString(), [&folder](const QString& made) -> std::optional<QStringList> {
                folder = made;
                const QString file = QDir(made).filePath(QStringLiteral("list.csv"));
                QFile out(file);
                out.open(QIODevice::WriteOnly);
                out.write("a,b\n");
                return QStringList{file};
            });
    };

    ASSERT_TRUE(mail());
    // The folder joins the kept list only some time after the hand-off, so the test waits for it.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return MailHelper::keptAttachmentFolders().contains(folder); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(record));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("list.csv"))));
    MailHelper::removeKeptAttachments(); // what quitting does
    EXPECT_FALSE(QFileInfo::exists(folder));

    // With a 200 ms lifetime the second folder still exists right after mail() returns, then
    // vanishes on its own.
    MailHelper::setAttachmentLifetime(std::chrono::milliseconds(200));
    ASSERT_TRUE(mail());
    const QString second = folder;
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(second); }, 10000));
    EXPECT_TRUE(MailHelper::keptAttachmentFolders().isEmpty());
    // The long lifetime is put back so later tests in this process do not see folders disappear
    // after 200 ms.
    MailHelper::setAttachmentLifetime(std::chrono::minutes(5));
    qunsetenv("TMPDIR");
}
