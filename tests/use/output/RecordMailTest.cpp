/*
 * Drives record mailing and CSV export end to end through RecordOutputCommands on a Use section
 * over the fixture's bundle. FakeMail stands in for xdg-email, so the tests read the body, the
 * arguments and copies of the attachments from its inbox and check that the temporary folders are
 * gone afterwards. Alert::TestHook records every alert and can hand answers to questions, and
 * SaveFilePanel::setPanel replaces the file panel with a callback. The section's accessCodeAnswer
 * and accessCodeTexts let the access-code prompt be answered and counted. Settings are shared, so
 * SetUp writes the keys it needs and TearDown removes them.
 */
#include "OutputFixture.h"

#include "Alert.h"
#include "LibraryJob.h"
#include "MailOptionsWindowController.h"
#include "MenuCommandTag.h"
#include "RecordOutputCommands.h"
#include "SaveFilePanel.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace outputtest;

// Adds the fake mail program, alert recording and protection on top of the bundle fixture.
class RecordMailTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        // Clears alerts and queued answers left by earlier tests.
        Alert::TestHook::reset();
        // A finish pause of 0 keeps library jobs from waiting before they finish.
        LibraryJob::setFinishPause(0);
        // Protection on: the section's prompt then decides.
        Settings::instance().setValue(SettingsKey::Protect, true);
        // The fake mail's folder sits inside the test's own directory.
        mail = std::make_unique<FakeMail>(dir->filePath(QStringLiteral("mail")));
    }
    void TearDown() override
    {
        // The fake mail goes first, while the base fixture's directory it lives in still exists.
        mail.reset();
        Settings::instance().remove(SettingsKey::Protect);
        // An empty panel puts the real file panel back.
        SaveFilePanel::setPanel({});
        OutputTest::TearDown();
    }
    void addPasswordField()
    {
        // Gives the first record a password with text "1234", which the tests then look for in
        // what leaves.
        pinId = addField(QStringLiteral("PIN"), FieldType::Password);
        ASSERT_TRUE(db.records().modifyRecordFields(
            {pinId},
            storetest::changeFor(db,
                                 {{pinId, QVariantMap{{QStringLiteral("t"), QStringLiteral("1234")},
                                                      {QStringLiteral("s"), false}}}}),
            recordIds.first()));
    }
    // The open options sheet of a CSV mail.
    MailOptionsWindowController* mailSheet() const
    {
        // The sheet is a child of the host window, found by type.
        return section->hostWindow()->findChild<MailOptionsWindowController*>();
    }
    bool anyTemporaryFolderLeft() const
    {
        // Anything left in the mails' temporary root counts, files or folders.
        return !QDir(mail->temporaryRoot()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<FakeMail> mail;
};

TEST_F(RecordMailTest, threeRecordsMailedAsPdfsGiveOneFileEachAndTheFilesAreGoneAfterwards)
{
    openSection();
    section->selectRows({0, 1, 2});
    RecordOutputCommands commands(*section);
    // Three selected rows with the form view give one PDF per record, numbered in selection order.
    commands.perform(MenuMailRecordsAsPDF);
    EXPECT_EQ(mail->attachmentNames(),
              QStringList({"record 1.pdf", "record 2.pdf", "record 3.pdf"}));
    // attachmentNames waits until every temporary folder is gone, so this holds once mailing
    // ended.
    EXPECT_FALSE(anyTemporaryFolderLeft());
    // What the mail program took are real PDFs of one record each, without footers.
    const QString second = QDir(mail->inbox()).filePath(QStringLiteral("record 2.pdf"));
    // pdfPages gives -1 for a file pdfinfo cannot read, so at least 1 means a real PDF.
    EXPECT_GE(pdfPages(second), 1);
    EXPECT_TRUE(pdfText(second).contains(QStringLiteral("Charles Babbage")));
    EXPECT_FALSE(pdfText(second).contains(QStringLiteral("Grace Hopper")));
    // A footer would say "Record 1 of …", so its absence shows mailed PDFs print without one.
    EXPECT_FALSE(pdfText(second).contains(QStringLiteral("Record 1 of")));
    // The selection stays as it was.
    EXPECT_EQ(section->selectedRows(), QList<int>({0, 1, 2}));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
}

TEST_F(RecordMailTest, thePdfMailWhileTheTableShowsIsOneRecordList)
{
    openSection();
    section->selectRows({0, 2});
    // With the table shown, one list PDF holds the selected rows, so row 1's record is absent.
    section->setTableViewShown(true);
    RecordOutputCommands commands(*section);
    commands.perform(MenuMailRecordsAsPDF);
    EXPECT_EQ(mail->attachmentNames(), QStringList({"record list.pdf"}));
    const QString text = pdfText(QDir(mail->inbox()).filePath(QStringLiteral("record list.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Grace Hopper")));
    EXPECT_FALSE(text.contains(QStringLiteral("Charles Babbage")));
}

TEST_F(RecordMailTest, aGroupsPdfMailTakesTheRecordsHandedIn)
{
    openSection();
    section->selectRows({0});
    RecordOutputCommands commands(*section);
    const RecordList listed = section->listedRecords();
    // The records are passed in directly, so the selection is ignored and numbering starts at 1
    // for the first passed.
    commands.emailRecords({listed.at(1), listed.at(2)}, MailAsPdfPerRecord);
    EXPECT_EQ(mail->attachmentNames(), QStringList({"record 1.pdf", "record 2.pdf"}));
    EXPECT_TRUE(pdfText(QDir(mail->inbox()).filePath(QStringLiteral("record 1.pdf")))
                    .contains(QStringLiteral("Charles Babbage")));
}

TEST_F(RecordMailTest, aTextMailCarriesTheValuesAsTheyAreAndAttachesThePictures)
{
    openSection();
    section->selectRows({0});
    RecordOutputCommands commands(*section);
    commands.perform(MenuMailRecordsAsText);
    const QString body = mail->body();
    // Quotes and backslashes come through unescaped.
    EXPECT_TRUE(body.contains(QStringLiteral("Name: Ada \"Countess\" Lovelace\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Notes: Wrote C:\\notes\\first\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Member: Active\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Group: Work\n")));
    // The first record has two pictures, both attached as .jpeg because full size is off in the
    // mail options.
    EXPECT_EQ(mail->attachmentNames().size(), 2);
    for (const QString& name : mail->attachmentNames())
        EXPECT_TRUE(name.endsWith(QStringLiteral(".jpeg"))) << name.toStdString();
    EXPECT_FALSE(anyTemporaryFolderLeft());
}

TEST_F(RecordMailTest, theCsvMailOffersPasswordsOffAndMailsTheChosenFile)
{
    addPasswordField();
    openSection();
    section->selectRows({0, 1});
    RecordOutputCommands commands(*section);
    // CSV first opens the options sheet; nothing is mailed until it is accepted.
    commands.perform(MenuMailRecordsAsCSV);
    MailOptionsWindowController* sheet = mailSheet();
    ASSERT_NE(sheet, nullptr);
    // The password box shows because the bundle now has a password field, and it starts unticked.
    EXPECT_TRUE(sheet->passwd()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->passwd()->isChecked());
    // The CSV sheet hides the pictures box but shows the encoding choice.
    EXPECT_FALSE(sheet->images()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->encoding()->isVisibleTo(sheet));
    // Accepting with passwords off mails the file, so the PIN must not appear.
    sheet->ok();
    EXPECT_EQ(mail->attachmentNames(), QStringList({"csvmail.csv"}));
    QFile csv(QDir(mail->inbox()).filePath(QStringLiteral("csvmail.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Name,")));
    EXPECT_TRUE(text.contains(QStringLiteral("Charles Babbage")));
    EXPECT_FALSE(text.contains(QStringLiteral("1234")));
    // With passwords off, the access code is never asked.
    EXPECT_TRUE(section->accessCodeTexts.isEmpty());
}

// One access-code case: whether a password field exists, the CSV sheet's box, the answer given and
// what should follow.
struct GateCase {
    const char* what;
    int type;
    bool passwordField;
    bool passwordsAsked; // the CSV sheet's box
    bool answer;
    bool asked;
    bool mailed;
};

class AccessCodeGateTest : public RecordMailTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(AccessCodeGateTest, passwordsLeaveOnlyWithTheAccessCode)
{
    const GateCase& c = GetParam();
    if (c.passwordField)
        addPasswordField();
    openSection();
    section->selectRows({0});
    // The answer the section gives when the access code is asked.
    section->accessCodeAnswer = c.answer;
    RecordOutputCommands commands(*section);
    // Only CSV goes through the sheet, where the password box is set before accepting.
    if (c.type == MailAsCsv) {
        commands.emailRecords(section->selectedRecords(), MailAsCsv);
        MailOptionsWindowController* sheet = mailSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->passwd()->setChecked(c.passwordsAsked);
        sheet->ok();
    } else {
        commands.emailRecords(section->selectedRecords(), c.type);
    }
    // The code is asked only when passwords would leave with the mail.
    EXPECT_EQ(!section->accessCodeTexts.isEmpty(), c.asked) << c.what;
    if (c.asked && !section->accessCodeTexts.isEmpty()) {
        EXPECT_EQ(section->accessCodeTexts.first(),
                  QStringLiteral("Enter access code to export record passwords data:"));
    }
    if (c.mailed) {
        // Text mails carry a body and file mails carry attachments, so either one shows the mail
        // ran.
        EXPECT_FALSE(mail->attachmentNames().isEmpty() && mail->body().isEmpty()) << c.what;
    } else {
        // Lets any queued launch of the mail program run before checking that none happened.
        QCoreApplication::processEvents();
        EXPECT_FALSE(mail->ran()) << c.what;
        EXPECT_TRUE(Alert::TestHook::shown().isEmpty()) << c.what;
        EXPECT_FALSE(anyTemporaryFolderLeft()) << c.what;
    }
}

// Text and PDF mails ask whenever a password field exists; CSV asks only with its password box
// ticked. A refusal stops the mail, and a mail with nothing asked or the code given goes out.
INSTANTIATE_TEST_SUITE_P(
    Gates, AccessCodeGateTest,
    ::testing::Values(
        GateCase{"text, no password field", MailAsText, false, false, false, false, true},
        GateCase{"text, refused", MailAsText, true, false, false, true, false},
        GateCase{"text, given", MailAsText, true, false, true, true, true},
        GateCase{"pdf, refused", MailAsPdfPerRecord, true, false, false, true, false},
        GateCase{"csv without passwords", MailAsCsv, true, false, false, false, true},
        GateCase{"csv with passwords, refused", MailAsCsv, true, true, false, true, false},
        GateCase{"csv with passwords, given", MailAsCsv, true, true, true, true, true}));

TEST_F(RecordMailTest, aMailWhoseAttachmentCannotBeMadeShowsTheErrorAndMailsNothing)
{
    openSection();
    section->selectRows({0});
    // No private folder can be made for the files: the temporary folder is a plain file.
    const QString notAFolder = dir->filePath(QStringLiteral("not a folder"));
    // A plain file where the temporary folder should be makes creating the private folder fail.
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The attachments' private folder is made under TMPDIR, which now names the plain file.
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    RecordOutputCommands commands(*section);
    // generateMail reports failure at once.
    EXPECT_FALSE(commands.generateMail(section->selectedRecords(), MailAsPdfPerRecord, {}));
    // TMPDIR goes back to the fake mail's temporary root, where the fixture pointed it.
    qputenv("TMPDIR", QFile::encodeName(mail->temporaryRoot()));
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().first().messageText,
              QStringLiteral("An error occurred creating attachment"));
    EXPECT_EQ(Alert::TestHook::shown().first().informativeText,
              QStringLiteral("Error: unexpected error."));
    QCoreApplication::processEvents();
    EXPECT_FALSE(mail->ran());
}

