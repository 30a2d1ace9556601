#include "DBWindowManager.h"
#include "DBWindow.h"
#include "DBWindowManagerDelegate.h"
#include "PlaceholderSections.h"
#include "ShellServices.h"
#include "ShellTestSupport.h"
#include "StructureSectionInterface.h"
#include "UseSectionInterface.h"

#include "DBManager.h"

#include "Alert.h"
#include "MainThread.h"
#include "TestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the sections were asked, in order, and whether every call came on the main thread.
struct SectionLog {
    QStringList calls;
    bool offMainThread = false;
    qsizetype recordsAtHandOver = -1;
    void add(const QString& call)
    {
        offMainThread = offMainThread || !MainThread::isCurrent();
        calls.append(call);
    }
};

// What the test does not watch stays as the empty sections have it.
class RecordingUseSection : public EmptyUseSection {
public:
    explicit RecordingUseSection(std::shared_ptr<SectionLog> log) : log_(std::move(log)) {}
    void setSearchField(QLineEdit*) override { log_->add(QStringLiteral("use.setSearchField")); }
    void setDBManager(DBManager* db) override
    {
        log_->add(QStringLiteral("use.setDBManager"));
        log_->recordsAtHandOver = db ? db->dbData().size() : -1;
    }
    void loadDB() override { log_->add(QStringLiteral("use.loadDB")); }
    void setShowCreatedEditedDateFields(bool) override
    {
        log_->add(QStringLiteral("use.setShowCreatedEditedDateFields"));
    }
    void enableFontButton(bool on) override
    {
        log_->add(QStringLiteral("use.enableFontButton:%1").arg(on));
    }
    bool hasChangesToSave() override
    {
        log_->add(QStringLiteral("use.hasChangesToSave"));
        return false;
    }
    void cleanUndoRedoArrays() override { log_->add(QStringLiteral("use.cleanUndoRedoArrays")); }
    void undo() override { log_->add(QStringLiteral("use.undo")); }
    void redo() override { log_->add(QStringLiteral("use.redo")); }
    bool canUndo() override { return true; }
    bool canRedo() override { return true; }
    void addRecord() override { log_->add(QStringLiteral("use.addRecord")); }
    bool canDeleteRecords() override { return true; }
    bool canAddRecord() override { return true; }
    int numberOfSelectedRecords() override { return 3; }

private:
    std::shared_ptr<SectionLog> log_;
};

class RecordingStructureSection : public EmptyStructureSection {
public:
    explicit RecordingStructureSection(std::shared_ptr<SectionLog> log) : log_(std::move(log)) {}
    void setDelegate(StructureSectionDelegate* d) override
    {
        log_->add(QStringLiteral("structure.setDelegate"));
        delegate = d;
    }
    void setDBManager(DBManager*) override { log_->add(QStringLiteral("structure.setDBManager")); }
    void loadDB() override { log_->add(QStringLiteral("structure.loadDB")); }
    void undo() override { log_->add(QStringLiteral("structure.undo")); }
    void redo() override { log_->add(QStringLiteral("structure.redo")); }
    bool hasChangesToSave() override
    {
        log_->add(QStringLiteral("structure.hasChangesToSave"));
        return false;
    }
    StructureSectionDelegate* delegate = nullptr;

private:
    std::shared_ptr<SectionLog> log_;
};

// The library's side: drops the manager when its window closes, as the library does.
class OwningDelegate : public DBWindowManagerDelegate {
public:
    std::unique_ptr<DBWindowManager> manager;
    int closes = 0;
    int databaseRequests = 0;
    void closeDB(DBWindowManager* m) override
    {
        ++closes;
        if (manager.get() == m)
            manager.reset();
    }
    void showDatabasesWindow() override { ++databaseRequests; }
};

struct WindowFixture : ::testing::Test {
    std::shared_ptr<SectionLog> log = std::make_shared<SectionLog>();
    OwningDelegate delegate;

    void SetUp() override
    {
        Alert::TestHook::reset();
        Alert::TestHook::enable();
        auto sectionLog = log;
        ShellServices::shared().makeUseSection = [sectionLog](DBWindowManager&) {
            return std::make_unique<RecordingUseSection>(sectionLog);
        };
        ShellServices::shared().makeStructureSection = [sectionLog](DBWindowManager&) {
            return std::make_unique<RecordingStructureSection>(sectionLog);
        };
    }

    void TearDown() override
    {
        delegate.manager.reset();
        EXPECT_TRUE(shelltest::waitForLoads());
        QCoreApplication::processEvents();
    }

