/*
 * Drives DBWindowManager through its whole life: loading a database bundle, handing the store to
 * its two sections, switching between them, routing undo, closing, failing on damaged or
 * out-of-folder names, saving its frame and holding its bundle. Recording sections built by
 * SectionFactories append each call to a SectionLog shared through a shared_ptr, so the log
 * outlives the sections the manager destroys. The fixture opens a manager owned by OwningDelegate,
 * which destroys it when closeDB is reported, as the library does. The loaded state is waited for
 * through polling, because the load runs on a worker and reports back later.
 */
#include "DBWindowManager.h"
#include "DBWindow.h"
#include "DBWindowManagerDelegate.h"
#include "MenuCommandTag.h"
#include "PlaceholderSections.h"
#include "SectionFactories.h"
#include "SectionHost.h"
#include "ShellTestSupport.h"
#include "StructureSectionInterface.h"
#include "UseSectionInterface.h"

#include "DBManager.h"
#include "DatabaseDocument.h"
#include "OpenBundles.h"

#include "Alert.h"
#include "MainThread.h"
#include "TestSupport.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <optional>

#include <memory>

namespace {

// What the sections were asked, in order, and whether every call came on the main thread.
struct SectionLog {
    // Section calls in the order they arrived.
    QStringList calls;
    // Sticky flag: once any call lands off the main thread it stays true.
    bool offMainThread = false;
    // -1 means no hand-over happened yet or the document was null, which keeps a real count of 0
    // distinct from "never called".
    qsizetype recordsAtHandOver = -1;
    int runningLoadsAtHandOver = -1;
    QLineEdit* searchFieldAtHandOver = nullptr;
    // Checks the thread before appending, so every logged call is also tested for the thread it
    // came on.
    void add(const QString& call)
    {
        offMainThread = offMainThread || !MainThread::isCurrent();
        calls.append(call);
    }
};

// What the test does not watch stays as the empty sections have it.
class RecordingUseSection : public EmptyUseSection {
public:
    // Holds the host by reference, so the host must outlive the section. The manager gives out the
    // host that creates the section.
    explicit RecordingUseSection(std::shared_ptr<SectionLog> log, SectionHost& host)
        : log_(std::move(log)), host_(host)
    {
    }
    void loadDocument(DatabaseDocument* document) override
    {
        log_->add(QStringLiteral("use.loadDocument"));
        // Snapshots the records, running loads and search field at the moment of hand-over, so
        // tests can tell what was ready before loadDocument ran.
        log_->recordsAtHandOver = document ? document->store().records().dbData().size() : -1;
        log_->runningLoadsAtHandOver = DBWindowManager::runningLoads();
        log_->searchFieldAtHandOver = host_.searchField();
    }
    void setShowCreatedEditedDateFields(bool) override
    {
        log_->add(QStringLiteral("use.setShowCreatedEditedDateFields"));
    }
    void enableFontButton(bool on) override
    {
        log_->add(QStringLiteral("use.enableFontButton:%1").arg(on));
    }
    // Returns false so switching sections is never held up by unsaved work. The call is still
    // logged, so tests can see it was asked.
    bool hasChangesToSave() override
    {
        log_->add(QStringLiteral("use.hasChangesToSave"));
        return false;
    }
    // Accepts only MenuAddRecord. This lets tests tell the manager's own gating, which happens
    // while Define Fields is shown, apart from the section's answer.
    bool validate(int tag, QAction&) override { return tag == MenuAddRecord; }
    void perform(int tag) override { log_->add(QStringLiteral("use.perform:%1").arg(tag)); }

private:
    std::shared_ptr<SectionLog> log_;
    SectionHost& host_;
};

class RecordingStructureSection : public EmptyStructureSection {
public:
    // Logs only loading and the unsaved-changes question. Every other call falls through to the
    // empty section.
    explicit RecordingStructureSection(std::shared_ptr<SectionLog> log) : log_(std::move(log)) {}
    void loadDocument(DatabaseDocument*) override
    {
        log_->add(QStringLiteral("structure.loadDocument"));
    }
    bool hasChangesToSave() override
    {
        log_->add(QStringLiteral("structure.hasChangesToSave"));
        return false;
    }

private:
    std::shared_ptr<SectionLog> log_;
};

// An undo entry that says in the log what it undid and redid.
class LoggedCommand : public QUndoCommand {
public:
    LoggedCommand(std::shared_ptr<SectionLog> log, QString name)
        : QUndoCommand(name), log_(std::move(log)), name_(std::move(name))
    {
    }
    void undo() override { log_->add(name_ + QStringLiteral(".undo")); }
    // QUndoStack::push calls redo at once. first_ skips logging that call, so only redos after an
    // undo appear in the log.
    void redo() override
    {
        if (!first_)
            log_->add(name_ + QStringLiteral(".redo"));
        first_ = false;
    }

private:
    std::shared_ptr<SectionLog> log_;
    QString name_;
    bool first_ = true;
};

// The library's side: drops the manager when its window closes, as the library does.
class OwningDelegate : public DBWindowManagerDelegate {
public:
    std::unique_ptr<DBWindowManager> manager;
    int closes = 0;
    int databaseRequests = 0;
    // Destroys the owned manager only when the closing one is the one held, so a report from
    // another manager cannot drop it. After this the fixture's raw pointer to it dangles.
    void closeDB(DBWindowManager* m) override
    {
        ++closes;
        if (manager.get() == m)
            manager.reset();
    }
    void showDatabasesWindow() override { ++databaseRequests; }
};

// Each test gets a fresh log, section factories that write to it, and a delegate that owns the
// manager under test.
struct WindowFixture : ::testing::Test {
    std::shared_ptr<SectionLog> log = std::make_shared<SectionLog>();
    SectionFactories sections;
    OwningDelegate delegate;

