/*
 * Tests Alert, which builds and runs message boxes from an AlertRequest. Alert::TestHook takes the
 * place of a person: reset clears its state, pushAnswer queues a button index and an optional text
 * that run uses in order, shown keeps each request shown, and unscriptedCount counts alerts
 * answered with no queued answer, which take the default button. Alert::build returns a
 * QMessageBox that each test owns and inspects directly for buttons, keys, size, icon and text
 * format. openSheet hands its result to a callback later, and an alert whose owner is deleted
 * while it waits ends with button -1.
 */
#include "Alert.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

TEST(Alert, hookAnswersInOrderAndRecordsWhatWasShown)
{
    // The hook's queue and records outlive a single test, so each test resets them first.
    Alert::TestHook::reset();
    // Answers are used in the order queued: the first alert gets button 1, the second gets 0 with
    // the text "New name".
    Alert::TestHook::pushAnswer(1);
    Alert::TestHook::pushAnswer(0, "New name");

    AlertRequest confirm{"Delete database?", "This cannot be undone.", {"Delete", "Cancel"}};
    EXPECT_EQ(Alert::run(confirm).button, 1);

    AlertRequest ask{"Rename", "", {"OK", "Cancel"}};
    ask.hasTextField = true;
    ask.textFieldValue = "Old";
    const AlertResult named = Alert::run(ask);
    EXPECT_EQ(named.button, 0);
    // The queued text replaces the field's starting value "Old".
    EXPECT_EQ(named.text, "New name");

    const auto shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].messageText, "Delete database?");
    EXPECT_EQ(shown[0].buttons, (QStringList{"Delete", "Cancel"}));
    EXPECT_TRUE(shown[1].hasTextField);
    // Both alerts had a queued answer, so none is counted as unscripted.
    EXPECT_EQ(Alert::TestHook::unscriptedCount(), 0);
}

TEST(Alert, unscriptedAlertTakesTheDefaultButtonAndIsCounted)
{
    Alert::TestHook::reset();
    // Alert::error shows "Error" as the message, the given text as the informative text and a
    // single OK button.
    Alert::error("DB cannot be duplicated.");
    const auto shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].messageText, "Error");
    EXPECT_EQ(shown[0].informativeText, "DB cannot be duplicated.");
    EXPECT_EQ(shown[0].buttons, QStringList{"OK"});
    // No answer was queued, so this alert took its default button and is counted.
    EXPECT_EQ(Alert::TestHook::unscriptedCount(), 1);
}

TEST(Alert, sheetCompletionRunsLaterNotInsideOpen)
{
    Alert::TestHook::reset();
    Alert::TestHook::pushAnswer(1);
    QWidget window;
    // -2 is a sentinel distinct from every button index and from -1.
    int answered = -2;
    Alert::openSheet(&window, {"Proceed?", "", {"Proceed", "Cancel"}},
                     [&](const AlertResult& r) { answered = r.button; });
    // The callback must not run inside openSheet itself.
    EXPECT_EQ(answered, -2);
    // The answer arrives once the event loop has run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered != -2; }));
    EXPECT_EQ(answered, 1);
}

// The owner of an alert may be deleted while the alert waits: a window closed from a queued
// call, or deleted later from the alert's own loop. The box goes with it, once.
TEST(Alert, anAlertWhoseOwnerIsDeletedWhileItWaitsIsDismissedAndFreedOnce)
{
    for (const bool deferred : {false, true}) {
        Alert::TestHook::reset();
        Alert::TestHook::pushAnswer(0);
        // The owner is a child of the window, so deleting the window also deletes the owner.
        auto* window = new QWidget;
        auto* owner = new QWidget(window);
        window->show();
        QPointer<QWidget> watched = window;
        // Either way the deletion runs from the event loop the alert runs while it waits.
        if (deferred)
            window->deleteLater();
        else
            QMetaObject::invokeMethod(
                window, [window] { delete window; }, Qt::QueuedConnection);
        // Although answer 0 is queued, the owner's deletion dismisses the box first, so the result
        // is -1.
        const AlertResult answer = Alert::run({"Error", "It failed.", {"OK"}}, owner);
        EXPECT_EQ(answer.button, -1) << deferred;
        EXPECT_TRUE(watched.isNull()) << deferred;
        const QWidgetList windows = QApplication::topLevelWidgets();
        // No QMessageBox is left among the top-level widgets, so the box did not outlive its
        // owner.
        EXPECT_TRUE(std::none_of(windows.cbegin(), windows.cend(), [](QWidget* w) {
            return qobject_cast<QMessageBox*>(w) != nullptr;
        }));
    }
}

