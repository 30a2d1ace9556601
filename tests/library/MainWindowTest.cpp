#include "DBList.h"
#include "DBListModel.h"
#include "LibraryTestSupport.h"
#include "OpenSectionController.h"
#include "TestSupport.h"

#include "MainController.h"
#include "NavigationController.h"
#include "Settings.h"

#include <QMainWindow>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace librarytest;

TEST(MainWindow, theLibraryIsTheRootOfTheMainWindowAndSavesItsStateAtQuit)
{
    const QString folder = freshDatabasesFolder();
    makeBundle(folder, "Books.cardexo", 1000, 5);
    makeFile(folder, "stray.txt");
    NavigationController::setAnimationDuration(0);
    Settings::instance().remove("DBListViewSize");
    OpenSectionController::registerWithShell();

    MainController main;
    main.buildInterface();
    main.applicationDidFinishLaunching();
    auto* library = dynamic_cast<OpenSectionController*>(main.openSectionController());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->openView()->parentWidget(), main.libraryContainer());
    EXPECT_EQ(library->libraryWindow(), main.mainWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.mainWindow()));
    EXPECT_EQ(library->databasesList(), QStringList{"Books.cardexo"});
    EXPECT_EQ(folderEntries(folder), QStringList{"Books.cardexo"});
    EXPECT_EQ(library->openView()->size(), main.libraryContainer()->size());

    // Escape on the library is left to the window.
    EXPECT_FALSE(library->manageEscape());

    library->slider()->setValue(90);
    main.applicationWillTerminate();
    EXPECT_DOUBLE_EQ(Settings::instance().doubleValue("DBListViewSize"), 90);
    EXPECT_TRUE(Settings::instance().contains("DBsWindowInfo"));
}
