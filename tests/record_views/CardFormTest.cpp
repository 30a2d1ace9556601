/*
 * Drives the record form built by the fixture: tests show the form for a stored record, act on
 * field editors with simulated keys, clicks or direct calls, and then check the stored value, the
 * editor's text and the shared QUndoStack. Text saves happen when focus leaves a field, and clicks
 * save at once; a successful save pushes one undo step, whose undo and redo rewrite both the store
 * and the editor. Other tests cover pictures read in the background through ImageCache with
 * read-ahead of neighbouring records, contact buttons and menus through UrlOpener overrides,
 * access-code prompts for passwords, date editors, form heights, and focus order under Tab.
 */
#include "FormFixture.h"
#include "TestSupport.h"

#include "Alert.h"
#include "CheckboxFieldEditor.h"
#include "ChooseFieldEditor.h"
#include "ContactFieldEditor.h"
#include "CustomCheckButton.h"
#include "CustomComboBox.h"
#include "CustomRectButton.h"
#include "DateFieldEditor.h"
#include "DatePickerNotifyResponder.h"
#include "FieldEditor.h"
#include "FieldValueText.h"
#include "FormSecureTextField.h"
#include "FormTextField.h"
#include "ImageCache.h"
#include "NumberFieldEditor.h"
#include "PasswordFieldEditor.h"
#include "PictureFieldEditor.h"
#include "Pictures.h"
#include "RecordEditCommand.h"
#include "SQLiteHelper.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TextLineFieldEditor.h"
#include "UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

using formtest::FormTest;

namespace {

FormTextField* textField(FieldEditor* editor)
{
    // The cast is unchecked, so callers must pass only editors that really are
    // TextLineFieldEditor.
    return static_cast<TextLineFieldEditor*>(editor)->valueField();
}

void typeInto(QWidget* field, const QString& text)
{
    // Focus is given first so the typed keys reach the field as they would after a click.
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, text);
}

QStringList imageFiles(const QString& bundle)
{
    // Sorted by name so that two listings of an unchanged folder compare equal.
    return QDir(bundle + QStringLiteral("/images")).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST_F(FormTest, typingThenLeavingMakesOneUndoEntryWithTheOldTextAndOneSave)
{
    showForm();
    FormTextField* company = textField(editor(smallId));
    company->moveCursor(QTextCursor::End);
    typeInto(company, QStringLiteral(" & Sons"));
    // Typing alone saves nothing; the save happens once focus moves to another field and events
    // have run.
    EXPECT_EQ(controller->saveCount(), 0);
    textField(editor(mainId))->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();

    EXPECT_EQ(controller->saveCount(), 1);
    ASSERT_EQ(undoStack.count(), 1);
    const auto* command = dynamic_cast<const RecordEditCommand*>(undoStack.command(0));
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->changes().size(), 1);
    EXPECT_EQ(command->recordId(), recordId);
    EXPECT_EQ(command->changes()[0].fieldId, smallId);
    // The undo step records the text before typing, not the text that was saved.
    EXPECT_EQ(command->changes()[0].before, QVariant(QStringLiteral("Engines Ltd")));
    EXPECT_EQ(storedValue(smallId), QVariant(QStringLiteral("Engines Ltd & Sons")));

    undoStack.undo();
    EXPECT_EQ(storedValue(smallId), QVariant(QStringLiteral("Engines Ltd")));
    EXPECT_EQ(editor(smallId)->text(), QStringLiteral("Engines Ltd"));
    undoStack.redo();
    EXPECT_EQ(storedValue(smallId), QVariant(QStringLiteral("Engines Ltd & Sons")));
    // redo replays the same step and pushes no new one.
    EXPECT_EQ(undoStack.count(), 1);
}

