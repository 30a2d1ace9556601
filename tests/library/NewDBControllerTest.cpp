/*
 * Exercises NewDBController, the template chooser, through a Chooser fixture that holds a window,
 * a root view and a NavigationController, with the controller's chooser and preview views parented
 * to that window and hidden until pushed. show(true) pushes the chooser for creating a database
 * and show(false) for managing templates. Tests then drive the list with selections and key
 * clicks, and read results from the model, the navigation's top view, the window title, Alert's
 * test hook and the templates folder. A QAbstractItemModelTester watches the model for each
 * fixture's whole life. Other tests call TemplatePreviewCell geometry and the export path rule
 * directly.
 */
#include "SettingsKeys.h"
#include "TemplateTestSupport.h"
#include "TestSupport.h"

#include "DBListModel.h"
#include "NewDBController.h"
#include "TemplateFile.h"
#include "TemplateList.h"
#include "TemplateListModel.h"
#include "TemplatePreviewCell.h"

#include "Alert.h"
#include "FieldType.h"
#include "HostilePictures.h"
#include "NavigationController.h"
#include "Pictures.h"
#include "Settings.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// The chooser inside a window, above a root view, as the main window holds it.
struct Chooser {
    // Parent of root and of both controller views, so one show makes whatever the navigation
    // pushes visible.
    QWidget window;
    QWidget root{&window};
    NavigationController nav;
    std::unique_ptr<NewDBController> controller;
    // Checks the model's consistency as rows change; in Fatal mode any broken rule ends the test
    // run.
    std::unique_ptr<QAbstractItemModelTester> tester;

    Chooser()
    {
        NavigationController::setAnimationDuration(0);
        // Clears recorded alerts and queued answers, so counts such as shown().size() start at
        // zero for each fixture.
        Alert::TestHook::reset();
        nav.setRoot(&root);
        controller = std::make_unique<NewDBController>(&nav);
        tester = std::make_unique<QAbstractItemModelTester>(
            controller->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Reparented into the window and hidden so they appear only when the navigation pushes
        // them.
        for (QWidget* v : {controller->chooserView(), controller->previewView()}) {
            v->setParent(&window);
            v->hide();
        }
        window.resize(900, 600);
        window.show();
    }

    // The chooser view is pushed first, then showTemplatesCreate sets the mode: true for creating,
    // false for managing.
    void show(bool create)
    {
        nav.pushView(controller->chooserView());
        controller->showTemplatesCreate(create);
    }

    // Index in the library's name list, or -1 when no template has that name.
    int indexOf(const QString& name) const { return controller->library().names().indexOf(name); }

    void type(const QString& text)
    {
        // Sends one key click per character via toLatin1, so only Latin-1 text types as written.
        for (const QChar c : text)
            QTest::keyClick(controller->templateList(), c.toLatin1());
    }
};

} // namespace

TEST(NewDBController, theChooserListsNoneTheBuiltInTemplatesThenTheUsersOwn)
{
    const QString models = templatetest::useBuiltTemplates();
    QFile::copy(TemplateLibrary::builtInPath("Books"),
                QDir(models).filePath("Mine.cardexoTemplate"));
    Chooser c;
    const TemplateListModel* model = c.controller->model();
    // 24 rows: "None", then the 22 built-in templates in order, then the user's copy "Mine".
    ASSERT_EQ(model->rowCount(), 24);
    EXPECT_EQ(model->index(0).data().toString(), "None");
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(model->index(i + 1).data().toString(), TemplateLibrary::builtInNames().at(i));
    EXPECT_EQ(model->index(23).data().toString(), "Mine");
    // Row 6 is a built-in template, which cannot be renamed in place; row 23, the user's, can.
    EXPECT_FALSE(model->flags(model->index(6)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(23)) & Qt::ItemIsEditable);
    EXPECT_EQ(c.controller->tileMenu(6), nullptr); // a built-in template has no menu
    // The caller owns the returned menu; the unique_ptr deletes it at the end of the test.
    std::unique_ptr<QMenu> menu(c.controller->tileMenu(23));
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* a : menu->actions())
        titles.append(a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(titles, QStringList({"Rename", "Delete", "Export", "-", "Export to Dropbox"}));
}