TEST(Alert, aScriptedAnswerComesFromTheBoxesOwnModalLoop)
{
    Alert::TestHook::reset();
    Alert::TestHook::pushAnswer(1);
    QWidget window;
    bool sawBox = false;
    // Posted before the alert, so it runs inside the alert's loop, with the box up.
    QMetaObject::invokeMethod(
        &window,
        [&] {
            // Notes whether a visible QMessageBox exists while this queued call runs.
            for (QWidget* w : QApplication::topLevelWidgets())
                sawBox = sawBox || (qobject_cast<QMessageBox*>(w) && w->isVisible());
        },
        Qt::QueuedConnection);
    // The queued answer 1 is given only after the box has been shown in its loop.
    EXPECT_EQ(Alert::run({"Proceed?", "", {"Proceed", "Cancel"}}, &window).button, 1);
    EXPECT_TRUE(sawBox);
}

TEST(Alert, returnPressesTheDefaultButtonWhichTheRequestNames)
{
    Alert::TestHook::reset();
    AlertRequest confirm{"Delete Database", "Are you sure?", {"Delete", "Cancel"}};
    // The default names "Cancel", index 1, rather than the first button.
    confirm.defaultButton = 1;
    // With nothing queued, run answers with the default button just as Return would.
    EXPECT_EQ(Alert::run(confirm).button, 1); // unscripted: as Return would answer
    std::unique_ptr<QMessageBox> box(Alert::build(confirm));
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), "Cancel");
    // The order stays as asked.
    ASSERT_EQ(box->buttons().size(), 2);
    box->show();
    // Return clicks the default button, proving build set it from the request.
    QTest::keyClick(box.get(), Qt::Key_Return);
    ASSERT_TRUE(box->clickedButton());
    EXPECT_EQ(box->clickedButton()->text(), "Cancel");
}

TEST(Alert, escapePressesCancelAmongSeveralButtonsOrTheOneTheRequestNames)
{
    struct Case {
        QStringList buttons;
        int escapeButton;
        QString pressed; // empty: Escape presses nothing
    };
    const Case cases[] = {
        {{"Sync", "Cardexo for iOS", "Cancel"}, -1, "Cancel"},
        {{"Cancel", "Replace", "Keep Both"}, -1, "Cancel"},
        {{"Save", "Don't Save"}, -1, "Don't Save"},
        {{"Sync", "Cardexo for iOS", "Later"}, 2, "Later"},
    };
    // With escapeButton -1 the box finds Cancel wherever it stands; "Save"/"Don't Save" has no
    // Cancel and Escape picks "Don't Save"; escapeButton 2 names "Later" directly.
    for (const Case& c : cases) {
        AlertRequest request{"Question", "Which?", c.buttons};
        request.escapeButton = c.escapeButton;
        std::unique_ptr<QMessageBox> box(Alert::build(request));
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        ASSERT_TRUE(box->clickedButton()) << c.buttons.join(',').toStdString();
        EXPECT_EQ(box->clickedButton()->text(), c.pressed);
        // Escape also closes the box.
        EXPECT_FALSE(box->isVisible());
    }
}