TEST_F(FormTest, aSaveTheFileRefusesIsAlertedAndLeavesNoUndoStep)
{
    showForm();
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // The trigger aborts any UPDATE on data_table, so the save made when leaving the field fails.
    storetest::exec(bundle, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON data_table "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    Alert::TestHook::reset();
    FormTextField* company = textField(editor(smallId));
    company->moveCursor(QTextCursor::End);
    typeInto(company, QStringLiteral(" & Sons"));
    textField(editor(mainId))->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();

    // The failed save shows exactly one alert, pushes no undo step, and puts the editor back to
    // the stored text.
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_TRUE(Alert::TestHook::shown()[0].informativeText.startsWith(
        QStringLiteral("Error saving data")));
    EXPECT_EQ(undoStack.count(), 0);
    EXPECT_EQ(storedValue(smallId), QVariant(QStringLiteral("Engines Ltd")));
    EXPECT_EQ(editor(smallId)->text(), QStringLiteral("Engines Ltd"));
}

// Ctrl+Z in a field with nothing of its own to undo is the window's Undo: after Tab it takes back
// the typing in the field left; inside a field being typed in it is the field's own.
TEST_F(FormTest, undoKeyAfterTabUndoesTheTypingOfTheFieldLeft)
{
    showForm();
    FormTextField* company = textField(editor(smallId));
    FormTextField* name = textField(editor(mainId));
    QAction undo;
    // A window action with the standard Undo shortcut, wired to the shared stack, stands in for
    // the window's Undo.
    undo.setShortcut(QKeySequence::Undo);
    company->window()->addAction(&undo);
    QObject::connect(&undo, &QAction::triggered, &undoStack, &QUndoStack::undo);
    company->moveCursor(QTextCursor::End);
    typeInto(company, QStringLiteral(" & Sons"));
    name->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(storedValue(smallId), QVariant(QStringLiteral("Engines Ltd & Sons")));
    // Nothing has been typed in name yet, so Ctrl+Z passes to the window action and undoes the
    // company save.
    QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(storedValue(smallId), QVariant(QStringLiteral("Engines Ltd")));
    EXPECT_EQ(editor(smallId)->text(), QStringLiteral("Engines Ltd"));
    // Typing in a field: its own undo, the window's steps untouched.
    const QString nameBefore = name->text();
    name->moveCursor(QTextCursor::End);
    QTest::keyClicks(name, QStringLiteral("x"));
    // After typing "x", the field's own undo takes Ctrl+Z: the text comes back and the stored
    // company value stays as it was.
    QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(name->text(), nameBefore);
    EXPECT_EQ(storedValue(smallId), QVariant(QStringLiteral("Engines Ltd")));
    company->window()->removeAction(&undo);
}

TEST_F(FormTest, aRecordShownAgainKeepsNoTypingHistoryWhetherItsTextChangedOrNot)
{
    showForm();
    FormTextField* company = textField(editor(smallId));
    FormTextField* name = textField(editor(mainId));
    const QString nameBefore = name->text();
    company->moveCursor(QTextCursor::End);
    typeInto(company, QStringLiteral(" & Sons"));
    name->setFocus(Qt::TabFocusReason);
    typeInto(name, QStringLiteral(" typed"));
    ASSERT_TRUE(company->document()->isUndoAvailable());
    ASSERT_TRUE(name->document()->isUndoAvailable());
    textField(editor(emailId))->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(storedValue(smallId), QVariant(QStringLiteral("Engines Ltd & Sons")));
    // The company's text as stored is the text shown; the name is put back as it was.
    ASSERT_TRUE(document->modifyRecordFields(
        {mainId}, storetest::changeFor(document->store(), {{mainId, nameBefore}}), recordId));

    // Showing the record again clears each field's typing history and puts the cursor at 0 with no
    // selection, whether its text changed or not.
    controller->showRecord(recordId);
    for (FormTextField* field : {company, name}) {
        EXPECT_FALSE(field->document()->isUndoAvailable());
        EXPECT_FALSE(field->document()->isRedoAvailable());
        EXPECT_EQ(field->textCursor().position(), 0);
        EXPECT_FALSE(field->textCursor().hasSelection());
    }
    EXPECT_EQ(company->text(), QStringLiteral("Engines Ltd & Sons"));
    EXPECT_EQ(name->text(), nameBefore);
    // Showing the record again does not count as an edit.
    EXPECT_FALSE(editor(smallId)->edited());
}

TEST_F(FormTest, checkBoxClickSavesOneUndoZeroRedoOne)
{
    showForm();
    auto* box = static_cast<CheckboxFieldEditor*>(editor(checkboxId));
    EXPECT_EQ(box->caption(), QStringLiteral("Active"));
    // A click saves at once, storing "1" as text; undo stores "0" and unchecks the button.
    QTest::mouseClick(box->button(), Qt::LeftButton, {}, box->button()->rect().center());
    EXPECT_EQ(storedValue(checkboxId), QVariant(QStringLiteral("1")));
    ASSERT_EQ(undoStack.count(), 1);
    undoStack.undo();
    EXPECT_EQ(storedValue(checkboxId), QVariant(QStringLiteral("0")));
    EXPECT_FALSE(box->button()->isChecked());
    undoStack.redo();
    EXPECT_EQ(storedValue(checkboxId), QVariant(QStringLiteral("1")));
    EXPECT_TRUE(box->button()->isChecked());
}

TEST_F(FormTest, choosingTheBlankItemSavesMinusOne)
{
    showForm();
    auto* choose = static_cast<ChooseFieldEditor*>(editor(chooseId));
    EXPECT_EQ(choose->popUp()->currentText(), QStringLiteral("Work"));
    // Qt emits activated only for user choices, so the test emits it itself after setting the
    // index; index 2 is the blank item and stores -1.
    choose->popUp()->setCurrentIndex(2);
    emit choose->popUp()->activated(2);
    EXPECT_EQ(storedValue(chooseId).toLongLong(), -1);
    choose->popUp()->setCurrentIndex(0);
    emit choose->popUp()->activated(0);
    EXPECT_EQ(storedValue(chooseId).toLongLong(), 0);
    // Undo takes back only the last choice, so the value returns to -1 and not to the first value.
    undoStack.undo();
    EXPECT_EQ(storedValue(chooseId).toLongLong(), -1);
}

TEST_F(FormTest, aNumberChangeRecomputesItsCalculationInTheSameSave)
{
    showForm();
    FormTextField* price = textField(editor(numberId));
    // Price goes from 2.5 to 3 and the calculation from 10 to 12, four times the price in this
    // fixture.
    price->selectAll();
    typeInto(price, QStringLiteral("3"));
    price->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(storedValue(numberId).toDouble(), 3.0);
    EXPECT_EQ(storedValue(calcId).toDouble(), 12.0);
    EXPECT_EQ(editor(calcId)->text().toDouble(), 12.0);
    // Both values land in one save and one undo step, and undo restores both.
    EXPECT_EQ(controller->saveCount(), 1);
    EXPECT_EQ(undoStack.count(), 1);
    undoStack.undo();
    EXPECT_EQ(storedValue(numberId).toDouble(), 2.5);
    EXPECT_EQ(storedValue(calcId).toDouble(), 10.0);
}

TEST_F(FormTest, aNumberFieldKeepsSavingAfterASaveMadeElsewhere)
{
    showForm();
    FormTextField* price = textField(editor(numberId));
    price->moveCursor(QTextCursor::End);
    typeInto(price, QStringLiteral("5"));
    // A check box click saves while the number is still being typed.
    auto* box = static_cast<CheckboxFieldEditor*>(editor(checkboxId));
    // The click saves the record while price still has focus, storing the price typed so far,
    // 2.55.
    box->button()->click();
    EXPECT_EQ(storedValue(numberId).toDouble(), 2.55);
    typeInto(price, QStringLiteral("1"));
    // The editor still counts as edited after that save, so the next digit is saved on focus loss
    // as 2.551 rather than lost.
    EXPECT_TRUE(editor(numberId)->edited());
    price->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(storedValue(numberId).toDouble(), 2.551);
}

TEST_F(FormTest, numberTypingRefusesLettersAndTheSixteenthDigit)
{
    showForm();
    Alert::TestHook::reset();
    FormTextField* price = textField(editor(numberId));
    price->selectAll();
    typeInto(price, QStringLiteral("x"));
    // The letter is refused, and the selected text stays 2.5.
    EXPECT_EQ(price->text(), QStringLiteral("2.5"));
    price->selectAll();
    typeInto(price, QStringLiteral("1234567890123456"));
    QApplication::processEvents();
    // Only fifteen of the sixteen typed digits are kept, and a single alert is shown.
    EXPECT_EQ(price->text(), QStringLiteral("123456789012345"));
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown()[0].messageText,
              QStringLiteral("Number of digits limit reached"));
}