namespace {

// A template's icon, as its file keeps it.
void setTemplateIcon(const QString& file, const QByteArray& picture)
{
    // Rewrites the icon table in place, so the template's file itself carries the given picture.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // With no WHERE clause the statement sets the picture and its length on every row of the icon
    // table.
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "UPDATE icon SET img = ?1, length = ?2", -1, &statement, nullptr),
        SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns.
    sqlite3_bind_blob(statement, 1, picture.constData(), int(picture.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, picture.size());
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

} // namespace

// Tiles are drawn at once, without decoding a picture on the main thread, even for a template
// whose icon decodes for long; each template's own pictures follow from a read off the main
// thread, the tiles drawn again with them.
TEST(NewDBController, tilesAreDrawnAtOnceAndTheirPicturesFollowFromOffTheMainThread)
{
    const QString models = templatetest::useBuiltTemplates();
    QFile::copy(TemplateLibrary::builtInPath("Recipes"),
                QDir(models).filePath("Mine.cardexoTemplate"));
    const QString hostile = QDir(models).filePath("Hostile.cardexoTemplate");
    QFile::copy(TemplateLibrary::builtInPath("Recipes"), hostile);
    // Owner read and write are set so the copied file can be opened for the icon update below.
    QFile::setPermissions(hostile, QFile::ReadOwner | QFile::WriteOwner);
    setTemplateIcon(hostile, hostilepictures::gifWithHugeScreen());
    Chooser c;
    const TemplateLibrary& library = c.controller->library();
    const TemplateListModel* model = c.controller->model();
    // Before anything is shown, every template still lacks its look, so all pictures must come
    // from the background read.
    ASSERT_EQ(library.pathsWithoutLook().size(), library.count());
    // Taking the count also resets it, so the checks below count only decodes from this point on.
    Pictures::TestHook::takeMainThreadDecodes();
    QElapsedTimer clock;
    clock.start();
    // The timed span covers showing, reading every row's picture and drawing the list once.
    c.show(true);
    QList<QImage> drawn;
    for (int row = 0; row < model->rowCount(); ++row)
        drawn.append(model->index(row).data(DBListModel::PictureRole).value<QImage>());
    c.controller->templateList()->grab();
    // Generous for a loaded machine: the hostile icon alone once took more than a minute.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(Pictures::TestHook::takeMainThreadDecodes(), 0);
    // Every template's look has been read once pathsWithoutLook is empty.
    ASSERT_TRUE(testsupport::waitUntil([&] { return library.pathsWithoutLook().isEmpty(); }))
        << "waiting for the templates' pictures";
    EXPECT_EQ(Pictures::TestHook::takeMainThreadDecodes(), 0);
    // Each template's icon and background must equal what a direct read of its file gives.
    for (int i = 0; i < library.count(); ++i) {
        const TemplateFile::Look look = TemplateFile::readLook(library.at(i).path);
        EXPECT_EQ(library.at(i).icon(), look.icon) << i;
        EXPECT_EQ(library.at(i).background(), look.background) << i;
    }
    const int mine = library.names().indexOf("Mine");
    EXPECT_FALSE(library.at(mine).icon().isNull());
    // Mine's picture differs from the one drawn at first, showing its tile was drawn again with
    // its own picture.
    EXPECT_NE(model->index(mine).data(DBListModel::PictureRole).value<QImage>(), drawn.at(mine));
    // The template whose icon is the hostilepictures picture ends with no icon.
    EXPECT_TRUE(library.at(library.names().indexOf("Hostile")).icon().isNull());
}

TEST(NewDBController, createModeShowsItsButtonsAndManageModeHidesThem)
{
    templatetest::useBuiltTemplates();
    Chooser c;
    c.show(true);
    EXPECT_EQ(c.window.windowTitle(), "Choose Template");
    EXPECT_EQ(c.controller->title()->text(), "Choose Template");
    EXPECT_TRUE(c.controller->cancelButton()->isVisible());
    EXPECT_TRUE(c.controller->chooseTemplateButton()->isVisible());
    EXPECT_FALSE(c.controller->chooseTemplateButton()->isEnabled()); // nothing selected
    c.controller->templateList()->selectOnly(3);
    EXPECT_TRUE(c.controller->chooseTemplateButton()->isEnabled());
    c.controller->templateList()->selectionModel()->clearSelection();
    EXPECT_FALSE(c.controller->chooseTemplateButton()->isEnabled());

    // Switches to manage mode without a new push, so the same chooser view changes its title and
    // buttons.
    c.controller->showTemplatesCreate(false);
    EXPECT_EQ(c.window.windowTitle(), "Templates");
    EXPECT_FALSE(c.controller->cancelButton()->isVisible());
    EXPECT_FALSE(c.controller->chooseTemplateButton()->isVisible());
    // isVisibleTo tests against the preview view, which is not on screen here.
    EXPECT_FALSE(c.controller->createButton()->isVisibleTo(c.controller->previewView()));
    // Return and Enter press no hidden Choose button: the templates stay in view.
    c.controller->templateList()->selectOnly(3);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(c.controller->templateList(), key);
        EXPECT_EQ(c.nav.topView(), c.controller->chooserView()) << key;
        EXPECT_EQ(c.window.windowTitle(), "Templates") << key;
    }
    // Managing has its own visible way back to the library.
    ASSERT_TRUE(c.controller->doneButton()->isVisible());
    EXPECT_EQ(c.controller->doneButton()->text(), "Done");
    c.controller->doneButton()->click();
    // Done pops back to the root view.
    EXPECT_EQ(c.nav.topView(), &c.root);