    DBWindowManager* open(const QString& name, const DBWindowInfo* info = nullptr)
    {
        delegate.manager = std::make_unique<DBWindowManager>(name);
        if (info)
            delegate.manager->setWindowInfo(*info);
        delegate.manager->loadDb();
        delegate.manager->setMainController(&delegate);
        return delegate.manager.get();
    }

    bool waitLoaded(DBWindowManager* m)
    {
        return testsupport::waitUntil([m] { return m->isLoaded() || m->loadFailed(); }, 20000);
    }
};

} // namespace

TEST_F(WindowFixture, loadsOnAWorkerThreadAndHandsTheStoreOverOnTheMainThread)
{
    shelltest::makeBundle(QStringLiteral("People.cardexo"),
                          {QStringLiteral("Ada"), QStringLiteral("Grace")});
    DBWindowManager* m = open(QStringLiteral("People.cardexo"));
    // Before the load ends: no toolbar, the controls disabled, nothing handed over.
    EXPECT_FALSE(m->useToolbar()->isVisible());
    EXPECT_FALSE(m->defineButton()->isEnabled());
    EXPECT_FALSE(m->searchField()->isEnabled());
    EXPECT_EQ(m->window()->windowTitle(), QStringLiteral("People"));
    ASSERT_TRUE(waitLoaded(m));
    ASSERT_TRUE(m->isLoaded());

    EXPECT_FALSE(log->offMainThread);
    EXPECT_EQ(log->recordsAtHandOver, 2); // records were read before the hand-over
    const QStringList expected{QStringLiteral("use.setSearchField"),
                               QStringLiteral("use.setDBManager"),
                               QStringLiteral("use.loadDB"),
                               QStringLiteral("structure.setDelegate"),
                               QStringLiteral("structure.setDBManager"),
                               QStringLiteral("structure.loadDB"),
                               QStringLiteral("use.setShowCreatedEditedDateFields"),
                               QStringLiteral("use.enableFontButton:1")};
    EXPECT_EQ(log->calls, expected);
    EXPECT_EQ(m->db()->dbName(), QStringLiteral("People.cardexo"));
    EXPECT_EQ(m->contentView(), m->useView());
    EXPECT_EQ(m->currentSection(), 0);
    EXPECT_TRUE(m->useToolbar()->isVisible());
    EXPECT_TRUE(m->canPerformFind());
    EXPECT_TRUE(m->canSwitchToDefine());
    EXPECT_TRUE(m->databasesButton()->isEnabled());
    EXPECT_TRUE(m->shareButton()->isEnabled());
    EXPECT_TRUE(m->sortingButton()->isEnabled());
}

TEST_F(WindowFixture, savedStateWithDefineFieldsOpensThereWithSearchDisabled)
{
    shelltest::makeBundle(QStringLiteral("Stock.cardexo"));
    DBWindowInfo info;
    info.name = QStringLiteral("Stock.cardexo");
    info.section = 1;
    DBWindowManager* m = open(info.name, &info);
    ASSERT_TRUE(waitLoaded(m));
    EXPECT_EQ(m->currentSection(), 1);
    EXPECT_EQ(m->contentView(), m->structureView());
    EXPECT_TRUE(m->defineToolbar()->isVisible());
    EXPECT_FALSE(m->canPerformFind());
    EXPECT_FALSE(m->canManageGroups());
    // The Use section's questions answer no while Define Fields is shown.
    EXPECT_FALSE(m->canAddRecord());
    EXPECT_FALSE(m->canDeleteRecords());
    EXPECT_EQ(m->numberOfSelectedRecords(), 0);
    EXPECT_EQ(m->windowInfo().section, 1);
    EXPECT_FALSE(m->sortingButton()->isEnabled());

    // Switching to Use turns on what a window that opened in Use has on.
    log->calls.clear();
    m->switchSection();
    EXPECT_TRUE(m->sortingButton()->isEnabled());
    EXPECT_TRUE(m->viewsButton()->isEnabled());
    EXPECT_TRUE(m->canPerformFind());
    EXPECT_TRUE(log->calls.contains(QStringLiteral("use.enableFontButton:1")));
}