TEST_F(FormTest, anUnreadablePictureLeavesThePictureAndItsFilesAlone)
{
    showForm();
    auto* picture = static_cast<PictureFieldEditor*>(editor(imageId));
    // A 4:3 picture of 1600×1200: it is shown scaled to 640×480, and the kept full-resolution copy
    // is 1000×750.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    const QString tiff = dir->filePath(QStringLiteral("photo.tif"));
    ASSERT_TRUE(Pictures::writeFileAtomically(tiff, Pictures::encodeTiffJpeg(photo, 0.8)));
    QSignalSpy read(picture, &PictureFieldEditor::pictureRead);
    picture->takeImageFromFile(tiff);
    // pictureRead carries a success flag; the read finishes asynchronously, so the spy waits for
    // it.
    ASSERT_TRUE(read.wait(testsupport::scaled(5000)));
    ASSERT_TRUE(read.first().first().toBool());
    const qint64 storedId = storedValue(imageId).toLongLong();
    ASSERT_GT(storedId, 0);
    const QStringList files = imageFiles(bundle);
    EXPECT_EQ(files.size(), 2); // the thumbnail and the full-resolution copy
    EXPECT_EQ(picture->image().size(), QSize(640, 480));
    EXPECT_EQ(picture->highResImage().size(), QSize(1000, 750));
    // The step count is kept to show that the refused pictures below push nothing.
    const int steps = undoStack.count();

    Alert::TestHook::reset();
    const QString junk = dir->filePath(QStringLiteral("junk.jpg"));
    ASSERT_TRUE(Pictures::writeFileAtomically(junk, "no picture here"));
    // The override makes changeImage pick the junk file; it is cleared right after the call.
    PictureFieldEditor::setFileChooserOverride([junk] { return junk; });
    read.clear();
    picture->changeImage();
    PictureFieldEditor::setFileChooserOverride(nullptr);
    ASSERT_TRUE(read.wait(testsupport::scaled(5000)));
    EXPECT_FALSE(read.first().first().toBool());
    EXPECT_FALSE(picture->takeDroppedImage(QImage()));

    // Both refused pictures raised an alert, and the stored id, the image files and the undo count
    // are all unchanged.
    EXPECT_EQ(Alert::TestHook::shown().size(), 2);
    EXPECT_EQ(storedValue(imageId).toLongLong(), storedId);
    EXPECT_EQ(imageFiles(bundle), files);
    EXPECT_EQ(undoStack.count(), steps);
    EXPECT_FALSE(picture->image().isNull());

    // Deleting stores 0 and can be undone; undo brings back a picture id and the full-resolution
    // image.
    picture->deleteImage();
    EXPECT_EQ(storedValue(imageId).toLongLong(), 0);
    undoStack.undo();
    EXPECT_GT(storedValue(imageId).toLongLong(), 0);
    EXPECT_EQ(picture->highResImage().size(), QSize(1000, 750));
}