    c.show(true);
    // Back in create mode the Done button is hidden again.
    EXPECT_FALSE(c.controller->doneButton()->isVisible());
}

TEST(NewDBController, thePreviewShowsTheFieldsAndReturnCreatesFromIt)
{
    templatetest::useBuiltTemplates();
    Chooser c;
    c.show(true);
    const int contacts = c.indexOf("Contacts");
    c.controller->templateList()->selectOnly(contacts);
    // Created before the key press so the emission from Return is caught.
    QSignalSpy create(c.controller.get(), &NewDBController::createNewDatabaseWithTemplate);
    QTest::keyClick(c.controller->templateList(), Qt::Key_Return); // presses Choose
    EXPECT_EQ(c.nav.topView(), c.controller->previewView());
    EXPECT_EQ(c.window.windowTitle(), "Template Preview");
    EXPECT_EQ(c.controller->previewTitle()->text(), "Contacts");
    EXPECT_EQ(c.controller->selectedModelPath(), TemplateLibrary::builtInPath("Contacts"));
    const auto& fields = c.controller->templateStructure();
    ASSERT_GE(fields.size(), 5);
    EXPECT_EQ(fields.first().type, FieldType::Main);
    // One preview row per field of the template's structure, whose first field is of type Main.
    EXPECT_EQ(c.controller->previewTable()->model()->rowCount(), fields.size());

    // Return in the preview creates from the template: true is returned and the signal fires once,
    // carrying the template's path.
    EXPECT_TRUE(c.controller->manageReturn());
    ASSERT_EQ(create.size(), 1);
    EXPECT_EQ(create.at(0).at(0).toString(), TemplateLibrary::builtInPath("Contacts"));

    // Leaving the preview returns to the chooser and restores the create-mode title.
    c.controller->cancelPreview();
    EXPECT_EQ(c.nav.topView(), c.controller->chooserView());
    EXPECT_EQ(c.window.windowTitle(), "Choose Template");
}

TEST(NewDBController, escapeInTheManagedLibrarysPreviewGoesBackToTemplates)
{
    templatetest::useBuiltTemplates();
    Chooser c;
    c.show(false);
    // Opens the preview straight from a template's index, with no selection or key press.
    c.controller->openTemplate(c.indexOf("Notes"));
    EXPECT_FALSE(c.controller->manageReturn()); // no creating in manage mode
    c.controller->cancelPreview();
    // The title returns to the manage-mode one, not the create-mode "Choose Template".
    EXPECT_EQ(c.window.windowTitle(), "Templates");
}

TEST(NewDBController, previewRowsJoinIntoOneRoundedBox)
{
    // cellType takes a row and a row count: a single row is Only, otherwise first Top, last
    // Bottom, the rest Middle.
    EXPECT_EQ(TemplatePreviewCell::cellType(0, 1), TemplatePreviewCell::Only);
    EXPECT_EQ(TemplatePreviewCell::cellType(0, 3), TemplatePreviewCell::Top);
    EXPECT_EQ(TemplatePreviewCell::cellType(1, 3), TemplatePreviewCell::Middle);
    EXPECT_EQ(TemplatePreviewCell::cellType(2, 3), TemplatePreviewCell::Bottom);

    const QRectF frame(0, 44, 600, 44);
    // On a 600-wide frame the band spans x 100 to 500; for 0 and 1 it is 45 high against the
    // frame's 44.
    const QRectF top = TemplatePreviewCell::bandPath(frame, 0).boundingRect();
    EXPECT_EQ(top, QRectF(100, 44, 400, 45)); // reaches one point into the next row
    EXPECT_EQ(TemplatePreviewCell::bandPath(frame, 1).boundingRect(), QRectF(100, 44, 400, 45));
    EXPECT_EQ(TemplatePreviewCell::bandPath(frame, 2).boundingRect(), QRectF(100, 44, 400, 44));
    EXPECT_EQ(TemplatePreviewCell::bandPath(frame, 3).boundingRect(), QRectF(100, 44, 400, 44));
    // A value of 7 gives an empty path, so nothing is drawn.
    EXPECT_TRUE(TemplatePreviewCell::bandPath(frame, 7).isEmpty());
    // The picture 10 points in, the label after a square of the row's height.
    EXPECT_EQ(TemplatePreviewCell::pictureRect(frame, QSizeF(28, 28)), QRectF(110, 52, 28, 28));
    // The title starts at x 100 + 44 = 144, and a 20-high title centres at y 44 + (44 - 20) / 2 =
    // 56.
    EXPECT_EQ(TemplatePreviewCell::titleRect(frame, 20), QRectF(144, 56, 355, 20));

    EXPECT_EQ(TemplatePreviewCell::pictureName(FieldType::Main), "SmallTextField");
    EXPECT_EQ(TemplatePreviewCell::pictureName(FieldType::Choose), "PickerField");
    EXPECT_EQ(TemplatePreviewCell::pictureName(FieldType::Separator), "SeparatorField");
    EXPECT_EQ(TemplatePreviewCell::pictureName(FieldType::Phone), "PhoneField");
}

