/*
 * Tests the access code feature. accessCodeDigest hashes a code, AccessCodeLock runs
 * AccessCodeWindow as a modal prompt to set a code, ask for it or toggle the lock button, and
 * results go to the Protect and ProtectPasswd settings. setPassword and askPassword block in the
 * window's modal run, so each test first queues its keystrokes and clicks with whenShown and only
 * then calls the lock. Alerts go through Alert::TestHook so tests can read what was shown.
 */
#include "AccessCodeDigest.h"
#include "AccessCodeLock.h"
#include "AccessCodeWindow.h"

#include "Alert.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Lower-case hexadecimal text of the bytes, used to compare digests with written values.
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The real window with a lock, driven by a script that runs once the modal run has started.
struct LockFixture : ::testing::Test {
    // The lock is built on this window, and SetUp also hands the window the lock, so each refers
    // to the other.
    AccessCodeWindow window;
    AccessCodeLock lock{&window};

    void SetUp() override
    {
        forgetCode();
        window.setLock(&lock);
        Alert::TestHook::reset();
        // Reset and enabled so that shown() lists only the alerts of the current test.
        Alert::TestHook::enable();
    }
    // The tests of one run share the settings: each starts and ends unprotected.
    void TearDown() override { forgetCode(); }
    static void forgetCode()
    {
        Settings::instance().remove(SettingsKey::Protect);
        Settings::instance().remove(SettingsKey::ProtectPasswd);
    }

    // Runs `steps` inside the next modal run of the window.
    void whenShown(std::function<void()> steps)
    {
        // A zero-delay timer fires on the first event loop turn, which is the modal run started by
        // the lock call that follows. A failed ASSERT here ends only this lambda.
        QTimer::singleShot(0, &window, [this, steps] {
            ASSERT_TRUE(window.isVisible());
            steps();
        });
    }

    void type(const QString& text)
    {
        window.field()->clear();
        // Typed one character at a time, accented letters included.
        for (const QChar ch : text) {
            // Key_unknown carrying a text makes the line edit insert that text, so characters like
            // é that have no key code still arrive.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(window.field(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(window.field(), &release);
        }
    }
    void clickOk() { QTest::mouseClick(window.okButton(), Qt::LeftButton); }
    void clickCancel() { QTest::mouseClick(window.cancelButton(), Qt::LeftButton); }

    void setCode(const QString& code)
    {
        Settings::instance().setValue(QStringLiteral("Protect"), true);
        // Writes protection on and the digest directly, as a stored code would be, without going
        // through the prompt.
        Settings::instance().setValue(QStringLiteral("ProtectPasswd"), accessCodeDigest(code));
    }
};

} // namespace