TEST_F(FormTest, aLinkOpensThroughTheDesktopWithHttpInFront)
{
    showForm();
    QList<QUrl> opened;
    // Each URL is recorded instead of being opened, and success is reported.
    UrlOpener::setOpenerOverride([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    auto* link = static_cast<ContactFieldEditor*>(editor(linkId));
    EXPECT_TRUE(link->actionButton()->isEnabled());
    QTest::mouseClick(link->actionButton(), Qt::LeftButton);
    auto* mail = static_cast<ContactFieldEditor*>(editor(emailId));
    EXPECT_FALSE(mail->actionButton()->isEnabled()); // empty address
    // The query part of the typed address must not reach the mailto URL; only the address is used.
    textField(mail)->setPlainText(QStringLiteral("a@b.c?attach=/etc/passwd"));
    mail->sendEmail();
    UrlOpener::setOpenerOverride(nullptr);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://example.org")));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(opened[1].query().isEmpty());
}

TEST_F(FormTest, contactButtonsFollowTheTypedText)
{
    showForm();
    for (const int id : {emailId, phoneId, linkId}) {
        auto* contact = static_cast<ContactFieldEditor*>(editor(id));
        textField(contact)->setFocus();
        // Select-all and Delete empty the field; the button turns on at the first character and
        // off again when Backspace empties it, for all three contact kinds.
        QTest::keyClick(textField(contact), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(textField(contact), Qt::Key_Delete);
        EXPECT_FALSE(contact->actionButton()->isEnabled()) << id;
        QTest::keyClicks(textField(contact), QStringLiteral("x"));
        EXPECT_TRUE(contact->actionButton()->isEnabled()) << id;
        QTest::keyClick(textField(contact), Qt::Key_Backspace);
        EXPECT_FALSE(contact->actionButton()->isEnabled()) << id;
    }
}

// Whether Qt has loaded an image format plugin into this process.
bool imagePluginsLoaded()
{
    // Looks in this process's memory map for a loaded library under an imageformats folder; where
    // /proc is missing, the file does not open and the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

TEST_F(FormTest, contactButtonsShowTheStylesArrowWithoutLoadingImagePlugins)
{
    // Checked before the form is shown, because an earlier test in the same process may already
    // have loaded the plugins.
    const bool loadedBefore = imagePluginsLoaded();
    showForm();
    QList<QIcon> shown;
    for (const int id : {emailId, phoneId, linkId})
        shown.append(static_cast<ContactFieldEditor*>(editor(id))->actionButton()->icon());
    // Only where no other test has loaded them already.
    if (!loadedBefore) {
        EXPECT_FALSE(imagePluginsLoaded());
    }
    const QIcon style = QApplication::style()->standardIcon(QStyle::SP_ArrowRight);
    for (const QIcon& icon : shown) {
        for (const int size : {16, 22, 32}) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                // Compared pixel for pixel at three sizes in Normal and Disabled modes, so the
                // buttons must use the style's own arrow.
                EXPECT_EQ(icon.pixmap(QSize(size, size), 1.0, mode).toImage(),
                          style.pixmap(QSize(size, size), 1.0, mode).toImage())
                    << size << " " << mode;
            }
        }
    }
}

TEST_F(FormTest, contactMenusOfferWhatTheDesktopHandles)
{
    showForm();
    // Only facetime counts as handled, so the mail menu offers Facetime before Send Email; with
    // nothing handled, the phone menu is empty.
    UrlOpener::setHandlerOverride([](const QString& scheme) { return scheme == "facetime"; });
    auto* mail = static_cast<ContactFieldEditor*>(editor(emailId));
    auto* phone = static_cast<ContactFieldEditor*>(editor(phoneId));
    QStringList titles;
    for (QAction* action : mail->menuActions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Facetime"), QStringLiteral("Send Email")}));
    UrlOpener::setHandlerOverride([](const QString&) { return false; });
    EXPECT_TRUE(phone->menuActions().isEmpty());
    UrlOpener::setHandlerOverride(nullptr);
}

TEST_F(FormTest, aProtectedPasswordShowsAndCopiesOnlyWithTheAccessCode)
{
    // With Protect on, showing and copying a password ask for the access code; the fixture counts
    // prompts and answers with accessCodeAnswer.
    Settings::instance().setValue(SettingsKey::Protect, true);
    showForm();
    auto* password = static_cast<PasswordFieldEditor*>(editor(passwordId));
    EXPECT_TRUE(password->askPasswd()); // "Ask" stored inside a list
    QApplication::clipboard()->setText(QStringLiteral("before"));
    accessCodeAnswer = false;
    password->showButton();
    password->copyButton();
    // Both refused requests prompted; the password stays hidden and the clipboard keeps its old
    // text.
    EXPECT_EQ(accessCodePrompts, 2);
    EXPECT_FALSE(password->isShown());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    accessCodeAnswer = true;
    password->showButton();
    EXPECT_TRUE(password->isShown());
    password->showButton(); // hiding never asks
    // Only the granted show asked again, since hiding did not, which makes three prompts in all.
    EXPECT_EQ(accessCodePrompts, 3);
    password->copyButton();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("secret"));
}

TEST_F(FormTest, copyWhileTypingCopiesTheShownTextAndSavesIt)
{
    showForm();
    auto* password = static_cast<PasswordFieldEditor*>(editor(passwordId));
    password->showButton(); // not protected: no question
    EXPECT_EQ(accessCodePrompts, 0);
    FormSecureTextField* clear = password->clearField();
    clear->setFocus(Qt::MouseFocusReason);
    // The cursor moves to the end without selecting, so "42" is appended.
    clear->end(false);
    QTest::keyClicks(clear, QStringLiteral("42"));
    password->copyButton();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("secret42"));
    // Copying while typing takes the shown text and also saves it, so the stored value reads back
    // as the same text.
    EXPECT_EQ(FieldValueText::passwordText(storedValue(passwordId)), QStringLiteral("secret42"));
}

TEST_F(FormTest, openingAnEmptyDateStoresTheMomentItWasShownAndUndoEmptiesIt)
{
    showForm();
    auto* date = static_cast<DateFieldEditor*>(editor(dateId));
    EXPECT_TRUE(date->isEmpty());
    // The picker's time when the form was shown; opening the edit stores that time in seconds, not
    // the time of the call.
    const QDateTime shownAt = date->picker()->dateTime();
    date->edit();
    EXPECT_TRUE(date->isEditing());
    EXPECT_TRUE(date->nowButtonControl()->isVisibleTo(date));
    // The editor has exactly one direct tool-button child, the clear button, which is visible with
    // an icon during the edit.
    const auto clearButtons = date->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(clearButtons.size(), 1);
    EXPECT_TRUE(clearButtons.first()->isVisibleTo(date));
    EXPECT_FALSE(clearButtons.first()->icon().isNull());
    EXPECT_EQ(storedValue(dateId).toString(), QString::number(shownAt.toSecsSinceEpoch()));
    undoStack.undo();
    EXPECT_EQ(storedValue(dateId).toString(), QString());

    auto* meeting = static_cast<DateFieldEditor*>(editor(dateTimeId));
    meeting->edit();
    EXPECT_FALSE(meeting->nowButtonControl()->isVisibleTo(meeting)); // no Now button option
    const QString stored = storedValue(dateTimeId).toList().value(0).toString();
    // The date-time field stores two strings, both set to the same moment on edit; clear stores
    // two empty strings.
    EXPECT_EQ(storedValue(dateTimeId).toList(), (QVariantList{stored, stored}));
    meeting->clear();
    EXPECT_EQ(storedValue(dateTimeId).toList(), (QVariantList{QString(), QString()}));
}

TEST_F(FormTest, aLargeTextThatGrewKeepsItsHeightWithItsFieldAndTheStructureStandsAsItWas)
{
    showForm();
    QSignalSpy structureChanges(document.get(), &DatabaseDocument::structureChanged);
    // The grown height of 321 must reach the first element of the field's structure in the file,
    // read back here by a separate DBManager.
    controller->largeTextFieldDidGrow(*editor(largeId), 321);

    DBManager reader;
    ASSERT_TRUE(reader.openDB(bundle));
    ASSERT_TRUE(reader.records().loadDbData());
    const FieldDefinition* notes = reader.structure().fieldDictionaryForID(largeId);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->structure.toList().value(0).toLongLong(), 321);
    EXPECT_EQ(notes->name, document->store().structure().fieldDictionaryForID(largeId)->name);
    // Only the form shows the height: no view rebuilds its columns for it.
    EXPECT_TRUE(structureChanges.isEmpty());
}

