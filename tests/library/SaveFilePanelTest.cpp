// The save dialog is the desktop's (Qt's own where the desktop offers none, as here) and opens
// where the last save went, never in the program's working folder.
#include "SaveFilePanel.h"
#include "TestSupport.h"

#include "DialogFolders.h"

#include <QDir>
#include <QFileDialog>

#include <gtest/gtest.h>

TEST(SaveFilePanelDialog, opensWhereTheLastSaveWentAndRemembersTheNext)
{
    // An empty panel makes choose() open the real QFileDialog, which the handler below can find.
    SaveFilePanel::setPanel({});
    const QString exports = testsupport::homeFolder() + QStringLiteral("/Exports");
    const QString elsewhere = testsupport::homeFolder() + QStringLiteral("/Elsewhere");
    ASSERT_TRUE(QDir().mkpath(exports));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // Remembering a file inside Exports makes Exports the start folder for the next export dialog.
    DialogFolders::remember(DialogFolders::Kind::Export, exports + QStringLiteral("/Old.csv"));

    QString openedIn;
    // The handler runs once the modal dialog shows. It records the dialog's folder, checks that
    // the native dialog is not turned off, picks a file in Elsewhere and accepts.
    const auto answer = testsupport::onceModal("QFileDialog", [&](QWidget* widget) {
        auto* dialog = static_cast<QFileDialog*>(widget);
        openedIn = dialog->directory().absolutePath();
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        dialog->selectFile(elsewhere + QStringLiteral("/People.csv"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::optional<QString> chosen = SaveFilePanel::choose(
        nullptr, QStringLiteral("People"), QStringLiteral("CSV (*.csv)"), QStringLiteral(".csv"));
    EXPECT_EQ(openedIn, exports);
    EXPECT_NE(openedIn, QDir::currentPath());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, elsewhere + QStringLiteral("/People.csv"));
    // After the save, the start folder follows the chosen file to Elsewhere.
    EXPECT_EQ(DialogFolders::startFolder(DialogFolders::Kind::Export), elsewhere);
}
