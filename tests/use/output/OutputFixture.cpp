/*
 * Supports the output tests: small helpers run the poppler command-line tools on a PDF and parse
 * what they print, OutputTest fills a new store with one field of each kind and three records, and
 * FakeMail puts a shell script ahead of xdg-email on PATH that records its arguments and copies
 * attachments. FakeMail changes PATH, TMPDIR and the attachment lifetime in its constructor; its
 * destructor sets back PATH and the lifetime and unsets TMPDIR, so the mail code must run while an
 * instance is alive.
 */
#include "OutputFixture.h"

#include "MailHelper.h"

#include "FieldValue.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

namespace outputtest {

// Returns the tool's standard output only when it finished within the scaled timeout with a normal
// exit and code 0; a tool that is missing, hangs or fails yields no value.
std::optional<QString> poppler(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(testsupport::scaled(30000)) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

namespace {

// Finds the line that starts with the key and a colon, so the key "Pages" on "Pages:    3" gives
// "3".
std::optional<QString> pdfInfo(const QString& path, const QString& key)
{
    const std::optional<QString> info = poppler(QStringLiteral("pdfinfo"), {path});
    if (!info)
        return std::nullopt;
    for (const QString& line : info->split('\n'))
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    return std::nullopt;
}

} // namespace

int pdfPages(const QString& path)
{
    const std::optional<QString> pages = pdfInfo(path, QStringLiteral("Pages"));
    // -1 means pdfinfo failed or printed no page count.
    return pages ? pages->toInt() : -1;
}

QString pdfTitle(const QString& path)
{
    return pdfInfo(path, QStringLiteral("Title")).value_or(QString());
}

// The "-" output name makes pdftotext write to standard output, and -layout keeps the text in its
// printed columns.
QString pdfText(const QString& path)
{
    return poppler(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), path, QStringLiteral("-")})
        .value_or(QString());
}

QList<QSize> pdfPictures(const QString& path, int page)
{
    const QString number = QString::number(page);
    const std::optional<QString> list =
        poppler(QStringLiteral("pdfimages"), {QStringLiteral("-f"), number, QStringLiteral("-l"),
                                              number, QStringLiteral("-list"), path});
    QList<QSize> sizes;
    // A single (-1, -1) size marks a failed run, so it can be told apart from an empty list, which
    // means a page without pictures.
    if (!list)
        return {QSize(-1, -1)};
    // page num type width height ...; two lines of heading first.
    for (const QString& line : list->split(QLatin1Char('\n')).mid(2)) {
        // simplified collapses the column padding so that one space splits the fields; only rows
        // of type image count, so masks are left out.
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() > 4 && columns.at(2) == QLatin1String("image"))
            sizes.append(QSize(columns.at(3).toInt(), columns.at(4).toInt()));
    }
    return sizes;
}

bool pdfPageHasInk(const QString& path, int page)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString number = QString::number(page);
    // Renders only the given page, at 30 dpi, as a PNG in the temporary folder; a failed run
    // counts as no ink.
    if (!poppler(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-f"), number,
                  QStringLiteral("-l"), number, QStringLiteral("-png"), path, prefix}))
        return false;
    // pdftoppm appends the page number to the prefix, so the file is found by pattern rather than
    // by exact name.
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
    if (files.isEmpty())
        return false;
    const QImage image(dir.filePath(files.first()));
    // Any pixel with a gray value under 200 counts as ink, so an all-white page returns false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                return true;
    return false;
}

