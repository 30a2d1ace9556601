/*
 * Checks AppearancePanel end to end over a TestUseSection. Each case starts from a bundle holding
 * a Name field and one record, and drives the panel through the entry points its controls call. It
 * then reads the result back from the store, from what the panel shows, from Alert::TestHook and
 * from QSignalSpy counts. The fixture's open() rebuilds section and panel from the file, so a
 * value seen after it was persisted rather than kept in memory. refuseWrites() makes every later
 * layout update fail for the error paths, and TearDown clears the static Clock and file chooser
 * overrides.
 */
#include "AppearancePanel.h"
#include "FontPanelButton.h"
#include "StoreFixture.h"
#include "UseTestSection.h"

#include "Alert.h"
#include "Clock.h"
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "FieldsView.h"
#include "PictureWell.h"
#include "Pictures.h"
#include "RecordFormController.h"
#include "SQLiteHelper.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using Side = AppearanceController::Side;
using Color = AppearanceController::Color;

namespace {

// Returned by the Clock override, so edit dates written by accepted changes compare exactly.
constexpr double kNow = 1'700'000'000;

// A bundle with two fields and a record, and the panel over a stand-in section.
class AppearancePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Alerts recorded by earlier cases are dropped so each case counts only its own.
        Alert::TestHook::reset();
        Clock::setOverride([] { return kNow; });
        dir = std::make_unique<QTemporaryDir>();
        bundle = storetest::makeBundle(dir->path(), "Look.cardexo");
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        nameId = db.structure().addDbFieldLabel("Name", FieldType::Main, QVariantList{});
        ASSERT_GT(nameId, 0);
        // The one record, with Name set to Ada.
        ASSERT_GT(db.records().addRecordToDb(storetest::recordFor(db, {{nameId, "Ada"}})), 0);
        storetest::exec(bundle, "INSERT INTO general_info VALUES (0, 0, 0)");
        open();
    }

    // The overrides are static and cases may share a process, so they are cleared here rather than
    // left for the next case.
    void TearDown() override
    {
        AppearancePanel::setFileChooserOverride(nullptr);
        Clock::setOverride(nullptr);
    }

    // Opens the bundle again, as a new window would.
    void open()
    {
        // The panel goes first: it was built over *section, which the next line replaces.
        panel.reset();
        section = std::make_unique<usetest::TestUseSection>(bundle);
        ASSERT_TRUE(section->load());
        panel = std::make_unique<AppearancePanel>(*section, section->hostWindow());
        // Enabled so the shadow, edge, colour and default actions act; while disabled they change
        // nothing.
        panel->enableFontButton(true);
    }

    // Read through the current section, so after open() this is the newly loaded store.
    const DBManager& store() { return section->document().store(); }

    // Every update of the look fails from now on.
    void refuseWrites()
    {
        store().appearance().getLabelFont(); // the table exists before the trigger refers to it
        triggersRun.emplace();               // the file refuses through a trigger
        storetest::exec(bundle, "CREATE TRIGGER refuse BEFORE UPDATE ON layout_info "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    // A family other than the default one, with its name as stored.
    QString otherFamily() const
    {
        // The first listed family that differs from the default; empty when the system has no
        // other, which cases check before relying on it.
        for (const QString& family : FontCatalogue::system().families())
            if (family != FontCatalogue::defaultFamily())
                return family;
        return {};
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString bundle;
    qint64 nameId = 0;
    std::unique_ptr<usetest::TestUseSection> section;
    std::unique_ptr<AppearancePanel> panel;
    std::optional<SQLiteHelper::TestHook::TriggersRun> triggersRun;
};

TEST_F(AppearancePanelTest, settingsComeBackAfterReopeningAndValuesDefaultRestoresTheValues)
{
    const QString family = otherFamily();
    ASSERT_FALSE(family.isEmpty());
    // Counts appearanceChanged; each accepted panel call below is expected to emit it once.
    QSignalSpy changes(&section->document(), &DatabaseDocument::appearanceChanged);

    panel->chooseFamily(Side::Labels, family);
    panel->chooseSize(Side::Labels, 9); // "18"
    panel->colorChosen(Color::Label, QColor(200, 10, 20));
    panel->shadowChecked(Side::Labels, true);
    panel->colorChosen(Color::LabelShadow, QColor(0, 0, 255));
    panel->chooseFamily(Side::Values, family);
    panel->chooseSize(Side::Values, 0); // "8"
    panel->colorChosen(Color::Text, QColor(0, 128, 0));
    panel->shadowChecked(Side::Values, true);
    panel->fieldEdgesChecked(true);
    panel->backgroundModeChosen(1);
    EXPECT_EQ(panel->backgroundModeShown(), 1);
    panel->backgroundColorChosen(QColor(250, 240, 230));
    // Twelve calls above, twelve signals: one per accepted change, none merged or skipped.
    EXPECT_EQ(changes.count(), 12);
    // Accepted changes stamp the edit date with the overridden clock.
    EXPECT_EQ(store().datesAndIcon().editDate().toSecsSinceEpoch(), qint64(kNow));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());

    // The store holds a member's name, not the family: the first member of the chosen family.
    const QString memberName = FontCatalogue::system().members(family).first().name;
    open();
    EXPECT_EQ(store().appearance().getLabelFont(), (FontValue{memberName, 18}));
    EXPECT_EQ(panel->fontChoice(Side::Labels).family, family);
    EXPECT_EQ(panel->fontChoice(Side::Labels).sizes.value(panel->fontChoice(Side::Labels).size),
              "18");
    EXPECT_EQ(panel->fontChoice(Side::Values).sizes.value(panel->fontChoice(Side::Values).size),
              "8");
    EXPECT_EQ(panel->shownColor(Color::Label), QColor(200, 10, 20));
    EXPECT_EQ(panel->shownColor(Color::LabelShadow), QColor(0, 0, 255));
    EXPECT_EQ(panel->shownColor(Color::Text), QColor(0, 128, 0));
    EXPECT_TRUE(panel->shadowShown(Side::Labels));
    EXPECT_TRUE(panel->shadowShown(Side::Values));
    // fieldEdgesChecked(true) means hidden edges, which the store keeps as getFieldEdges() false.
    EXPECT_TRUE(panel->fieldEdgesHiddenShown());
    EXPECT_FALSE(store().appearance().getFieldEdges());
    EXPECT_EQ(panel->backgroundModeShown(), 1);
    EXPECT_EQ(panel->backgroundColorShown(), QColor(250, 240, 230));

    // Values Default: black values without shadow in Lucida Grande 13, field edges off. The
    // labels keep their look.
    panel->fieldEdgesChecked(false);
    // Edges were switched back on just before, so the false read after reopening shows that Values
    // Default turns them off.
    panel->defaultAction(Side::Values);
    open();
    const QString lucida =
        FontCatalogue::system().members(FontCatalogue::defaultFamily()).first().name;
    EXPECT_EQ(store().appearance().getTextFont(), (FontValue{lucida, 13}));
    EXPECT_EQ(store().appearance().getTextColor(), QColor(Qt::black));
    EXPECT_FALSE(store().appearance().getTextShadow());
    EXPECT_EQ(store().appearance().getTextShadowColor(), QColor(Qt::black));
    EXPECT_FALSE(store().appearance().getFieldEdges());
    EXPECT_TRUE(panel->fieldEdgesHiddenShown());
    EXPECT_EQ(panel->fontChoice(Side::Values).family, FontCatalogue::defaultFamily());
    // Index 5 is the default size, shown as "13".
    EXPECT_EQ(panel->fontChoice(Side::Values).size, 5);
    EXPECT_FALSE(panel->shadowShown(Side::Values));
    // The labels' font from before survives the values' default.
    EXPECT_EQ(store().appearance().getLabelFont(), (FontValue{memberName, 18}));
    EXPECT_EQ(panel->shownColor(Color::Label), QColor(200, 10, 20));

    // No reopen here: the store is read directly after Labels Default.
    panel->defaultAction(Side::Labels);
    EXPECT_EQ(store().appearance().getLabelFont(), (FontValue{lucida, 13}));
    EXPECT_EQ(store().appearance().getLabelColor(), QColor(Qt::black));
    EXPECT_FALSE(store().appearance().getLabelShadow());
}

TEST_F(AppearancePanelTest, aStoredFontIsShownAsStoredAndNeverRewrittenByLoading)
{
    // The values get a font name this system lacks; the labels have no stored font at all.
    storetest::exec(bundle, "UPDATE layout_info SET text_font = 'Helvetica-Oblique,17', "
                            "label_font = NULL");
    open();
    // Not installed: the panel shows the default family, the store keeps the name.
    EXPECT_EQ(panel->fontChoice(Side::Values).family, FontCatalogue::defaultFamily());
    EXPECT_EQ(panel->fontChoice(Side::Values).sizes.value(panel->fontChoice(Side::Values).size),
              "13");
    // Reloading must not write: the name stays as stored and label_font stays SQL NULL rather than
    // becoming a default.
    panel->loadFromStore();
    EXPECT_EQ(storetest::query(bundle, "SELECT text_font FROM layout_info").toString(),
              "Helvetica-Oblique,17");
    EXPECT_EQ(storetest::queryType(bundle, "SELECT label_font FROM layout_info"), "null");
}

TEST_F(AppearancePanelTest, aSizeWithoutAnItemStaysSelectedThroughAFamilyChange)
{
    const QString family = otherFamily();
    const QString member = FontCatalogue::system().members(family).first().name;
    // Size 17 is stored with the first member of the other family.
    storetest::exec(bundle,
                    QStringLiteral("UPDATE layout_info SET label_font = '%1,17'").arg(member));
    open();
    const FontChoice& shown = panel->fontChoice(Side::Labels);
    EXPECT_EQ(shown.family, family);
    EXPECT_EQ(shown.sizes.value(shown.size), "17");

    panel->chooseFamily(Side::Labels, FontCatalogue::defaultFamily());
    const QString lucida =
        FontCatalogue::system().members(FontCatalogue::defaultFamily()).first().name;
    // The new family's first member is stored with the kept size 17.
    EXPECT_EQ(store().appearance().getLabelFont(), (FontValue{lucida, 17}));
}

TEST_F(AppearancePanelTest, aRefusedChangeAlertsAndShowsWhatTheStoreHolds)
{
    // Two changes accepted before writes are refused, so mode 1 and one edit date are on record.
    panel->backgroundModeChosen(1);
    panel->backgroundColorChosen(QColor(10, 20, 30));
    ASSERT_EQ(store().appearance().getBackgroundMode(), 1);
    refuseWrites();

    struct Case {
        const char* name;
        std::function<void()> change;
        QString text;
        std::function<bool()> shownAsStored;
    };
    const QString family = otherFamily();
    // Each case: a change, the text of the alert it must raise, and a check that the panel went
    // back to what the store holds.
    const Case cases[] = {
        {"mode", [&] { panel->backgroundModeChosen(2); },
         AppearanceController::backgroundErrorText(),
         [&] { return panel->backgroundModeShown() == 1; }},
        {"background colour", [&] { panel->backgroundColorChosen(Qt::yellow); },
         AppearanceController::backgroundColorErrorText(),
         [&] { return panel->backgroundColorShown() == QColor(10, 20, 30); }},
        {"font size", [&] { panel->chooseSize(Side::Values, 11); },
         AppearanceController::fontErrorText(),
         [&] { return panel->fontChoice(Side::Values).size == 5; }},
        {"font family", [&] { panel->chooseFamily(Side::Labels, family); },
         AppearanceController::fontErrorText(),
         [&] { return panel->fontChoice(Side::Labels).family == FontCatalogue::defaultFamily(); }},
        {"shadow", [&] { panel->shadowChecked(Side::Labels, true); },
         AppearanceController::fontErrorText(), [&] { return !panel->shadowShown(Side::Labels); }},
        {"colour", [&] { panel->colorChosen(Color::Text, Qt::red); },
         AppearanceController::fontErrorText(),
         [&] { return panel->shownColor(Color::Text) == QColor(Qt::black); }},
        {"edges", [&] { panel->fieldEdgesChecked(!panel->fieldEdgesHiddenShown()); },
         AppearanceController::fieldErrorText(),
         [&] { return panel->fieldEdgesHiddenShown() == !store().appearance().getFieldEdges(); }},
        {"dropped picture", [&] { panel->backgroundPictureDropped(storetest::testPicture()); },
         AppearanceController::backgroundErrorText(),
         [&] { return panel->backgroundPictureShown().isNull(); }},
    };
    for (const Case& c : cases) {
        // Reset per case so each change must raise exactly one alert of its own.
        Alert::TestHook::reset();
        c.change();
        const QList<AlertRequest> shown = Alert::TestHook::shown();
        ASSERT_EQ(shown.size(), 1) << c.name;
        EXPECT_EQ(shown.first().messageText, "Error") << c.name;
        EXPECT_EQ(shown.first().informativeText, c.text) << c.name;
        EXPECT_TRUE(c.shownAsStored()) << c.name;
    }
    // No refused change reached the store.
    EXPECT_EQ(store().appearance().getBackgroundMode(), 1);
    EXPECT_EQ(store().datesAndIcon().editDate().toSecsSinceEpoch(),
              qint64(kNow)); // from the accepted two
}

TEST_F(AppearancePanelTest, aPictureFileIsReadInTheBackgroundAndANonPictureChangesNothing)
{
    const QString picturePath = dir->filePath("back.png");
    ASSERT_TRUE(storetest::testPicture(40, 30, Qt::blue).save(picturePath));
    const QString textPath = dir->filePath("notes.txt");
    {
        QFile file(textPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    panel->backgroundModeChosen(2);
    QString chosen = picturePath;
    // The override reads `chosen` by reference at each call, so changing it picks the next file.
    AppearancePanel::setFileChooserOverride([&] { return chosen; });

    // The signal's first argument tells whether the file held a picture.
    QSignalSpy loaded(&panel->controller(), &AppearanceController::backgroundPictureLoaded);
    panel->chooseBackgroundPicture();
    // The read ends later, so the case pumps events until the signal arrives.
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(store().appearance().getBackgroundImage().size(), QSize(40, 30));
    EXPECT_EQ(panel->backgroundPictureShown().size(), QSize(40, 30));

    chosen = textPath;
    panel->chooseBackgroundPicture();
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded.count() == 2; }));
    EXPECT_FALSE(loaded.last().first().toBool());
    // The failed read raises one alert and keeps the earlier 40 × 30 picture.
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().first().informativeText,
              AppearanceController::backgroundErrorText());
    EXPECT_EQ(store().appearance().getBackgroundImage().size(), QSize(40, 30));

    // Removing clears both the stored picture and the well.
    panel->removeBackgroundPicture();
    EXPECT_TRUE(store().appearance().getBackgroundImage().isNull());
    EXPECT_TRUE(panel->backgroundPictureShown().isNull());
}

