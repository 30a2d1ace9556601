#include "SectionFixture.h"

#include "AppearanceController.h"
#include "AppearancePanel.h"
#include "CardListModel.h"
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "FontPanelButton.h"
#include "GroupCommands.h"
#include "GroupsBarButton.h"
#include "GroupsBarController.h"
#include "GroupsBarView.h"
#include "MenuCommandTag.h"
#include "RecordOutputCommands.h"
#include "UseSectionController.h"

#include <QAction>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using sectiontest::SectionTest;

namespace {

// The areas wired into the section: groups bar and group commands, output, appearance panel.
class SectionAreasTest : public SectionTest {
protected:
    // Ann, Bob, Cy listed by name; the group "Friends" holds Bob and Cy.
    void openWithGroup()
    {
        for (const char* name : {"Cy", "Ann", "Bob"})
            ids.insert(QString::fromLatin1(name), addRecord(QString::fromLatin1(name)));
        db.setSortingParameters({mainId, 0});
        ASSERT_TRUE(db.loadDbData());
        RecordList members;
        for (const RecordPtr& record : db.dbData())
            if (record->recId != ids.value("Ann"))
                members.append(record);
        ASSERT_TRUE(db.createGroup(QStringLiteral("Friends"), members, 0));
        open();
    }
    QStringList barTitles() const
    {
        QStringList titles;
        for (GroupsBarButton* button : section->groupsBar()->bar()->items())
            titles.append(button->title());
        return titles;
    }

    QHash<QString, qint64> ids;
};

TEST_F(SectionAreasTest, theBarShowsTheGroupsAndAClickNarrowsTheListedRecords)
{
    openWithGroup();
    EXPECT_EQ(barTitles(), (QStringList{"All", "Friends"}));
    GroupsBarView* bar = section->groupsBar()->bar();
    EXPECT_EQ(bar->selectedItem(), 0);
    EXPECT_TRUE(section->view()->isAncestorOf(bar));
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy"}));

    bar->buttonSelected(bar->items().at(1));
    EXPECT_EQ(section->selectedGroupPosition(), 1);
    EXPECT_EQ(listedNames(), (QStringList{"Bob", "Cy"}));
    EXPECT_EQ(section->cardListModel()->rowCount(), 2);
    EXPECT_EQ(shownRecordId(), ids.value("Bob"));

    bar->buttonSelected(bar->items().at(0));
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy"}));
}

TEST_F(SectionAreasTest, recordsDroppedOnAGroupJoinItAndANewGroupReachesTheBar)
{
    openWithGroup();
    emit section->groupsBar()->recordsDropped({0}, 1); // Ann
    EXPECT_EQ(document->store().groups().at(0).records.size(), 3);
    section->selectGroupPosition(1);
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy"}));

    ASSERT_TRUE(document->store().createGroup(QStringLiteral("Work"), {}, 1));
    document->groupsWereChanged();
    EXPECT_EQ(barTitles(), (QStringList{"All", "Friends", "Work"}));
}

TEST_F(SectionAreasTest, theRecordContextMenuActsThroughTheSection)
{
    openWithGroup();
    std::unique_ptr<QMenu> menu(section->groupCommands()->contextMenuForRightClick(2, nullptr));
    ASSERT_TRUE(menu);
    EXPECT_EQ(section->selectedRows(), QList<int>{2});
    QAction* duplicate = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Duplicate Record"))
            duplicate = action;
    ASSERT_TRUE(duplicate);
    duplicate->trigger();
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy", "Cy"}));
    EXPECT_EQ(storedRecordCount(), 4);
}

TEST_F(SectionAreasTest, outputCommandsValidateThroughTheSectionAndPrintAtTheFormWidth)
{
    openWithGroup();
    QAction action;
    section->selectRows({});
    EXPECT_FALSE(section->validate(MenuPrint, action));
    EXPECT_FALSE(section->validate(MenuMailRecordsAsText, action));
    section->selectRows({0, 1});
    EXPECT_TRUE(section->validate(MenuPrint, action));
    EXPECT_TRUE(section->validate(MenuMailRecordsAsPDF, action));
    ASSERT_TRUE(section->validate(MenuExportRecord, action));
    EXPECT_EQ(action.text(), QStringLiteral("Export Records…"));

    section->selectRows({0});
    EXPECT_GT(section->cardFormWidth(), 0);
    const QString pdf = dir->filePath(QStringLiteral("records.pdf"));
    ASSERT_TRUE(section->outputCommands()->writePdf(pdf, PrintOptions{}));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    section->showDBAsTable();
    EXPECT_EQ(section->cardFormWidth(), 0);
}

TEST_F(SectionAreasTest, theAppearancePanelSitsUnderTheListAndItsChangesReachTheForm)
{
    openWithGroup();
    AppearancePanel* panel = section->appearancePanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(section->view()->isAncestorOf(panel));
    EXPECT_TRUE(section->view()->isAncestorOf(panel->panelButton()));
    section->enableFontButton(true);
    EXPECT_TRUE(panel->panelButton()->isEnabled());

    panel->colorChosen(AppearanceController::Color::Text, QColor(Qt::red));
    EXPECT_EQ(document->store().getTextColor(), QColor(Qt::red));
    FieldEditor* name = editor(mainId);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->look().textColor, QColor(Qt::red));

    section->showDBAsTable();
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(SectionAreasTest, aClosedAppearancePanelLeavesNoScrollBarUnderTheList)
{
    openWithGroup();
    AppearancePanel* panel = section->appearancePanel();
    ASSERT_TRUE(panel);
    section->enableFontButton(true);
    auto* scroll = qobject_cast<QScrollArea*>(panel->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    // The panel is wider than the list beside the form.
    ASSERT_GT(panel->minimumSizeHint().width(), scroll->viewport()->width());
    const auto barShown = [&] { return scroll->horizontalScrollBar()->isVisible(); };
    EXPECT_FALSE(barShown());
    EXPECT_EQ(scroll->height(), 0);

    panel->panelButton()->click();
    QTRY_VERIFY(scroll->height() > scroll->horizontalScrollBar()->height());
    QTRY_VERIFY(barShown());

    panel->panelButton()->click();
    QTRY_COMPARE(scroll->height(), 0);
    EXPECT_FALSE(barShown());
}

} // namespace