TEST_F(RecordMailTest, aCsvMailThatCannotBeEncodedSaysSoAndMailsNothing)
{
    openSection();
    section->selectRows({0});
    MailOptions options;
    // Encoding tag 4 is ASCII, which cannot hold the "ö" written into the second record below.
    options.encodingTag = 4; // ASCII: the quoted name fits, the next record does not
    options.passwords = false;
    ASSERT_TRUE(db.records().modifyRecordFields(
        {nameId}, storetest::changeFor(db, {{nameId, QStringLiteral("Björn")}}), recordIds.at(1)));
    // The section is reopened so that it lists the changed record.
    section = nullptr;
    openSection();
    // The writer asks about the encoding failure first; answer 0 cancels it.
    Alert::TestHook::pushAnswer(0); // the encoding question: Cancel
    RecordOutputCommands commands(*section);
    // All listed records are mailed, so the record that does not fit in ASCII is included.
    EXPECT_FALSE(commands.generateMail(section->listedRecords(), MailAsCsv, options));
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().informativeText,
              QStringLiteral("Error: records content doesn't conform with the chosen encoding."));
    QCoreApplication::processEvents();
    EXPECT_FALSE(mail->ran());
    // The cancelled mail removes its temporary folder too.
    EXPECT_FALSE(anyTemporaryFolderLeft());
}