    void SetUp() override
    {
        // Resets and enables the alert hook, so alerts from earlier tests are cleared and later
        // ones can be read from Alert::TestHook::shown().
        Alert::TestHook::reset();
        Alert::TestHook::enable();
        // The lambdas copy the shared log rather than capturing the fixture, so every section
        // built during the test writes to the same log.
        auto sectionLog = log;
        sections.makeUseSection = [sectionLog](SectionHost& host, DatabaseDocument&) {
            return std::make_unique<RecordingUseSection>(sectionLog, host);
        };
        sections.makeStructureSection = [sectionLog](SectionHost&, DatabaseDocument&) {
            return std::make_unique<RecordingStructureSection>(sectionLog);
        };
    }

    void TearDown() override
    {
        // The manager goes first so any running load loses its window. Waiting for loads then
        // keeps a worker from one test running into the next, and processEvents delivers what the
        // workers posted.
        delegate.manager.reset();
        EXPECT_TRUE(shelltest::waitForLoads());
        QCoreApplication::processEvents();
    }

    // Saved info is set before loadDb so the load starts with that section and frame. The returned
    // pointer is only valid until the delegate drops the manager.
    DBWindowManager* open(const QString& name, const DBWindowInfo* info = nullptr)
    {
        delegate.manager = std::make_unique<DBWindowManager>(name, nullptr, sections);
        if (info)
            delegate.manager->setWindowInfo(*info);
        delegate.manager->loadDb();
        delegate.manager->setMainController(&delegate);
        return delegate.manager.get();
    }