TEST_F(AppearancePanelTest, aFileDroppedOnTheWellIsReadInTheBackground)
{
    const QString picturePath = dir->filePath("dropped.png");
    ASSERT_TRUE(storetest::testPicture(48, 24, Qt::green).save(picturePath));
    const QString textPath = dir->filePath("dropped.txt");
    ASSERT_TRUE(Pictures::writeFileAtomically(textPath, "not a picture"));
    panel->backgroundModeChosen(2);
    auto* well = panel->findChild<PictureWell*>();
    ASSERT_NE(well, nullptr);
    QSignalSpy loaded(&panel->controller(), &AppearanceController::backgroundPictureLoaded);
    // Sends a drag enter and then a drop carrying the file's URL straight to the well, in the
    // order a real drag delivers them.
    const auto drop = [well](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = well->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(well, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(well, &event);
    };

    // Size before the failing drop, to show the store is left as it was.
    const QSize before = store().appearance().getBackgroundImage().size();
    drop(textPath);
    EXPECT_EQ(loaded.count(), 0); // nothing read on the main thread
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_FALSE(loaded.first().first().toBool());
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(store().appearance().getBackgroundImage().size(), before);

    drop(picturePath);
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded.count() == 2; }));
    EXPECT_TRUE(loaded.last().first().toBool());
    EXPECT_EQ(store().appearance().getBackgroundImage().size(), QSize(48, 24));
    EXPECT_EQ(panel->backgroundPictureShown().size(), QSize(48, 24));
}