// --- CSV export of records ---------------------------------------------------------------------

class RecordExportTest : public RecordMailTest {
protected:
    // Export needs a save panel; here it always answers with a fixed file.
    void SetUp() override
    {
        RecordMailTest::SetUp();
        // The options sheet is skipped: its saved options are taken.
        Settings::instance().setValue(SettingsKey::ExportCSV, false);
        target = dir->filePath(QStringLiteral("out.csv"));
        // Keeps the name the panel was offered, so tests can check it.
        SaveFilePanel::setPanel([this](const QString& proposed) -> std::optional<QString> {
            proposedName = proposed;
            return target;
        });
    }
    void TearDown() override
    {
        Settings::instance().remove(SettingsKey::ExportCSV);
        RecordMailTest::TearDown();
    }
    QString target;
    QString proposedName;
};

TEST_F(RecordExportTest, oneSelectedRecordIsExportedWithTheSingularTexts)
{
    openSection();
    section->selectRows({2});
    RecordOutputCommands commands(*section);
    commands.perform(MenuExportRecord);
    // The export runs in a library job, so the test waits for its closing alert.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !Alert::TestHook::shown().isEmpty(); }));
    // The panel proposes the bundle's name.
    EXPECT_EQ(proposedName, QStringLiteral("Contacts"));
    const AlertRequest result = Alert::TestHook::shown().last();
    EXPECT_EQ(result.messageText, QStringLiteral("Success"));
    EXPECT_EQ(result.informativeText, QStringLiteral("Record exported successfully"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Grace Hopper")));
    EXPECT_FALSE(text.contains(QStringLiteral("Babbage")));
    // The export commits pending edits once before writing.
    EXPECT_EQ(section->pendingEditCommits, 1);
}

TEST_F(RecordExportTest, aGroupsRecordsAreExportedWithThePluralTexts)
{
    openSection();
    RecordOutputCommands commands(*section);
    commands.exportRecords(section->listedRecords());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !Alert::TestHook::shown().isEmpty(); }));
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              QStringLiteral("Records exported successfully"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Four lines: a header and the three records.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(QLatin1Char('\n')), 4);
}