TEST(NewDBController, typingSelectsTheFirstTemplateBeginningWithTheText)
{
    templatetest::useBuiltTemplates();
    Chooser c;
    c.show(true);
    // "co" typed as one burst selects Computers, the first template whose name begins with it.
    c.type("co");
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return c.controller->selectedIndex() == c.indexOf("Computers"); }));
    // After the burst a key starts a new text: "e" alone.
    c.controller->templateList()->selectOnly(0);
    // Calls timeout directly to end the burst without waiting; const_cast is needed because
    // typeAhead is reached only as const.
    const_cast<TypeAhead&>(c.controller->typeAhead()).timeout();
    c.type("e");
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return c.controller->selectedIndex() == c.indexOf("Events"); }));
}

TEST(NewDBController, tilesFollowTheSliderAndItsValueIsKept)
{
    templatetest::useBuiltTemplates();
    // A stored 0 puts the slider at its minimum when the next chooser starts.
    Settings::instance().setValue(SettingsKey::TemplateListViewSize, 0.0);
    {
        Chooser c;
        EXPECT_EQ(c.controller->slider()->value(), c.controller->slider()->minimum());
        c.controller->slider()->setValue(100);
        // At value 100 each tile's grid cell is 191 by 261.
        EXPECT_EQ(c.controller->templateList()->gridSize(), QSize(191, 261));
        // Stores the slider's value, which the second Chooser then reads back.
        c.controller->programEnding();
    }
    EXPECT_EQ(Settings::instance().doubleValue(SettingsKey::TemplateListViewSize), 100.0);
    Chooser again;
    EXPECT_EQ(again.controller->slider()->value(), 100);
}

TEST(NewDBController, renamingAUserTemplateKeepsNamesApart)
{
    const QString models = templatetest::useBuiltTemplates();
    QFile::copy(TemplateLibrary::builtInPath("Books"), QDir(models).filePath("A.cardexoTemplate"));
    QFile::copy(TemplateLibrary::builtInPath("Notes"), QDir(models).filePath("B.cardexoTemplate"));
    Chooser c;
    const int a = c.indexOf("A");
    // Renaming to another user template's name is refused with one Warning alert naming the clash.
    EXPECT_FALSE(c.controller->renameTemplate(a, "B"));
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().last().messageText, "Warning");
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              "The \"B\" template already exists.\nPlease enter a new name");
    // A name beginning with a dot is refused with a Warning alert.
    EXPECT_FALSE(c.controller->renameTemplate(a, ".A"));
    EXPECT_EQ(Alert::TestHook::shown().last().messageText, "Warning");
    // A user template may take a built-in's name; renaming it to the name it already has succeeds
    // too, and neither adds an alert, leaving 2.
    EXPECT_TRUE(c.controller->renameTemplate(a, "Books"));
    EXPECT_TRUE(c.controller->renameTemplate(a, "Books"));
    EXPECT_EQ(Alert::TestHook::shown().size(), 2);
    EXPECT_EQ(c.controller->model()->index(a).data().toString(), "Books");
    // The rename moves the file on disk to the new name.
    EXPECT_TRUE(QFileInfo::exists(QDir(models).filePath("Books.cardexoTemplate")));
}