TEST_F(AppearancePanelTest, aDroppedPhotoKeepsItsPixels)
{
    // A 3200 × 2400 picture, expected stored and shown at full size rather than scaled down.
    QImage photo(3200, 2400, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    panel->backgroundPictureDropped(photo);
    EXPECT_EQ(store().appearance().getBackgroundImage().size(), QSize(3200, 2400));
    EXPECT_EQ(panel->backgroundPictureShown().size(), QSize(3200, 2400));
}

TEST_F(AppearancePanelTest, aPanelNotOpenedYetHoldsNoControlsAndShowsTheStoreWhenItOpens)
{
    // Before its first opening the panel has no child widgets.
    EXPECT_TRUE(panel->findChildren<QWidget*>().isEmpty());
    // Changed meanwhile, as another window of the same database or an undo does.
    ASSERT_TRUE(panel->controller().setColor(Color::Label, QColor(1, 2, 3)));
    ASSERT_TRUE(panel->controller().setShadow(Side::Values, true));
    ASSERT_TRUE(panel->controller().setBackgroundMode(1));
    EXPECT_TRUE(panel->findChildren<QWidget*>().isEmpty());

    // Clicking the panel's button opens it and builds the controls.
    panel->panelButton()->click();
    EXPECT_TRUE(panel->isOpen());
    EXPECT_FALSE(panel->findChildren<QComboBox*>().isEmpty());
    EXPECT_EQ(panel->shownColor(Color::Label), QColor(1, 2, 3));
    EXPECT_TRUE(panel->shadowShown(Side::Values));
    // Only the values' shadow was set; the labels' stays off.
    EXPECT_FALSE(panel->shadowShown(Side::Labels));
    EXPECT_EQ(panel->backgroundModeShown(), 1);
    EXPECT_EQ(panel->fontChoice(Side::Values).family,
              FontChoice::forStoredFont(FontCatalogue::system(), store().appearance().getTextFont())
                  .family);
    // The height reaches the size hint through the event loop after opening, so the case waits for
    // it.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return panel->maximumHeight() == panel->sizeHint().height(); }));
    EXPECT_GT(panel->sizeHint().height(), 100);
}

TEST_F(AppearancePanelTest, thePanelOpensOnlyWhenEnabledAndOutsideTheTable)
{
    FontPanelButton* button = panel->panelButton();
    // Closed at first: not visible within the host window.
    EXPECT_FALSE(panel->isVisibleTo(section->hostWindow()));
    panel->hideShowFontBackgroundSettings();
    EXPECT_TRUE(panel->isOpen());
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(panel->isVisibleTo(section->hostWindow()));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return panel->maximumHeight() == panel->sizeHint().height(); }));

    panel->setListView(true);
    // Switching to the table closes the panel and disables its button; the hiding completes
    // through the event loop.
    EXPECT_FALSE(panel->isOpen());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !panel->isVisibleTo(section->hostWindow()); }));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->isPanelEnabled());
    // Enabling during the table has no effect until the table is left.
    panel->enableFontButton(true);
    EXPECT_FALSE(button->isEnabled()); // the table keeps it disabled
    panel->setListView(false);
    EXPECT_TRUE(button->isEnabled());

    panel->hideShowFontBackgroundSettings();
    // The panel is open when the font button is disabled, and disabling closes it.
    panel->enableFontButton(false);
    EXPECT_FALSE(panel->isOpen());
    // A trip through the table and back restores the disabled state that was asked for.
    panel->setListView(true);
    panel->setListView(false);
    EXPECT_FALSE(button->isEnabled()); // the asked-for state comes back

    // While disabled, the shadow, edge, colour and default actions change nothing.
    const bool edges = store().appearance().getFieldEdges();
    // The font button is still disabled here, so these four actions must leave the store and the
    // panel as they were.
    panel->shadowChecked(Side::Labels, true);
    // Passing the current edges value asks for the opposite look, since checked means hidden.
    panel->fieldEdgesChecked(edges);
    panel->colorChosen(Color::Label, Qt::red);
    panel->defaultAction(Side::Values);
    EXPECT_FALSE(store().appearance().getLabelShadow());
    EXPECT_EQ(store().appearance().getFieldEdges(), edges);
    EXPECT_EQ(panel->fieldEdgesHiddenShown(), !edges);
    EXPECT_FALSE(panel->shadowShown(Side::Labels));
    // The values' default wrote no text font.
    EXPECT_TRUE(store().appearance().getTextFont() == std::nullopt);
    // The font and background actions always act.
    panel->backgroundModeChosen(1);
    EXPECT_EQ(store().appearance().getBackgroundMode(), 1);
}

