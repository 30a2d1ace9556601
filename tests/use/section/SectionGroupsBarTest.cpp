/*
 * Checks that groups-bar commands answered through a prompt survive the bar being rebuilt
 * underneath them. SetUp resets Alert's test hook and makes each prompt spin a modal loop; answers
 * are queued before the command starts. The test then asserts that every queued answer was used
 * and that the group table holds the expected names. After each command the "+" button's menu must
 * still open.
 */
#include "SectionFixture.h"

#include "Alert.h"
#include "DatabaseDocument.h"
#include "GroupsBarButton.h"
#include "GroupsBarView.h"
#include "UseSectionController.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using sectiontest::SectionTest;

namespace {

// The groups bar's commands answered after a modal event loop, as a person answers them: the
// bar is rebuilt under the menu, button or prompt that started the command.
struct BarCommandCase {
    const char* name;
    // Picks which menu gets the right-click: the group button's own menu, or the one the "Groups"
    // or "+" button shows.
    bool fromGroupButton; // the group button's own menu, else the "Groups" or "+" button's
    const char* item;
    // The answer queued for the prompt, a number and a text, consumed when the command's prompt
    // runs.
    AlertResult answer;
    // The group names expected in the group table after the command.
    QStringList groupsAfter;
};

class SectionGroupsBarTest : public SectionTest,
                             public ::testing::WithParamInterface<BarCommandCase> {
protected:
    void SetUp() override
    {
        SectionTest::SetUp();
        // Clears answers left over from an earlier test.
        Alert::TestHook::reset();
        // The prompt runs a modal event loop, so the bar can be rebuilt while the command that
        // opened it is still running.
        Alert::TestHook::setRunsModalLoop(true);
    }
    void TearDown() override
    {
        // The hook is reset before the base tear-down.
        Alert::TestHook::reset();
        SectionTest::TearDown();
    }
    GroupsBarView* bar() const
    {
        // Looked up by object name each time; null when no such child exists, which the test
        // asserts against.
        return section->view()->findChild<GroupsBarView*>(QStringLiteral("groupsBar"));
    }
    QStringList groupNames() const
    {
        QStringList names;
        // Names come in the group table's order.
        for (const GroupEntry& group : document->store().groupTable().groups())
            names.append(group.name);
        return names;
    }
    // Clicks the item of the open pop-up menu as the mouse does.
    static void choose(const QString& title)
    {
        // The open pop-up menu is the active popup widget; a fatal assertion here leaves only this
        // helper.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == title)
                chosen = action;
        ASSERT_NE(chosen, nullptr) << title.toStdString();
        const QPoint at = menu->actionGeometry(chosen).center();
        // Moving the mouse first makes the action active before the click, as hovering does.
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_P(SectionGroupsBarTest, aCommandStartedFromTheBarOutlivesTheBarsRebuild)
{
    const BarCommandCase& c = GetParam();
    addRecord(QStringLiteral("Ann"));
    ASSERT_TRUE(db.records().loadDbData());
    if (c.fromGroupButton) {
        // With the "Friends" group the bar has two items and item 1 is that group's button,
        // asserted below.
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Friends"), {}, 0));
    }
    open();
    ASSERT_NE(bar(), nullptr);
    Alert::TestHook::pushAnswer(c.answer);
    if (c.fromGroupButton) {
        ASSERT_EQ(bar()->items().size(), 2);
        QTest::mouseClick(bar()->items().at(1), Qt::RightButton);
    } else {
        // The void button opens the menu offering "New Group".
        bar()->voidButton()->click();
    }
    choose(QString::fromUtf8(c.item));
    QApplication::processEvents();
    // No answer is left unused, so the command did reach its prompt.
    EXPECT_EQ(Alert::TestHook::pendingAnswers(), 0);
    EXPECT_EQ(groupNames(), c.groupsAfter);

    // The bar and its menus go on working.
    bar()->plusButton()->click();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->close();
    QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(
    GroupsBar, SectionGroupsBarTest,
    ::testing::Values(
        BarCommandCase{"NewGroupWithAnEmptyName", false, "New Group", {0, QString()}, {}},
        BarCommandCase{"NewGroupNamed", false, "New Group", {0, "Work"}, {"Work"}},
        BarCommandCase{"NewGroupEscaped", false, "New Group", {1, QString()}, {}},
        BarCommandCase{"RenameFromTheGroupButton", true, "Rename Group…", {0, "Pals"}, {"Pals"}},
        BarCommandCase{"DeleteFromTheGroupButton", true, "Delete Group…", {0, QString()}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A double-click on the group's button renames it through a prompt answered "Pals"; the rebuilt
// bar must show the new title.
TEST_F(SectionGroupsBarTest, aDoubleClickRenamesTheGroupWhoseButtonTheBarThenReplaces)
{
    addRecord(QStringLiteral("Ann"));
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Friends"), {}, 0));
    open();
    Alert::TestHook::pushAnswer(0, QStringLiteral("Pals"));
    QTest::mouseDClick(bar()->items().at(1), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(groupNames(), QStringList{QStringLiteral("Pals")});
    ASSERT_EQ(bar()->items().size(), 2);
    // The button at index 1 after the rebuild must carry the new name.
    EXPECT_EQ(bar()->items().at(1)->title(), QStringLiteral("Pals"));
}

} // namespace