TEST(NewDBController, deletingAUserTemplateAsksFirst)
{
    const QString models = templatetest::useBuiltTemplates();
    const QString file = QDir(models).filePath("Old.cardexoTemplate");
    QFile::copy(TemplateLibrary::builtInPath("Books"), file);
    Chooser c;
    c.show(false);
    const int old = c.indexOf("Old");
    c.controller->templateList()->selectOnly(old);
    // Queued answer 1 cancels the confirmation, so the file must still exist afterwards.
    Alert::TestHook::pushAnswer(1); // Cancel
    QTest::keyClick(c.controller->templateList(), Qt::Key_Delete);
    EXPECT_EQ(Alert::TestHook::shown().last().messageText,
              "Are you sure you want to delete \"Old\" template?");
    EXPECT_TRUE(QFileInfo::exists(file));
    // Answer 0 confirms: the file is removed and the template leaves the list.
    Alert::TestHook::pushAnswer(0); // OK
    QTest::keyClick(c.controller->templateList(), Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(c.indexOf("Old"), -1);

    // Built-in templates cannot be deleted.
    const int shown = int(Alert::TestHook::shown().size());
    c.controller->templateList()->selectOnly(c.indexOf("Books"));
    EXPECT_FALSE(c.controller->canDeleteSelected());
    QTest::keyClick(c.controller->templateList(), Qt::Key_Delete);
    EXPECT_EQ(Alert::TestHook::shown().size(), shown);
}

TEST(NewDBController, exportingCopiesTheTemplatesOwnFile)
{
    const QString models = templatetest::useBuiltTemplates();
    const QString file = QDir(models).filePath("Mine.cardexoTemplate");
    QFile::copy(TemplateLibrary::builtInPath("Books"), file);
    Chooser c;
    const int mine = c.indexOf("Mine");
    QTemporaryDir out;

    // exportPath adds .cardexoTemplate unless the path already ends with it in exactly that case;
    // the upper-case suffix gets a second one.
    EXPECT_EQ(NewDBController::exportPath("/x/a"), "/x/a.cardexoTemplate");
    EXPECT_EQ(NewDBController::exportPath("/x/a.CARDEXOTEMPLATE"),
              "/x/a.CARDEXOTEMPLATE.cardexoTemplate");
    EXPECT_EQ(NewDBController::exportPath("/x/a.cardexoTemplate"), "/x/a.cardexoTemplate");

    // Replaces the save dialog with one that answers the proposed name inside the temporary
    // folder; reset to empty right after the export.
    NewDBController::setSavePanel(
        [&](QWidget*, const QString& proposed) { return out.filePath(proposed); });
    c.controller->exportTemplate(mine);
    NewDBController::setSavePanel({});
    EXPECT_TRUE(QFileInfo::exists(out.filePath("Mine.cardexoTemplate")));
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              "Database template exported successfully");

    // Choosing the template file itself keeps it.
    EXPECT_TRUE(c.controller->exportTemplateTo(mine, file));
    EXPECT_TRUE(QFileInfo(file).isFile());

    // An existing file is replaced only by a complete copy.
    const QString existing = out.filePath("Old.cardexoTemplate");
    QFile::copy(TemplateLibrary::builtInPath("Notes"), existing);
    // Overwriting an existing file leaves it byte for byte equal to the template and no _temp file
    // beside it.
    EXPECT_TRUE(c.controller->exportTemplateTo(mine, existing));
    const auto bytes = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    EXPECT_EQ(bytes(existing), bytes(file));
    EXPECT_FALSE(QFileInfo::exists(existing + "_temp"));

    // A target inside a missing folder fails and raises a Warning alert.
    EXPECT_FALSE(c.controller->exportTemplateTo(mine, out.filePath("no/such/folder/x")));
    EXPECT_EQ(Alert::TestHook::shown().last().messageText, "Warning");
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              "Error during export of database template");
}

TEST(NewDBController, anAddedTemplateCanBeSelectedAndRenamedAtOnce)
{
    const QString models = templatetest::useBuiltTemplates();
    Chooser c;
    c.show(false);
    const QString file = QDir(models).filePath("Fresh.cardexoTemplate");
    QFile::copy(TemplateLibrary::builtInPath("Books"), file);
    // With both flags set, the added template is selected at once and its name opens for editing.
    c.controller->addTemplate(file, true, true);
    EXPECT_EQ(c.controller->selectedIndex(), 23);
    EXPECT_TRUE(c.controller->templateList()->isEditing());
    EXPECT_TRUE(c.controller->templateExists("Fresh"));
    c.controller->reloadCustomTemplates();
    // After reloading the user templates from disk, the library holds 24 entries.
    EXPECT_EQ(c.controller->library().count(), 24);
}