TEST(Alert, anAlertIsWideEnoughForItsTitleAndWrapsALongNameWhole)
{
    std::unique_ptr<QMessageBox> small(Alert::build({"Error", "Short.", {"OK"}}));
    small->show();
    EXPECT_GE(small->width(), Alert::kMinimumWidth);

    // A 300-letter name with nowhere to break it.
    const QString name(300, 'n');
    std::unique_ptr<QMessageBox> named(
        Alert::build({"Warning", QString("The name “%1” is too long.").arg(name), {"OK"}}));
    named->show();
    EXPECT_GE(named->width(), Alert::kMinimumWidth);
    const QRect screen = named->screen()->availableGeometry();
    // The box stays no wider than the screen, so the long name has to wrap.
    EXPECT_LE(named->width(), screen.width());
    // Every letter of the name is still there, with places to break it.
    QString shown = named->informativeText();
    // U+200B zero-width spaces are inserted as break points; removing them gives back the whole
    // name.
    EXPECT_TRUE(shown.contains(QChar(0x200B)));
    shown.remove(QChar(0x200B));
    EXPECT_TRUE(shown.contains(name));
}

// A name from outside that looks like markup is shown as the letters it is made of.
TEST(Alert, markupInANameIsShownAsPlainText)
{
    // Markup followed by 60 line break tags would make a tall box if it were read as rich text.
    const QString name = QStringLiteral("<font color=red size=7>WARNING</font>") +
                         QStringLiteral("<br>").repeated(60) + QStringLiteral("Call 555 0100");
    std::unique_ptr<QMessageBox> box(Alert::build(
        {"Import", QString("Do you want to import “%1”?").arg(name), {"Import", "Cancel"}}));
    box->show();
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    int checked = 0;
    for (QLabel* label : labels) {
        // Only the label that holds the name contains "font".
        if (label->text().contains(QLatin1String("font"))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            ++checked;
        }
    }
    // Exactly one label holds the name, and it is plain text.
    EXPECT_EQ(checked, 1);
    // Shown as plain text, the 60 break tags stay on one line, so the box stays under half the
    // screen's height.
    EXPECT_LE(box->height(), box->screen()->availableGeometry().height() / 2);
}

TEST(Alert, theIconFollowsWhatTheAlertSays)
{
    // With no icon named, the icon follows the wording: error text gives Critical, success and
    // information give Information, failure or a destructive question gives Warning.
    const struct {
        AlertRequest request;
        QMessageBox::Icon icon;
    } cases[] = {
        {{"Error", "The file cannot be read."}, QMessageBox::Critical},
        {{"Info", "All files have been downloaded successfully!"}, QMessageBox::Information},
        {{"Sync successful."}, QMessageBox::Information},
        {{"Backup in the Cloud Folder succeeded"}, QMessageBox::Information},
        {{"Backup in the Cloud Folder failed", "No Cloud Folder is set."}, QMessageBox::Warning},
        {{"Delete Database", "Are you sure?", {"Delete", "Cancel"}}, QMessageBox::Warning},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMessageBox> box(Alert::build(c.request));
        EXPECT_EQ(box->icon(), c.icon) << c.request.messageText.toStdString();
    }
    // An icon named in the request wins over what "Error" would otherwise choose.
    AlertRequest chosen{"Error"};
    chosen.icon = AlertIcon::Warning;
    EXPECT_EQ(std::unique_ptr<QMessageBox>(Alert::build(chosen))->icon(), QMessageBox::Warning);
}

TEST(Alert, theHelpButtonShowsTheHelpAndLeavesTheAlertUp)
{
    int helped = 0;
    AlertRequest request{QStringLiteral("Cannot connect"), QStringLiteral("Try again.")};
    // Setting a help callback makes build add a Help button.
    request.help = [&helped] { ++helped; };
    std::unique_ptr<QMessageBox> box(Alert::build(request));
    QPushButton* help = nullptr;
    // The Help button is found by its role, not by its place among the buttons.
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::HelpRole)
            help = qobject_cast<QPushButton*>(button);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->text(), "Help");
    box->show();
    help->click();
    EXPECT_EQ(helped, 1);
    // Help runs the callback once and leaves the box visible.
    EXPECT_TRUE(box->isVisible());
}