TEST_F(AppearancePanelTest, theFormFollowsEveryChange)
{
    QWidget window;
    // The window owns the view; the form below builds its editors in it.
    auto* view = new FieldsView(&window);
    window.resize(500, 400);
    view->resize(500, 400);
    QUndoStack undo;
    RecordFormController form(section->document(), view, &undo,
                              [](const QString&) { return true; });
    form.load();
    // applyLook runs on every appearanceChanged, and the checks right after each change show it
    // takes effect before the call returns.
    QObject::connect(&section->document(), &DatabaseDocument::appearanceChanged, &form,
                     &RecordFormController::applyLook);
    FieldEditor* editor = form.form().editorForField(nameId);
    ASSERT_NE(editor, nullptr);

    panel->colorChosen(Color::Label, QColor(1, 2, 3));
    panel->fieldEdgesChecked(true);
    panel->chooseSize(Side::Values, 10); // "20"
    EXPECT_EQ(editor->look().labelColor, QColor(1, 2, 3));
    // Checked edges mean hidden ones, so the editor shows none.
    EXPECT_FALSE(editor->look().showsEdges);
    EXPECT_EQ(editor->look().textFont.pointSizeF(), 20);

    // Mode 2 uses the picture, mode 1 a colour; switching to the colour leaves the view without a
    // picture.
    panel->backgroundModeChosen(2);
    panel->backgroundPictureDropped(storetest::testPicture(20, 10));
    EXPECT_EQ(view->background().size(), QSize(20, 10));
    panel->backgroundModeChosen(1);
    panel->backgroundColorChosen(QColor(5, 6, 7));
    EXPECT_TRUE(view->background().isNull());
    EXPECT_EQ(view->color(), QColor(5, 6, 7));
}

} // namespace