TEST_F(WindowFixture, switchingSectionsCommitsEditsAndRoutesUndoToTheSectionShown)
{
    shelltest::makeBundle(QStringLiteral("Notes.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Notes.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    log->calls.clear();
    EXPECT_TRUE(m->canAddRecord());
    EXPECT_EQ(m->numberOfSelectedRecords(), 3);

    m->switchSection();
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("use.hasChangesToSave"),
                                       QStringLiteral("use.cleanUndoRedoArrays")}));
    EXPECT_EQ(m->currentSection(), 1);
    EXPECT_EQ(m->contentView(), m->structureView());
    EXPECT_FALSE(m->canPerformFind());
    log->calls.clear();
    m->undo();
    m->redo();
    EXPECT_FALSE(m->canUndo()); // the structure editor's answer, not the Use section's
    EXPECT_EQ(log->calls,
              (QStringList{QStringLiteral("structure.undo"), QStringLiteral("structure.redo")}));

    log->calls.clear();
    m->switchSection();
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("structure.hasChangesToSave"),
                                       QStringLiteral("use.enableFontButton:1")}));
    EXPECT_EQ(m->currentSection(), 0);
    EXPECT_TRUE(m->canPerformFind());
    EXPECT_TRUE(m->canUndo());
    m->undo();
    EXPECT_EQ(log->calls.last(), QStringLiteral("use.undo"));
}

TEST_F(WindowFixture, closingDuringTheLoadIsHarmless)
{
    shelltest::makeBundle(QStringLiteral("Quick.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Quick.cardexo"));
    EXPECT_TRUE(m->closeDB());
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(delegate.manager, nullptr);
    ASSERT_TRUE(shelltest::waitForLoads());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The result of the load was dropped: no section got the store.
    EXPECT_FALSE(log->calls.contains(QStringLiteral("use.setDBManager")));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
}

TEST_F(WindowFixture, closeIsRefusedWhileASheetIsOpen)
{
    shelltest::makeBundle(QStringLiteral("Sheet.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Sheet.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    QPointer<DBWindow> window = m->window();
    auto* sheet = new QDialog(window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    EXPECT_FALSE(m->closeDB());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate.closes, 0);
    sheet->close();
    EXPECT_TRUE(m->closeDB());
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(delegate.manager, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(WindowFixture, aDamagedBundleShowsTheAlertAndTheWindowStillCloses)
{
    shelltest::makeDamagedBundle(QStringLiteral("Broken.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Broken.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    EXPECT_TRUE(m->loadFailed());
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().at(0).informativeText,
              QStringLiteral("The database “Broken.cardexo” is damaged and could not be opened."));
    EXPECT_FALSE(log->calls.contains(QStringLiteral("use.setDBManager")));
    EXPECT_FALSE(m->defineButton()->isEnabled());
    EXPECT_TRUE(m->closeDB());
    EXPECT_EQ(delegate.closes, 1);
}

TEST_F(WindowFixture, aNameThatLeavesTheDatabasesFolderIsNotOpened)
{
    DBWindowManager* m = open(QStringLiteral("../Elsewhere.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    EXPECT_TRUE(m->loadFailed());
    EXPECT_EQ(Alert::TestHook::shown().size(), 1);
}

TEST_F(WindowFixture, savedFrameRoundTripsWithoutCreeping)
{
    shelltest::makeBundle(QStringLiteral("Frames.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Frames.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    const QRect frame(120, 90, 1000, 700);
    m->window()->setGeometry(frame);
    DBWindowInfo info = m->windowInfo();
    EXPECT_EQ(info.frame, QRectF(120, 90, 1000, 646));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(m->closeDB());
        m = open(QStringLiteral("Frames.cardexo"), &info);
        ASSERT_TRUE(waitLoaded(m));
        EXPECT_EQ(m->window()->geometry(), frame) << "round " << round;
        info = DBWindowInfo::fromMap(m->windowInfo().toMap());
    }
}

TEST_F(WindowFixture, structureEditorReloadsReachTheUseSection)
{
    shelltest::makeBundle(QStringLiteral("Reload.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Reload.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    m->switchSection();
    log->calls.clear();
    m->reloadDbStructure();
    EXPECT_EQ(log->calls,
              (QStringList{QStringLiteral("use.loadDB"), QStringLiteral("use.enableFontButton:0"),
                           QStringLiteral("use.setShowCreatedEditedDateFields")}));
    log->calls.clear();
    m->reloadDbData();
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("use.loadDB"),
                                       QStringLiteral("use.setShowCreatedEditedDateFields")}));
    EXPECT_EQ(m->db()->dbData().size(), 1);
}

TEST_F(WindowFixture, databasesButtonAsksTheLibraryToShowItself)
{
    shelltest::makeBundle(QStringLiteral("Lib.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Lib.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    m->databasesButton()->click();
    EXPECT_EQ(delegate.databaseRequests, 1);
}