    bool waitLoaded(DBWindowManager* m)
    {
        // Stops on success or failure alike, with a 20-second timeout, so callers must still check
        // isLoaded themselves.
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
    // The title leaves out the bundle's extension.
    EXPECT_EQ(m->window()->windowTitle(), QStringLiteral("People"));
    ASSERT_TRUE(waitLoaded(m));
    ASSERT_TRUE(m->isLoaded());

    EXPECT_FALSE(log->offMainThread);
    EXPECT_EQ(log->recordsAtHandOver, 2); // records were read before the hand-over
    EXPECT_EQ(log->searchFieldAtHandOver, m->searchField());
    // Use gets the document before Structure, and the date-field and font settings follow the
    // hand-over.
    const QStringList expected{QStringLiteral("use.loadDocument"),
                               QStringLiteral("structure.loadDocument"),
                               QStringLiteral("use.setShowCreatedEditedDateFields"),
                               QStringLiteral("use.enableFontButton:1")};
    EXPECT_EQ(log->calls, expected);
    EXPECT_EQ(m->db()->dbName(), QStringLiteral("People.cardexo"));
    // Without saved info a window opens in section 0, the Use section.
    EXPECT_EQ(m->contentView(), m->useView());
    EXPECT_EQ(m->currentSection(), 0);
    EXPECT_TRUE(m->useToolbar()->isVisible());
    EXPECT_TRUE(m->canPerformFind());
    EXPECT_TRUE(m->canSwitchToDefine());
    EXPECT_TRUE(m->databasesButton()->isEnabled());
    EXPECT_TRUE(m->shareButton()->isEnabled());
    EXPECT_TRUE(m->sortingButton()->isEnabled());
}

// The clear button of the search field stands hidden while the field is empty, as the field
// keeps it: shown, it is drawn (transparent) and reads its icon file on the window's first paint.
TEST_F(WindowFixture, theSearchFieldsClearButtonShowsOnlyWhileItHoldsText)
{
    shelltest::makeBundle(QStringLiteral("People.cardexo"), {QStringLiteral("Ada")});
    DBWindowManager* m = open(QStringLiteral("People.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    QLineEdit* field = m->searchField();
    // Finds the clear button by its action text among the field's tool buttons, since the field
    // creates it itself.
    QToolButton* clear = nullptr;
    for (QToolButton* button : field->findChildren<QToolButton*>())
        if (button->defaultAction() &&
            button->defaultAction()->text() == QStringLiteral("Clear Search"))
            clear = button;
    ASSERT_NE(clear, nullptr);
    // isVisibleTo asks about the button relative to the field, so the answer does not depend on
    // whether the window itself is on screen.
    EXPECT_FALSE(clear->isVisibleTo(field));

    field->setText(QStringLiteral("Ada"));
    EXPECT_TRUE(clear->isVisibleTo(field));
    field->clear();
    // Hiding after the text is cleared is checked by polling, not straight away.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !clear->isVisibleTo(field); }));
}

// Work held until the first paint waits while loads run: a load runs until its window has shown
// what it read, so that the work comes after the records are drawn.
TEST_F(WindowFixture, aLoadRunsUntilItsWindowHasShownTheRecordsOrHasGone)
{
    shelltest::makeBundle(QStringLiteral("People.cardexo"),
                          {QStringLiteral("Ada"), QStringLiteral("Grace")});
    DBWindowManager* m = open(QStringLiteral("People.cardexo"));
    // The load counts as running from open onward.
    EXPECT_EQ(DBWindowManager::runningLoads(), 1);
    ASSERT_TRUE(waitLoaded(m));
    // At hand-over the worker has finished but the count is still 1, because the load ends only
    // once the window has drawn the records.
    EXPECT_EQ(log->runningLoadsAtHandOver, 1); // the worker was done; the window not yet
    EXPECT_EQ(DBWindowManager::runningLoads(), 0);

    // A window closed while it reads: the load ends with its worker.
    delegate.manager.reset();
    // This window is dropped before its load reports, so the count must fall to 0 when the worker
    // ends, with no hand-over at all.
    open(QStringLiteral("People.cardexo"));
    delegate.manager.reset();
    EXPECT_TRUE(testsupport::waitUntil([] { return DBWindowManager::runningLoads() == 0; }));
}

TEST_F(WindowFixture, savedStateWithDefineFieldsOpensThereWithSearchDisabled)
{
    shelltest::makeBundle(QStringLiteral("Stock.cardexo"));
    DBWindowInfo info;
    info.name = QStringLiteral("Stock.cardexo");
    // Section 1 is Define Fields, the structure editor.
    info.section = 1;
    DBWindowManager* m = open(info.name, &info);
    ASSERT_TRUE(waitLoaded(m));
    EXPECT_EQ(m->currentSection(), 1);
    EXPECT_EQ(m->contentView(), m->structureView());
    EXPECT_TRUE(m->defineToolbar()->isVisible());
    EXPECT_FALSE(m->canPerformFind());
    // The Use section's commands are off while Define Fields is shown.
    QAction action;
    // The use section would accept MenuAddRecord, so false here shows the manager itself turns it
    // away while structure is shown.
    EXPECT_FALSE(m->validate(MenuAddRecord, action));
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
    QUndoStack* useStack = m->document()->undoStack(DatabaseDocument::Section::Use);
    QUndoStack* structureStack = m->document()->undoStack(DatabaseDocument::Section::Structure);
    // This entry sits on the Use stack so the test can check that switching away empties it.
    useStack->push(new LoggedCommand(log, QStringLiteral("use")));
    log->calls.clear();
    QAction action;
    EXPECT_TRUE(m->validate(MenuAddRecord, action));
    m->perform(MenuAddRecord);
    EXPECT_EQ(log->calls.last(), QStringLiteral("use.perform:%1").arg(MenuAddRecord));

    log->calls.clear();
    m->switchSection();
    // Leaving Use asks only the use section about unsaved changes, and nothing is loaded again.
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("use.hasChangesToSave")}));
    // Record edits may refer to fields the structure editor changes: they are dropped.
    EXPECT_EQ(useStack->count(), 0);
    EXPECT_EQ(m->currentSection(), 1);
    EXPECT_EQ(m->contentView(), m->structureView());
    EXPECT_FALSE(m->canPerformFind());
    // Undo now looks at the structure stack, which is empty, even though the Use stack's state is
    // not consulted.
    EXPECT_FALSE(m->validate(MenuUndo, action)); // the structure editor's stack is empty
    structureStack->push(new LoggedCommand(log, QStringLiteral("structure")));
    log->calls.clear();
    ASSERT_TRUE(m->validate(MenuUndo, action));
    m->perform(MenuUndo);
    ASSERT_TRUE(m->validate(MenuRedo, action));
    m->perform(MenuRedo);
    EXPECT_EQ(log->calls,
              (QStringList{QStringLiteral("structure.undo"), QStringLiteral("structure.redo")}));