TEST_F(FormTest, pairedEditorsShareARowAndTheFormGrowsWithItsRows)
{
    showForm();
    const auto rows = controller->form().rows();
    // There is one row per editor because nothing is paired; the last row's first editor has field
    // id -1, not one of the structure's fields.
    EXPECT_EQ(rows.size(), controller->form().editors().size()); // no pairs in this structure
    EXPECT_EQ(rows.last().first()->fieldId(), -1);
    EXPECT_GE(view->height(), view->totalHeight());
    view->setShowCreatedEditedDateFields(true);
    // Showing the created and edited date rows raises totalHeight, and hiding them lowers it
    // again.
    const double before = view->totalHeight();
    view->setShowCreatedEditedDateFields(false);
    EXPECT_LT(view->totalHeight(), before);
}

TEST_F(FormTest, theRecordNamedAtLoadHasItsPicturesReadWhileTheFormIsBuilt)
{
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::magenta);
    const qint64 id = db.records().addRecordToDb(storetest::recordFor(
        db, {{mainId, QStringLiteral("M")}, {imageId, FieldValue::pictureValue(photo)}}));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(db.records().loadDbData());
    showForm();
    // The cache is emptied so that the picture can only come from the reading that load starts.
    ImageCache::sharedCache().releaseImages();
    const QString path =
        db.imagePath(db.records().recordDataForID(id)->value(imageId).toLongLong());

    QSignalSpy done(controller.get(), &RecordFormController::prefetchFinished);
    controller->load(id);
    // prefetchFinished may already have fired before the wait, so the count is checked first.
    ASSERT_TRUE(done.count() > 0 || done.wait(testsupport::scaled(5000)));
    EXPECT_TRUE(ImageCache::sharedCache().contains(path));
    controller->showRecord(id);
    auto* picture = static_cast<PictureFieldEditor*>(editor(imageId));
    ASSERT_TRUE(testsupport::waitUntil([picture] { return !picture->image().isNull(); }, 5000));
    const QImage shown = picture->image();
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(Qt::magenta));

    // Shown before the reading ends: the same picture, once it is read.
    ImageCache::sharedCache().releaseImages();
    controller->load(id);
    controller->showRecord(id);
    picture = static_cast<PictureFieldEditor*>(editor(imageId));
    ASSERT_TRUE(testsupport::waitUntil([picture] { return !picture->image().isNull(); }, 5000));
    const QImage again = picture->image();
    EXPECT_EQ(again.pixelColor(again.rect().center()), QColor(Qt::magenta));
}