TEST(AccessCodeDigest, isSha1OfTheWholeUtf8Form)
{
    // ASCII codes keep their old digests.
    EXPECT_EQ(hex(accessCodeDigest(QStringLiteral("abc"))),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(accessCodeDigest(QStringLiteral("1234")).size(), 20);
    EXPECT_TRUE(accessCodeDigest(QString()).isEmpty());
    // "é1" and "é2" share their first two UTF-8 bytes; the whole form tells them apart.
    EXPECT_NE(accessCodeDigest(QStringLiteral("é1")), accessCodeDigest(QStringLiteral("é2")));
    // Compares against the SHA-1 of all the UTF-8 bytes of "é1", computed here with
    // QCryptographicHash.
    EXPECT_EQ(hex(accessCodeDigest(QStringLiteral("é1"))),
              QStringLiteral("%1").arg(hex(QCryptographicHash::hash(QStringLiteral("é1").toUtf8(),
                                                                    QCryptographicHash::Sha1))));
}

TEST_F(LockFixture, settingACodeTakesTwoMatchingEntries)
{
    whenShown([this] {
        // On the first prompt, OK stays disabled until text is typed, and the biometrics checkbox
        // is hidden.
        EXPECT_EQ(window.titleLabel()->text(),
                  QStringLiteral("To protect the application\nenter a personal access code:"));
        EXPECT_FALSE(window.okButton()->isEnabled());
        EXPECT_FALSE(window.biometricsCheckbox()->isVisible());
        type(QStringLiteral("é1"));
        EXPECT_TRUE(window.okButton()->isEnabled());
        clickOk();
        EXPECT_EQ(window.titleLabel()->text(), QStringLiteral("Confirm the new access code:"));
        // After the first OK the window switches to confirmation: a new title, tag TagConfirm and
        // an emptied field.
        EXPECT_EQ(window.okTag(), AccessCodeLock::TagConfirm);
        EXPECT_TRUE(window.field()->text().isEmpty());
        type(QStringLiteral("é1"));
        clickOk();
    });
    QString out;
    // setPassword returns after the second matching entry and gives back the code. It stores
    // Protect as true with the code's digest, and raises no alert.
    EXPECT_TRUE(lock.setPassword(out));
    EXPECT_EQ(out, QStringLiteral("é1"));
    EXPECT_TRUE(Settings::instance().boolValue(QStringLiteral("Protect")));
    EXPECT_EQ(Settings::instance().dataValue(QStringLiteral("ProtectPasswd")),
              accessCodeDigest(QStringLiteral("é1")));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
}

TEST_F(LockFixture, aMismatchedConfirmationStartsAgainAtTheFirstEntry)
{
    whenShown([this] {
        type(QStringLiteral("1111"));
        clickOk();
        type(QStringLiteral("2222"));
        clickOk();
        // A mismatch shows one alert and returns to the first-entry tag with an emptied field, so
        // OK is disabled again until the code is retyped.
        ASSERT_EQ(Alert::TestHook::shown().size(), 1);
        EXPECT_EQ(Alert::TestHook::shown().at(0).messageText,
                  QStringLiteral("The access code you entered does not match"));
        EXPECT_EQ(Alert::TestHook::shown().at(0).informativeText,
                  QStringLiteral("Please try again."));
        EXPECT_EQ(window.titleLabel()->text(),
                  QStringLiteral("To protect the application,\nenter a new access code:"));
        EXPECT_EQ(window.okTag(), AccessCodeLock::TagFirstEntry);
        EXPECT_FALSE(window.okButton()->isEnabled());
        type(QStringLiteral("3333"));
        clickOk();
        type(QStringLiteral("3333"));
        clickOk();
    });
    QString out;
    EXPECT_TRUE(lock.setPassword(out));
    EXPECT_EQ(Settings::instance().dataValue(QStringLiteral("ProtectPasswd")),
              accessCodeDigest(QStringLiteral("3333")));
}

TEST_F(LockFixture, aWrongCodeIsEmptiedForAnotherTryUntilTheRightOne)
{
    setCode(QStringLiteral("é1"));
    whenShown([this] {
        EXPECT_EQ(window.titleLabel()->text(),
                  QStringLiteral("To access this application,\nplease enter the access code:"));
        type(QStringLiteral("é2")); // same first two UTF-8 bytes
        clickOk();
        ASSERT_EQ(Alert::TestHook::shown().size(), 1);
        EXPECT_EQ(Alert::TestHook::shown().at(0).messageText, QStringLiteral("Error"));
        EXPECT_EQ(Alert::TestHook::shown().at(0).informativeText,
                  QStringLiteral("Wrong access code"));
        EXPECT_TRUE(window.isVisible());
        // A wrong code keeps the window open and empties the field for another try.
        EXPECT_EQ(window.field()->text(), QString()); // emptied for the next try
        EXPECT_FALSE(window.okButton()->isEnabled());
        type(QStringLiteral("é1"));
        clickOk();
    });
    bool answer = false;
    QString out;
    // The callback receives the answer, and once askPassword returns the modal run has ended and
    // the window is hidden.
    lock.askPassword(out, AccessCodeAccessApplication, [&answer](bool ok) { answer = ok; });
    EXPECT_TRUE(answer);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(LockFixture, cancelAnswersNo)
{
    setCode(QStringLiteral("1234"));
    whenShown([this] {
        type(QStringLiteral("12"));
        clickCancel();
    });
    QString out;
    EXPECT_FALSE(lock.askPassword(out, AccessCodeAccessFeature));
    // Cancel answers false, but out still holds what was typed before cancelling.
    EXPECT_EQ(out, QStringLiteral("12"));
}

TEST_F(LockFixture, typingAndDeletingDisablesOkAgain)
{
    whenShown([this] {
        QTest::keyClicks(window.field(), QStringLiteral("7"));
        EXPECT_TRUE(window.okButton()->isEnabled());
        QTest::keyClick(window.field(), Qt::Key_Backspace);
        EXPECT_FALSE(window.okButton()->isEnabled());
        clickCancel();
    });
    QString out;
    EXPECT_FALSE(lock.setPassword(out));
    // Cancelling a new code writes no Protect setting at all.
    EXPECT_FALSE(Settings::instance().contains(QStringLiteral("Protect")));
}

TEST_F(LockFixture, turnOffPromptShowsItsTitleEvenWhenProtectionIsOff)
{
    whenShown([this] {
        EXPECT_EQ(window.titleLabel()->text(),
                  QStringLiteral("To turn off protection,\nplease enter the access code:"));
        // The two-line title gets a label height of 34.
        EXPECT_EQ(window.titleLabel()->height(), 34);
        clickCancel();
    });
    QString out;
    EXPECT_FALSE(lock.askPassword(out, AccessCodeTurnOffProtection));
}

TEST_F(LockFixture, useSectionPromptAnswersAtOnceWithoutProtection)
{
    // Without protection, the use-section prompt answers true without showing the window.
    EXPECT_TRUE(lock.askPasswordFromUseSectionWithInfoText(QStringLiteral("Export passwords?")));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(LockFixture, useSectionPromptTitleHeightFollowsTheTextLength)
{
    setCode(QStringLiteral("42"));
    struct Case {
        int length;
        int height;
    };
    // Title height follows length: 34 characters give 22 and 35 give 34. Each pass queues its own
    // steps before its blocking call.
    for (const Case c : {Case{34, 22}, Case{35, 34}}) {
        const QString text(c.length, QLatin1Char('x'));
        whenShown([this, text, c] {
            EXPECT_EQ(window.titleLabel()->text(), text);
            EXPECT_EQ(window.titleLabel()->height(), c.height);
            type(QStringLiteral("42"));
            clickOk();
        });
        EXPECT_TRUE(lock.askPasswordFromUseSectionWithInfoText(text));
    }
}

TEST_F(LockFixture, lockButtonTurnsProtectionOffWithTheCodeAndBackOnWithANewOne)
{
    setCode(QStringLiteral("old"));
    lock.setLockButtonOn(true);
    // A wrong attempt that is cancelled keeps the protection and the button on.
    whenShown([this] { clickCancel(); });
    // The cancelled prompt leaves the button on and Protect true.
    lock.lockButton(false);
    EXPECT_TRUE(lock.lockButtonOn());
    EXPECT_TRUE(Settings::instance().boolValue(QStringLiteral("Protect")));

    whenShown([this] {
        type(QStringLiteral("old"));
        clickOk();
    });
    // The right old code turns the button off with tag 0 and sets Protect to false.
    lock.lockButton(false);
    EXPECT_FALSE(lock.lockButtonOn());
    EXPECT_EQ(lock.lockButtonTag(), 0);
    EXPECT_FALSE(Settings::instance().boolValue(QStringLiteral("Protect")));
    // The digest stays while protection is off.
    EXPECT_EQ(Settings::instance().dataValue(QStringLiteral("ProtectPasswd")),
              accessCodeDigest(QStringLiteral("old")));

    whenShown([this] {
        type(QStringLiteral("new"));
        clickOk();
        type(QStringLiteral("new"));
        clickOk();
    });
    // Clicking while the button is off asks for a new code twice, then turns on with tag 1 and
    // stores the new digest.
    lock.performLockButtonClick();
    EXPECT_TRUE(lock.lockButtonOn());
    EXPECT_EQ(lock.lockButtonTag(), 1);
    EXPECT_EQ(Settings::instance().dataValue(QStringLiteral("ProtectPasswd")),
              accessCodeDigest(QStringLiteral("new")));

    // Setting a code and cancelling leaves the button off.
    Settings::instance().setValue(QStringLiteral("Protect"), false);
    lock.setLockButtonOn(false);
    whenShown([this] { clickCancel(); });
    // Asking to turn on and then cancelling keeps the button off.
    lock.lockButton(true);
    EXPECT_FALSE(lock.lockButtonOn());
}

TEST_F(LockFixture, missingDigestLetsNoCodeIn)
{
    Settings::instance().setValue(QStringLiteral("Protect"), true);
    whenShown([this] {
        type(QStringLiteral("anything"));
        clickOk();
        // With Protect on but no digest stored, every code draws an alert, so only Cancel ends the
        // prompt, which answers false.
        EXPECT_EQ(Alert::TestHook::shown().size(), 1);
        clickCancel();
    });
    QString out;
    EXPECT_FALSE(lock.askPassword(out, AccessCodeAccessApplication));
}