    log->calls.clear();
    m->switchSection();
    // Leaving Structure asks the structure section, then turns the font button back on for Use.
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("structure.hasChangesToSave"),
                                       QStringLiteral("use.enableFontButton:1")}));
    EXPECT_EQ(structureStack->count(), 0);
    EXPECT_EQ(m->currentSection(), 0);
    EXPECT_TRUE(m->canPerformFind());
    useStack->push(new LoggedCommand(log, QStringLiteral("use")));
    ASSERT_TRUE(m->validate(MenuUndo, action));
    m->perform(MenuUndo);
    EXPECT_EQ(log->calls.last(), QStringLiteral("use.undo"));
    // A new edit empties the redo list.
    useStack->push(new LoggedCommand(log, QStringLiteral("use2")));
    EXPECT_FALSE(m->validate(MenuRedo, action));
}

TEST_F(WindowFixture, undoAndRedoNameWhatTheyUndoAndCloseWindowClosesIt)
{
    shelltest::makeBundle(QStringLiteral("Named.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Named.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    QUndoStack* useStack = m->document()->undoStack(DatabaseDocument::Section::Use);
    useStack->push(new LoggedCommand(log, QStringLiteral("Typing")));
    QAction action;
    ASSERT_TRUE(m->validate(MenuUndo, action));
    // The menu text takes the name of the command on top of the stack.
    EXPECT_EQ(action.text(), QStringLiteral("Undo Typing"));
    m->perform(MenuUndo);
    ASSERT_TRUE(m->validate(MenuRedo, action));
    EXPECT_EQ(action.text(), QStringLiteral("Redo Typing"));
    useStack->push(new QUndoCommand);
    ASSERT_TRUE(m->validate(MenuUndo, action));
    // A command with no text gives the bare word.
    EXPECT_EQ(action.text(), QStringLiteral("Undo"));

    ASSERT_TRUE(m->validate(MenuCloseWindow, action));
    // Closing through the menu reports to the delegate later, not during perform, so the test
    // polls for the close.
    m->perform(MenuCloseWindow);
    ASSERT_TRUE(testsupport::waitUntil([this] { return delegate.closes == 1; }));
    EXPECT_EQ(delegate.manager, nullptr);
}

TEST_F(WindowFixture, closingDuringTheLoadIsHarmless)
{
    shelltest::makeBundle(QStringLiteral("Quick.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Quick.cardexo"));
    // closeDB reports to the delegate before it returns, so the manager, and m with it, is gone
    // after this line.
    EXPECT_TRUE(m->closeDB());
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(delegate.manager, nullptr);
    ASSERT_TRUE(shelltest::waitForLoads());
    // Events are processed twice so results the finished worker posted, and anything those post in
    // turn, are delivered before the checks.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The result of the load was dropped: no section got the store.
    EXPECT_FALSE(log->calls.contains(QStringLiteral("use.loadDocument")));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
}

TEST_F(WindowFixture, closeIsRefusedWhileASheetIsOpen)
{
    shelltest::makeBundle(QStringLiteral("Sheet.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Sheet.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    QPointer<DBWindow> window = m->window();
    // A window-modal dialog parented to the window stands in for a sheet.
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
    // The window is deleted later, so posted deletions are flushed before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(WindowFixture, aDamagedBundleShowsTheAlertThenClosesItsWindowAndShowsTheLibrary)
{
    shelltest::makeDamagedBundle(QStringLiteral("Broken.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Broken.cardexo"));
    QPointer<DBWindow> window = m->window();
    // The manager goes soon after it reports: what it shows is looked at when it reports.
    std::optional<bool> succeeded;
    bool defineEnabled = true;
    // m is the context object, so the connection ends when the manager is destroyed. The define
    // button is read inside the slot because the manager may be gone by the time the wait returns.
    QObject::connect(m, &DBWindowManager::didFinishLoading, m, [&, m](bool ok) {
        succeeded = ok;
        defineEnabled = m->defineButton()->isEnabled();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return succeeded.has_value(); }, 20000));
    EXPECT_FALSE(*succeeded);
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().at(0).informativeText,
              QStringLiteral("The database “Broken.cardexo” is damaged and could not be opened."));
    EXPECT_FALSE(log->calls.contains(QStringLiteral("use.loadDocument")));
    EXPECT_FALSE(defineEnabled);
    // After the alert, no empty window stays behind.
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.closes == 1; }));
    EXPECT_EQ(delegate.manager, nullptr);
    // After the failure the library window is asked for once, so the user is not left with no
    // window.
    EXPECT_EQ(delegate.databaseRequests, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome passes: the window is deleted, or it remains but is hidden.
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

TEST_F(WindowFixture, aNameThatLeavesTheDatabasesFolderIsNotOpened)
{
    // The name climbs out of the databases folder and no bundle is made for it. Loading must still
    // fail through the normal report and alert.
    DBWindowManager* m = open(QStringLiteral("../Elsewhere.cardexo"));
    std::optional<bool> succeeded;
    QObject::connect(m, &DBWindowManager::didFinishLoading, m, [&](bool ok) { succeeded = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return succeeded.has_value(); }));
    EXPECT_FALSE(*succeeded);
    EXPECT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return delegate.closes == 1; }));
}