// The window closes (from a queued call) while the picture chooser is up: the real chooser goes
// with it, and a file chosen afterwards finds no panel.
TEST_F(AppearancePanelTest, aWindowClosedWhileTheBackgroundChooserIsUpTakesThePanelAlong)
{
    // Runs once with the real file dialog and once with the override.
    for (const bool realChooser : {true, false}) {
        // A fresh section and panel for each pass, since the previous pass destroyed both.
        open();
        // The window owns the panel.
        AppearancePanel* owned = panel.release();
        // Becomes null when the window deletes the panel.
        const QPointer<AppearancePanel> watched(owned);
        std::unique_ptr<QTimer> close;
        if (realChooser) {
            // Resets the section from inside the dialog's modal loop.
            close = testsupport::onceModal("QFileDialog", [this](QWidget*) { section.reset(); });
        } else {
            // The override closes the window itself and answers a path that cannot be read, which
            // must then find no panel.
            AppearancePanel::setFileChooserOverride([this] {
                section.reset();
                return QStringLiteral("/nonexistent/background.png");
            });
        }
        // Called on the raw pointer: the panel may be deleted before this returns.
        owned->chooseBackgroundPicture();
        // Cleared at once so the next pass and later cases get the real chooser.
        AppearancePanel::setFileChooserOverride(nullptr);
        EXPECT_EQ(section, nullptr) << realChooser;
        EXPECT_TRUE(watched.isNull()) << realChooser;
    }
}

TEST_F(AppearancePanelTest, theBackgroundFileDialogIsTitledChooseBackground)
{
    QString title;
    // The dialog is modal: it is read and closed from the event loop it runs.
    QTimer poll;
    // Polls every 10 ms from inside the dialog's modal loop.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            // Rejecting closes the dialog, so chooseBackgroundPicture can return.
            dialog->reject();
        }
    });
    poll.start();
    panel->chooseBackgroundPicture();
    // Stopped once the chooser returns, so no later dialog is touched.
    poll.stop();
    EXPECT_EQ(title, QStringLiteral("Choose Background"));
}