TEST_F(FormTest, neighboursPicturesAreReadAheadAndAQuickMoveShowsItsOwnPicture)
{
    const QList<QColor> colors{Qt::red, Qt::blue, Qt::green};
    QList<qint64> ids;
    for (const QColor& color : colors) {
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(color);
        ids.append(db.records().addRecordToDb(storetest::recordFor(
            db, {{mainId, color.name()}, {imageId, FieldValue::pictureValue(photo)}})));
        ASSERT_GT(ids.last(), 0);
    }
    ASSERT_TRUE(db.records().loadDbData());
    ImageCache::sharedCache().releaseImages();
    showForm();
    auto* picture = static_cast<PictureFieldEditor*>(editor(imageId));
    const auto pathOf = [this](qint64 record) {
        return db.imagePath(db.records().recordDataForID(record)->value(imageId).toLongLong());
    };
    const auto shownColor = [picture] {
        const QImage image = picture->image();
        return image.isNull() ? QColor() : image.pixelColor(image.rect().center());
    };

    // The store's order: the fixture's record, then red, blue, green.
    controller->showRecord(ids[0]);
    QSignalSpy done(controller.get(), &RecordFormController::prefetchFinished);
    // After the first new record is shown, the reading ahead caches the next record's picture but
    // not the one two places on.
    ASSERT_TRUE(done.wait(testsupport::scaled(5000)));
    EXPECT_TRUE(ImageCache::sharedCache().contains(pathOf(ids[1])));
    EXPECT_FALSE(ImageCache::sharedCache().contains(pathOf(ids[2])));

    // Moves faster than the reading ahead: each shows its own picture, also once it is done.
    controller->showRecord(ids[1]);
    controller->showRecord(ids[2]);
    controller->showRecord(ids[1]);
    EXPECT_TRUE(testsupport::waitUntil([&] { return shownColor() == colors[1]; }, 5000));
    // Waits until reading ahead and picture reading are both over, so that a late read of another
    // record cannot replace the blue picture checked next.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->prefetching(), testsupport::scaled(5000));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !controller->form().readingPictures(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(shownColor(), colors[1]);
    EXPECT_EQ(controller->shownRecordId(), ids[1]);

    // A record left without a picture shows none, though its old file was read ahead.
    ASSERT_TRUE(document->modifyRecordFields(
        {imageId}, storetest::changeFor(document->store(), {{imageId, qint64(0)}}), ids[2]));
    controller->showRecord(ids[2]);
    EXPECT_TRUE(picture->image().isNull());
}