TEST_F(WindowFixture, savedFrameRoundTripsWithoutCreeping)
{
    shelltest::makeBundle(QStringLiteral("Frames.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Frames.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    const QRect frame(120, 90, 1000, 700);
    m->window()->setGeometry(frame);
    DBWindowInfo info = m->windowInfo();
    // Setting the geometry to 700 high gives a saved frame 646 high, with the 54-point band taken
    // off.
    EXPECT_EQ(info.frame, QRectF(120, 90, 1000, 646));
    // Three close-and-reopen rounds, each passing the info through its map form, must give exactly
    // the same geometry. A band that did not match would make the window drift by a fixed amount
    // every round.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(m->closeDB());
        m = open(QStringLiteral("Frames.cardexo"), &info);
        ASSERT_TRUE(waitLoaded(m));
        EXPECT_EQ(m->window()->geometry(), frame) << "round " << round;
        info = DBWindowInfo::fromMap(m->windowInfo().toMap());
    }
}

TEST_F(WindowFixture, databasesButtonAsksTheLibraryToShowItself)
{
    shelltest::makeBundle(QStringLiteral("Lib.cardexo"));
    DBWindowManager* m = open(QStringLiteral("Lib.cardexo"));
    ASSERT_TRUE(waitLoaded(m));
    m->databasesButton()->click();
    EXPECT_EQ(delegate.databaseRequests, 1);
}

TEST_F(WindowFixture, theWindowsDocumentIsItsBundlesOneWriterUntilTheWindowCloses)
{
    const QString bundle = shelltest::makeBundle(QStringLiteral("Held.cardexo"));
    const QString moved = QFileInfo(bundle).dir().filePath(QStringLiteral("Moved.cardexo"));
    // A library that lets its managers go later, as the real one does.
    struct LaterDelegate : DBWindowManagerDelegate {
        int closes = 0;
        void closeDB(DBWindowManager*) override { ++closes; }
        void showDatabasesWindow() override {}
    } later;
    auto m = std::make_unique<DBWindowManager>(QStringLiteral("Held.cardexo"), nullptr, sections);
    // The bundle is held as soon as the manager exists, before loadDb, so the read on the worker
    // is covered too.
    EXPECT_TRUE(OpenBundles::isHeld(bundle)); // the read included
    m->loadDb();
    m->setMainController(&later);
    ASSERT_TRUE(waitLoaded(m.get()));
    EXPECT_TRUE(OpenBundles::isHeld(bundle));

    ASSERT_TRUE(QDir().rename(bundle, moved));
    // After the folder is renamed, renameWithName moves the hold from the old path to the new one.
    m->renameWithName(QStringLiteral("Moved.cardexo"));
    EXPECT_FALSE(OpenBundles::isHeld(bundle));
    EXPECT_TRUE(OpenBundles::isHeld(moved));

    // What runs once the window has closed (a sync, a restore) may write the bundle at once.
    ASSERT_TRUE(m->closeDB());
    EXPECT_EQ(later.closes, 1);
    EXPECT_FALSE(OpenBundles::isHeld(moved));
    m.reset();
    EXPECT_FALSE(OpenBundles::isHeld(moved));
}