// The database window, and the commands with it, close (a restore or a sync closing every
// window) while the file panel is up: the real panel goes with the window, and a panel that
// answers afterwards finds no one to export. Nothing is written or said.
class RecordExportWindowClosedTest : public RecordExportTest,
                                     public ::testing::WithParamInterface<bool> {};

TEST_P(RecordExportWindowClosedTest, whileTheFilePanelIsUpExportsNothing)
{
    openSection();
    // Parented to the host window, so the commands are deleted when the window closes.
    auto* commands = new RecordOutputCommands(*section, section->hostWindow());
    // Becomes null when the commands are deleted.
    const QPointer<RecordOutputCommands> watched(commands);
    std::unique_ptr<QTimer> close;
    if (GetParam()) {
        // The real QFileDialog appears, and the timer closes the section once it shows as a modal.
        SaveFilePanel::setPanel({});
        close = testsupport::onceModal("QFileDialog", [this](QWidget*) { section.reset(); });
    } else {
        // The replacement panel closes the section before answering with a file.
        SaveFilePanel::setPanel([this](const QString&) -> std::optional<QString> {
            section.reset();
            return target;
        });
    }
    commands->exportRecords(section->listedRecords());
    // Delivers deletions and other queued events before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(section, nullptr);
    EXPECT_TRUE(watched.isNull());
    // The commands were gone by the time the file would be written, so nothing is.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(RecordExportTest, RecordExportWindowClosedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "realPanel" : "answeredPanel");
                         });