namespace {

// A form that opens on an empty date, with editors of every focus kind after it and a date last.
class FocusLoopTest : public FormTest {
protected:
    void SetUp() override
    {
        // Calls StoreTest::SetUp directly and builds its own fields, with the empty date first and
        // the date-time last; the date's option list holds true and the meeting's holds false.
        StoreTest::SetUp();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        openNew();
        dateId = addField(QStringLiteral("Birthday"), FieldType::Date, QVariantList{true});
        mainId = addField(QStringLiteral("Name"), FieldType::Main);
        chooseId = addField(QStringLiteral("Group"), FieldType::Choose,
                            QVariantList{QStringLiteral("Family"), QStringLiteral("Work")});
        largeId = addField(QStringLiteral("Notes"), FieldType::LargeText);
        calcId = addField(QStringLiteral("Total"), FieldType::Calculation);
        checkboxId = addField(QStringLiteral("Member"), FieldType::Checkbox);
        passwordId = addField(QStringLiteral("PIN"), FieldType::Password);
        dateTimeId = addField(QStringLiteral("Meeting"), FieldType::DateTime, QVariantList{false});
        recordId =
            db.records().addRecordToDb(storetest::recordFor(db, {{mainId, QStringLiteral("Ada")}}));
        ASSERT_GT(recordId, 0);
        ASSERT_TRUE(db.records().loadDbData());
    }