void OutputTest::SetUp()
{
    StoreTest::SetUp();
    // A fixed locale keeps the formatted dates and numbers the same on every machine.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    openNew(QStringLiteral("Contacts.cardexo"));
    nameId = addField(QStringLiteral("Name"), FieldType::Main);
    notesId = addField(QStringLiteral("Notes"), FieldType::LargeText, QVariantList{qint64(60)});
    birthdayId = addField(QStringLiteral("Birthday"), FieldType::Date, QVariantList{false});
    photoId = addField(QStringLiteral("Photo"), FieldType::Image, QVariantList{false});
    photo2Id = addField(QStringLiteral("Second photo"), FieldType::Image, QVariantList{false});
    groupId = addField(QStringLiteral("Group"), FieldType::Choose,
                       QVariantList{QStringLiteral("Family"), QStringLiteral("Work")});
    separatorId = addField(QStringLiteral("More"), FieldType::Separator);
    memberId = addField(QStringLiteral("Member"), FieldType::Checkbox,
                        QVariantMap{{QStringLiteral("Caption"), QStringLiteral("Active")}});
    priceId = addField(QStringLiteral("Price"), FieldType::Number);
    // The first record fills every kind of field, including a quoted name, backslashes in the
    // notes and two pictures; the other two leave most fields empty.
    const QList<QHash<qint64, QVariant>> records{
        {{nameId, QStringLiteral("Ada \"Countess\" Lovelace")},
         {notesId, QStringLiteral("Wrote C:\\notes\\first")},
         {birthdayId, QStringLiteral("0")},
         {photoId, FieldValue::pictureValue(storetest::testPicture(64, 48, Qt::blue),
                                            storetest::testPicture(900, 1000, Qt::blue))},
         {photo2Id, FieldValue::pictureValue(storetest::testPicture(40, 40, Qt::green))},
         {groupId, qint64(1)},
         {memberId, QStringLiteral("1")},
         {priceId, QStringLiteral("2.5")}},
        {{nameId, QStringLiteral("Charles Babbage")}, {groupId, qint64(7)}},
        {{nameId, QStringLiteral("Grace Hopper")}, {memberId, QStringLiteral("0")}}};
    for (const auto& values : records) {
        const qint64 id = db.records().addRecordToDb(storetest::recordFor(db, values));
        ASSERT_GT(id, 0);
        // Record ids are kept in insertion order so that the tests can address each record.
        recordIds.append(id);
    }
}

void OutputTest::openSection()
{
    // Loads the bundle into a test section, for tests that need one after the store is filled.
    section = std::make_unique<usetest::TestUseSection>(bundle);
    ASSERT_TRUE(section->load());
}

FakeMail::FakeMail(const QString& root)
    : bin_(QDir(root).filePath(QStringLiteral("bin"))),
      inbox_(QDir(root).filePath(QStringLiteral("inbox"))),
      tmp_(QDir(root).filePath(QStringLiteral("tmp")))
{
    for (const QString& folder : {bin_, inbox_, tmp_})
        QDir().mkpath(folder);
    const QString script = QDir(bin_).filePath(QStringLiteral("xdg-email"));
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    // The script writes each argument NUL-terminated to args in the inbox, so arguments with
    // spaces or newlines survive, and copies the file after each --attach into the inbox.
    file.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1/args'\n"
                       "while [ $# -gt 0 ]; do\n"
                       "  if [ \"$1\" = --attach ]; then cp \"$2\" '%1/'; fi\n"
                       "  shift\ndone\n")
            .arg(inbox_)
            .toUtf8());
    file.close();
    // Execute rights for the owner let the shell run the script.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    oldPath_ = qgetenv("PATH");
    // Putting bin first makes this script the first xdg-email found; the old PATH is kept for the
    // destructor.
    qputenv("PATH", QFile::encodeName(bin_) + ":" + oldPath_);
    // Temporary attachment files land in tmp_, which arguments() waits to see emptied.
    qputenv("TMPDIR", QFile::encodeName(tmp_));
    // Gone as soon as they are handed off, so that the tests see the folders go.
    MailHelper::setAttachmentLifetime(std::chrono::milliseconds(0));
}

FakeMail::~FakeMail()
{
    // Sets the lifetime back to five minutes and restores the saved PATH; TMPDIR is unset, not
    // restored.
    MailHelper::setAttachmentLifetime(std::chrono::minutes(5));
    qputenv("PATH", oldPath_);
    qunsetenv("TMPDIR");
}

bool FakeMail::ran() const
{
    // Checks only whether the script has run, without waiting.
    return QFileInfo::exists(QDir(inbox_).filePath(QStringLiteral("args")));
}

QStringList FakeMail::arguments() const
{
    const QString args = QDir(inbox_).filePath(QStringLiteral("args"));
    // Waits until the script has written args and the handed-off attachments have left tmp_; a
    // timeout fails the expectation, but the file is still read.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return QFileInfo::exists(args) &&
               QDir(tmp_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
    }));
    QFile file(args);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& part : file.readAll().split('\0'))
        out.append(QString::fromUtf8(part));
    // The last terminator leaves an empty part, so "a\0b\0" splits into a, b and an empty string,
    // and the empty one is dropped.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

QStringList FakeMail::attachmentNames() const
{
    const QStringList args = arguments();
    QStringList names;
    // Pairs each --attach with the argument after it and keeps only the file name.
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--attach"))
            names.append(QFileInfo(args.at(i + 1)).fileName());
    return names;
}

QString FakeMail::body() const
{
    const QStringList args = arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--body"));
    // Empty when --body is missing or is the last argument.
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

} // namespace outputtest