// The window closes while the file is written (here while the writer asks about the
// encoding): the outcome is still said, on no window.
TEST_F(RecordExportTest, aWindowClosedWhileTheFileIsWrittenStillHearsTheOutcome)
{
    ASSERT_TRUE(db.records().modifyRecordFields(
        {nameId}, storetest::changeFor(db, {{nameId, QStringLiteral("Björn")}}), recordIds.at(1)));
    // ASCII again, so the "ö" written above fails and the encoding question comes up.
    Settings::instance().setValue(SettingsKey::CsvExport,
                                  QVariantMap{{QStringLiteral("encoding"), 4}}); // ASCII
    openSection();
    auto* commands = new RecordOutputCommands(*section, section->hostWindow());
    const QPointer<RecordOutputCommands> watched(commands);
    // The reset is queued on qApp, which outlives the section and the commands, so it runs even
    // after the window is gone.
    SaveFilePanel::setPanel([this](const QString&) -> std::optional<QString> {
        // From the job's loop, or at the latest from the encoding question's.
        QTimer::singleShot(0, qApp, [this] { section.reset(); });
        return target;
    });
    Alert::TestHook::pushAnswer(0); // the encoding question: Cancel
    commands->exportRecords(section->listedRecords());
    // Two alerts: the encoding question, then the error.
    ASSERT_TRUE(testsupport::waitUntil([] { return Alert::TestHook::shown().size() >= 2; }));
    EXPECT_EQ(section, nullptr);
    EXPECT_TRUE(watched.isNull());
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 2);
    // The error is still shown after the window closed.
    EXPECT_EQ(shown.last().messageText, QStringLiteral("An error occurred exporting records"));
    EXPECT_EQ(shown.last().informativeText,
              QStringLiteral("Error: records content doesn't conform with the chosen encoding."));
    // The CSV export options are shared, so they are removed after the test.
    Settings::instance().remove(SettingsKey::CsvExport);
}

TEST_F(RecordExportTest, aRefusedAccessCodeLeavesNoFileNoSheetAndNoAlert)
{
    addPasswordField();
    openSection();
    section->accessCodeAnswer = false;
    RecordOutputCommands commands(*section);
    std::optional<bool> written;
    const auto done = [&written](bool ok) { written = ok; };
    // The fourth argument asks for passwords, so the access code is asked and refused.
    commands.exportCSVFile(target, CsvEncoding::Utf8, true, true, {}, done);
    // A refusal calls done with false before exportCSVFile returns.
    EXPECT_EQ(written, std::optional<bool>(false)) << "refused at once";
    EXPECT_EQ(section->accessCodeTexts.size(), 1);
    // No file is written and no alert is shown after a refusal.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
    // Without passwords nothing is asked.
    written.reset();
    // Passwords off: the access code is not asked again, so the count stays at 1.
    commands.exportCSVFile(target, CsvEncoding::Utf8, true, false, {}, done);
    EXPECT_EQ(section->accessCodeTexts.size(), 1);
    // Without the gate the export runs as a job, so done comes later and must be waited for.
    EXPECT_TRUE(testsupport::waitUntil([&written] { return written.has_value(); }));
    EXPECT_EQ(written, std::optional<bool>(true));
    EXPECT_FALSE(Alert::TestHook::shown().isEmpty());
}

} // namespace