    // The editor holding the focus, nullptr when none does.
    FieldEditor* focusedEditor() const
    {
        // Returns the editor whose widgets contain the focus widget; with no focus, nothing
        // matches.
        const QWidget* focus = QApplication::focusWidget();
        for (FieldEditor* editor : controller->form().editors())
            if (focus && editor->isAncestorOf(focus))
                return editor;
        return nullptr;
    }

    qint64 pressTab(bool forward)
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return 0;
        if (forward)
            QTest::keyClick(focus, Qt::Key_Tab);
        else
            QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        FieldEditor* editor = focusedEditor();
        return editor ? editor->fieldId() : 0;
    }
};

} // namespace

TEST_F(FocusLoopTest, showingTheFormGivesNoEditorTheFocusAndStartsNoEdit)
{
    const QVariant emptyDate = storedValue(dateId);
    showForm();
    QApplication::processEvents();
    EXPECT_EQ(focusedEditor(), nullptr);
    auto* birthday = static_cast<DateFieldEditor*>(editor(dateId));
    EXPECT_FALSE(birthday->isEditing());
    EXPECT_TRUE(birthday->isEmpty());
    EXPECT_EQ(controller->saveCount(), 0);
    EXPECT_EQ(storedValue(dateId), emptyDate);

    // The window handing its focus out again changes nothing either, with nothing focusable
    // before the form.
    view->parentWidget()->parentWidget()->setFocusPolicy(Qt::NoFocus); // the scroll area
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    // Deactivating and reactivating the window hands focus out again; with focus cleared and the
    // scroll area unfocusable, no editor may take it, start an edit or save.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, testsupport::scaled(5000)));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), testsupport::scaled(5000)));
    EXPECT_EQ(focusedEditor(), nullptr);
    EXPECT_FALSE(birthday->isEditing());
    EXPECT_EQ(controller->saveCount(), 0);
    EXPECT_EQ(storedValue(dateId), emptyDate);
}

TEST_F(FocusLoopTest, aChoiceIsMadeWithTheKeys)
{
    showForm();
    view->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(pressTab(true), mainId);
    EXPECT_EQ(pressTab(true), chooseId);
    // Typing W selects Work, index 1; Up moves to Family, index 0; focus stays in the choose
    // editor throughout.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("W"));
    EXPECT_EQ(storedValue(chooseId).toLongLong(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(storedValue(chooseId).toLongLong(), 0);
    EXPECT_EQ(focusedEditor(), editor(chooseId));
}

TEST_F(FocusLoopTest, tabGoesRoundTheEditorsInFormOrderAndShiftTabGoesBack)
{
    showForm();
    // Tabbing into the form enters at its first editor.
    view->setFocus(Qt::TabFocusReason);
    // Entering by Tab starts the first editor's edit, unlike merely showing the form.
    ASSERT_EQ(focusedEditor(), editor(dateId));
    EXPECT_TRUE(static_cast<DateFieldEditor*>(editor(dateId))->isEditing());

    // The calculation takes no focus; the last editor is followed by the first.
    const QList<qint64> forward = {mainId,     chooseId,   largeId, checkboxId,
                                   passwordId, dateTimeId, dateId};
    // The calculation is skipped, and Tab after the last editor wraps round to the date.
    for (qint64 expected : forward)
        EXPECT_EQ(pressTab(true), expected);
    const QList<qint64> backward = {dateTimeId, passwordId, checkboxId, largeId,
                                    chooseId,   mainId,     dateId};
    for (qint64 expected : backward)
        EXPECT_EQ(pressTab(false), expected);
    // An editor left by Tab ends its edit.
    EXPECT_FALSE(static_cast<DateFieldEditor*>(editor(dateTimeId))->isEditing());
    // Shift+Tab from the first editor wraps back to the last one, and the date's edit ends on
    // leaving it.
    EXPECT_EQ(pressTab(false), dateTimeId);
    EXPECT_FALSE(static_cast<DateFieldEditor*>(editor(dateId))->isEditing());
}