TEST(Alert, aNamePromptTakesTheTypingInItsFieldAboveTheButtonsWithoutAWarningSign)
{
    AlertRequest ask{"New Group", "Enter the name of the new group:", {"OK", "Cancel"}};
    ask.hasTextField = true;
    std::unique_ptr<QMessageBox> box(Alert::build(ask));
    // A prompt with a text field has no icon at all.
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get(), testsupport::scaled(5000)));
    auto* field = box->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // The field may take focus only after the window is active, so the check polls.
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }));
    // Typing goes to whatever holds focus, so the field's text proves it has it.
    QTest::keyClicks(QApplication::focusWidget(), "Friends");
    EXPECT_EQ(field->text(), "Friends");
    auto* buttons = box->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // The field lies below the message label and above the button box.
    EXPECT_LT(field->geometry().bottom(), buttons->geometry().top());
    EXPECT_GT(field->geometry().top(),
              box->findChild<QLabel*>("qt_msgbox_label")->geometry().top());
}

// The program's icon goes to the window system in every size with each window made: an alert
// takes only the small ones, its window and the program keep them all.
TEST(Alert, anAlertCarriesOnlyTheSmallSizesOfTheProgramsIcon)
{
    // The application icon is global, so it is put back at the end.
    const QIcon before = QApplication::windowIcon();
    QIcon program;
    // The program's icon comes in seven sizes, from 16 to 256.
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(side, side);
        picture.fill(Qt::darkCyan);
        program.addPixmap(picture);
    }
    QIcon own;
    for (const int side : {16, 32, 48, 256}) {
        QPixmap picture(side, side);
        picture.fill(Qt::darkRed);
        own.addPixmap(picture);
    }
    const auto sides = [](const QIcon& icon) {
        QList<int> out;
        for (const QSize& size : icon.availableSizes())
            out << size.width();
        std::sort(out.begin(), out.end());
        return out;
    };
    QApplication::setWindowIcon(program);
    QWidget plain;
    QWidget withItsOwn;
    withItsOwn.setWindowIcon(own);
    // Three owners: none, a widget without its own icon, and one with its own.
    for (QWidget* parent : {static_cast<QWidget*>(nullptr), &plain, &withItsOwn}) {
        std::unique_ptr<QMessageBox> box(Alert::build({"Sync successful."}, parent));
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get(), testsupport::scaled(5000)));
        // An alert keeps only the 16 and 32 sizes.
        EXPECT_EQ(sides(box->windowIcon()), (QList<int>{16, 32}));
        // Drawn from its window's icon.
        const QColor expected = parent == &withItsOwn ? QColor(Qt::darkRed) : QColor(Qt::darkCyan);
        EXPECT_EQ(box->windowIcon().pixmap(16).toImage().pixelColor(8, 8), expected);
        ASSERT_TRUE(box->windowHandle());
        // The window system's window gets the same two sizes.
        EXPECT_EQ(sides(box->windowHandle()->icon()), (QList<int>{16, 32}));
    }
    // Building alerts removes no size from the owners' icons or the program's.
    EXPECT_EQ(sides(plain.windowIcon()), (QList<int>{16, 24, 32, 48, 64, 128, 256}));
    EXPECT_EQ(sides(withItsOwn.windowIcon()), (QList<int>{16, 32, 48, 256}));
    EXPECT_EQ(sides(QApplication::windowIcon()), (QList<int>{16, 24, 32, 48, 64, 128, 256}));
    // Without an icon of the program's, an alert has none either.
    QApplication::setWindowIcon(QIcon());
    // With the application icon cleared, an alert without an owner gets a null icon.
    EXPECT_TRUE(
        std::unique_ptr<QMessageBox>(Alert::build({"Info", "Done."}))->windowIcon().isNull());
    QApplication::setWindowIcon(before);
}
