/*
 * Drives the structure controller against a real bundle on disk. Each case builds fields through a
 * separate DBManager or raw SQL, opens the bundle in a DatabaseDocument, loads a
 * StructureController over it, and then runs edits and the Structure section's undo stack. After
 * each step the fixture compares the controller's rows with the order stored in fields_table, so
 * the display and the file must stay in step. Alerts are answered by script through
 * Alert::TestHook, and SQLite triggers that raise ABORT on chosen statements make the file refuse
 * a write. Two parameterised suites replay one refused operation per case and several hand-written
 * fields_table layouts.
 */
#include "StructureController.h"

#include "Alert.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "SQLiteHelper.h"
#include "SectionHost.h"
#include "StoreFixture.h"
#include "StructureTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <functional>

#include <gtest/gtest.h>

using storetest::exec;
using storetest::query;
using structuretest::RecordingHost;

namespace {

// Builds the stored form of a three-token formula: field a, an operator, then field b. For
// example, formula(price, '*', qty) is the structure that Total is created with, and the form
// later cases compare against or set again.
QVariantList formula(qint64 a, QChar op, qint64 b)
{
    return CalculationToken::toStructure(
        {CalculationToken::field(a), CalculationToken::oper(op), CalculationToken::field(b)});
}

// The fixture owns one temporary bundle per case. open() must run after any direct DBManager
// setup, because the document and the controller see the file only when they are built and loaded.
class StructureControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Alerts shown and answers left by earlier cases of this program.
        Alert::TestHook::reset();
        // If the temporary directory could not be made, the bundle path would mean nothing, so the
        // case stops here.
        ASSERT_TRUE(dir.isValid());
        // Every case starts from a fresh bundle inside its own temporary directory, which
        // QTemporaryDir removes when the fixture is destroyed.
        bundle = storetest::makeBundle(dir.path(), QStringLiteral("Recipes.cardexo"));
    }

    // Opens the bundle in a document and loads the controller.
    void open()
    {
        document = std::make_unique<DatabaseDocument>(bundle);
        // The controller holds the document by reference, so the document must read successfully
        // before the controller is built over it.
        ASSERT_TRUE(document->read());
        // The controller reports to the recording host. The access-code case sets accessCodeAnswer
        // on that host and reads accessCodeAsked back.
        controller = std::make_unique<StructureController>(*document, &host);
        // What the open views follow: the document's signals, not calls to the host.
        structureChanges =
            std::make_unique<QSignalSpy>(document.get(), &DatabaseDocument::structureChanged);
        // The spy is attached before load(), so it counts every structureChanged signal from
        // loading onward. The first case only checks that the count is above zero.
        controller->load();
    }

    // Name | Price | Qty | Total (Price * Qty) | Notes
    void openRecipes()
    {
        // A second store object writes the fields straight to the bundle before the document opens
        // it. The controller therefore starts from a stored structure rather than from its own
        // edits.
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        ASSERT_GE(
            db.structure().addDbFieldLabel(QStringLiteral("Name"), FieldType::Main, QVariantList{}),
            0);
        // The returned IDs feed the Total formula, so Total multiplies these two fields by ID, not
        // by label.
        const qint64 price =
            db.structure().addDbFieldLabel(QStringLiteral("Price"), FieldType::Number, {});
        const qint64 qty =
            db.structure().addDbFieldLabel(QStringLiteral("Qty"), FieldType::Number, {});
        ASSERT_GE(db.structure().addDbFieldLabel(QStringLiteral("Total"), FieldType::Calculation,
                                                 formula(price, '*', qty)),
                  0);
        ASSERT_GE(db.structure().addDbFieldLabel(QStringLiteral("Notes"), FieldType::LargeText,
                                                 QVariantList{}),
                  0);
        open();
    }

    // Name | Course (Soup, Main, Dessert), two records choosing Soup and Dessert.
    void openCourses()
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        ASSERT_GE(
            db.structure().addDbFieldLabel(QStringLiteral("Name"), FieldType::Main, QVariantList{}),
            0);
        // course is kept in the fixture because choices() reads the data_table column named by
        // this ID.
        course = db.structure().addDbFieldLabel(QStringLiteral("Course"), FieldType::Choose,
                                                QVariantList{"Soup", "Main", "Dessert"});
        // The values are item indices into the list just given: 0 is Soup and 2 is Dessert, so
        // choices() starts as "0,2".
        ASSERT_GE(db.records().addRecordToDb(storetest::recordFor(db, {{course, 0}})), 0);
        ASSERT_GE(db.records().addRecordToDb(storetest::recordFor(db, {{course, 2}})), 0);
        open();
    }
    // The records' choices of Course, in record order.
    QString choices() const
    {
        // group_concat over the ordered subquery joins each record's index with commas, e.g. "0,2"
        // right after openCourses(). A record whose item was removed shows as -1 in a later case.
        return query(bundle, QStringLiteral("SELECT group_concat(`%1`) FROM (SELECT `%1` FROM "
                                            "data_table ORDER BY id)")
                                 .arg(course))
            .toString();
    }

    // Finds the controller key for a label by scanning the displayed rows, so a field that has no
    // row is never found. A missing label records a failure and returns 0, and the case goes on.
    int key(const QString& label) const
    {
        for (const QList<int>& row : controller->rows()) {
            for (int k : row) {
                if (controller->field(k)->label == label)
                    return k;
            }
        }
        ADD_FAILURE() << "no field " << label.toStdString();
        return 0;
    }
    // Returns the stored field ID, which formulas and data_table columns use. It is not the same
    // thing as the controller key that key() returns.
    qint64 idOf(const QString& label) const { return controller->field(key(label))->id; }

    // The rows as labels: "|" between rows, "+" inside a pair.
    QString shownLayout() const
    {
        QStringList rows;
        for (const QList<int>& row : controller->rows()) {
            QStringList labels;
            for (int k : row)
                labels.append(controller->field(k)->label);
            rows.append(labels.join(QLatin1Char('+')));
        }
        return rows.join(QLatin1Char('|'));
    }

    // Reads the order held in the file. Unlike shownLayout(), it can list fields that have no row,
    // as the case with a Pair field shows.
    QString storedLayout() const { return structuretest::storedLayout(bundle); }

    // Checks three things after a step: the rows on screen, the order in the file, and that no two
    // fields_table rows share an order_index.
    void expectLayout(const QString& expected)
    {
        EXPECT_EQ(shownLayout(), expected);
        EXPECT_EQ(storedLayout(), expected);
        // The comparison yields 1 only when the count of distinct order_index values equals the
        // row count.
        EXPECT_EQ(query(bundle, QStringLiteral("SELECT count(DISTINCT order_index) = count(*) "
                                               "FROM fields_table"))
                      .toInt(),
                  1);
    }

    // Joins the message and informative text of the newest alert with a slash, such as
    // "Error/Error saving data". It yields an empty string when no alert was shown.
    QString lastAlert() const
    {
        const QList<AlertRequest> shown = Alert::TestHook::shown();
        return shown.isEmpty()
                   ? QString()
                   : shown.last().messageText + QLatin1Char('/') + shown.last().informativeText;
    }
    // Cases count and undo only on the Structure section's stack, so stack counts include
    // structure edits alone.
    QUndoStack* stack() const { return document->undoStack(DatabaseDocument::Section::Structure); }

    QTemporaryDir dir;
    QString bundle;
    RecordingHost host;
    std::unique_ptr<DatabaseDocument> document;
    std::unique_ptr<StructureController> controller;
    std::unique_ptr<QSignalSpy> structureChanges;
    // Set only by openCourses(). In the other cases it stays 0.
    qint64 course = 0;
};

// Runs one edit of each kind, then undoes all of them and redoes some, checking the screen and the
// file after every step.
TEST_F(StructureControllerTest, EditsUndoAndRedoKeepRowsAndFileInStep)
{
    openRecipes();
    expectLayout(QStringLiteral("Name|Price|Qty|Total|Notes"));

    ASSERT_TRUE(controller->setLabel(key(QStringLiteral("Notes")), QStringLiteral("Remarks")));
    expectLayout(QStringLiteral("Name|Price|Qty|Total|Remarks"));

    // Row index 2 is the Qty row, and Right makes the new field Qty's right partner. The first
    // argument 2 gives a field labelled Number Field.
    ASSERT_TRUE(controller->addField(2, 2, RowLocation::Right));
    expectLayout(QStringLiteral("Name|Price|Qty+Number Field|Total|Remarks"));
    const qint64 added = idOf(QStringLiteral("Number Field"));
    // Price, Qty and the new field make three number fields.
    EXPECT_EQ(controller->numberFields().size(), 3);

    // Moving Remarks to row index 1 as a row of its own puts it right after Name.
    ASSERT_TRUE(controller->moveField(key(QStringLiteral("Remarks")), 1, RowLocation::OwnRow));
    expectLayout(QStringLiteral("Name|Remarks|Price|Qty+Number Field|Total"));

    // A field of a pair dropped on its own row as a row of its own goes before its partner.
    ASSERT_TRUE(controller->moveField(key(QStringLiteral("Number Field")), 3, RowLocation::OwnRow));
    expectLayout(QStringLiteral("Name|Remarks|Price|Number Field|Qty|Total"));

    const qint64 price = idOf(QStringLiteral("Price"));
    // Answer 0 presses the first button, Delete Field, as the button check below confirms.
    Alert::TestHook::pushAnswer(0);
    ASSERT_TRUE(controller->deleteField(key(QStringLiteral("Price"))));
    EXPECT_EQ(Alert::TestHook::shown().last().buttons,
              QStringList({QStringLiteral("Delete Field"), QStringLiteral("Cancel")}));
    expectLayout(QStringLiteral("Name|Remarks|Number Field|Qty|Total"));
    // Deleting also drops the data_table column named by the field ID; a count of 0 means the
    // column is gone.
    EXPECT_EQ(query(bundle, QStringLiteral("SELECT count(*) FROM pragma_table_info('data_table') "
                                           "WHERE name = '%1'")
                                .arg(price))
                  .toInt(),
              0);

    // The refused rename must add exactly one alert and push nothing onto the stack.
    const int alertsBefore = int(Alert::TestHook::shown().size());
    EXPECT_FALSE(controller->setLabel(key(QStringLiteral("Remarks")), QStringLiteral("Qty")));
    EXPECT_EQ(lastAlert(), QStringLiteral("Warning/There is already a field with this label. "
                                          "Enter a label that is different from others."));
    EXPECT_EQ(Alert::TestHook::shown().size(), alertsBefore + 1);
    expectLayout(QStringLiteral("Name|Remarks|Number Field|Qty|Total"));
    // Five entries: the rename, the add, two moves and the delete. The refused rename added none.
    EXPECT_EQ(stack()->count(), 5);

    // Each undo restores the layout from before the matching edit, newest first.
    const QStringList afterUndo{
        QStringLiteral("Name|Remarks|Price|Number Field|Qty|Total"),
        QStringLiteral("Name|Remarks|Price|Qty+Number Field|Total"),
        QStringLiteral("Name|Price|Qty+Number Field|Total|Remarks"),
        QStringLiteral("Name|Price|Qty|Total|Remarks"),
        QStringLiteral("Name|Price|Qty|Total|Notes"),
    };
    for (const QString& expected : afterUndo) {
        stack()->undo();
        expectLayout(expected);
    }
    // The deleted field came back under its own ID, which formulas name.
    EXPECT_EQ(idOf(QStringLiteral("Price")), price);
    // Undo keeps the entries on the stack; index 0 means all five are undone.
    EXPECT_EQ(stack()->count(), 5);
    EXPECT_EQ(stack()->index(), 0);

    // Three redos reapply the rename, the add and the first move.
    const QStringList afterRedo{
        QStringLiteral("Name|Price|Qty|Total|Remarks"),
        QStringLiteral("Name|Price|Qty+Number Field|Total|Remarks"),
        QStringLiteral("Name|Remarks|Price|Qty+Number Field|Total"),
    };
    for (const QString& expected : afterRedo) {
        stack()->redo();
        expectLayout(expected);
    }
    // Redoing the add creates a field with a different ID from the one it had before the undo.
    EXPECT_NE(idOf(QStringLiteral("Number Field")), added);
    // The delete confirmation had a scripted answer, so only the warning counts as unscripted.
    EXPECT_EQ(Alert::TestHook::unscriptedCount(), 1); // the duplicate-label warning
    EXPECT_GT(structureChanges->size(), 0);
}

// After Price is deleted, Total's first token still names Price's old ID, and a field added later
// never takes that ID.
TEST_F(StructureControllerTest, DeletingAFieldOfAFormulaRebuildsAndLeavesItsTokenDangling)
{
    openRecipes();
    const qint64 price = idOf(QStringLiteral("Price"));
    Alert::TestHook::pushAnswer(0);
    ASSERT_TRUE(controller->deleteField(key(QStringLiteral("Price"))));
    // Row index 99 is past the end, so the new field lands as the last row, as the final layout
    // shows.
    ASSERT_TRUE(controller->addField(2, 99, RowLocation::OwnRow));
    // IDs are not reused, so the old token cannot bind to the new field.
    EXPECT_GT(idOf(QStringLiteral("Number Field")), price);
    const FieldDefinition* total =
        document->store().structure().fieldDictionaryForID(idOf(QStringLiteral("Total")));
    ASSERT_TRUE(total);
    // The stored formula is not rewritten: its first token still carries the deleted ID.
    EXPECT_EQ(CalculationToken::listFromStructure(total->structure).first().fieldId, price);
    EXPECT_EQ(shownLayout(), QStringLiteral("Name|Qty|Total|Notes|Number Field"));
}

// Undo and redo of the delete are repeated twice, so the values must come back on every undo, not
// just the first.
TEST_F(StructureControllerTest, UndoOfDeleteFieldBringsItsValuesBackEachTime)
{
    openRecipes();
    const qint64 qty = idOf(QStringLiteral("Qty"));
    const qint64 total = idOf(QStringLiteral("Total"));
    // One record with Price 2.5 and Qty 4, so Total computes to 10.
    const qint64 record = document->addRecord(storetest::recordFor(
        document->store(), {{idOf(QStringLiteral("Price")), "2.5"}, {qty, "4"}}));
    ASSERT_GE(record, 0);
    // Looks Price up by label at call time, so it reads the column of whatever field currently
    // shows under that name.
    const auto price = [this, record] {
        return query(bundle, QStringLiteral("SELECT `%1` FROM data_table WHERE id = %2")
                                 .arg(idOf(QStringLiteral("Price")))
                                 .arg(record));
    };
    const qint64 priceId = idOf(QStringLiteral("Price"));
    const auto totalValue = [this, total] {
        return query(bundle, QStringLiteral("SELECT `%1` FROM data_table").arg(total)).toDouble();
    };
    Alert::TestHook::pushAnswer(0);
    ASSERT_TRUE(controller->deleteField(key(QStringLiteral("Price"))));
    // Each round undoes the delete, checks the value in the file, in the store and in the formula,
    // and then deletes again.
    for (int round = 0; round < 2; ++round) {
        stack()->undo();
        // Back under its own ID, the formula that names it computes again.
        EXPECT_EQ(idOf(QStringLiteral("Price")), priceId) << round;
        // 2.5 * 4 = 10, so the restored value fed the formula again.
        EXPECT_EQ(totalValue(), 10.0) << round;
        EXPECT_EQ(price().toDouble(), 2.5) << round;
        EXPECT_EQ(document->store()
                      .records()
                      .dataForField(idOf(QStringLiteral("Price")), record)
                      .toString(),
                  QStringLiteral("2.5"))
            << round;
        // Redo deletes Price again, leaving four rows.
        stack()->redo();
        EXPECT_EQ(shownLayout(), QStringLiteral("Name|Qty|Total|Notes")) << round;
    }
    // This last undo brings Price back before the formula is set anew.
    stack()->undo();
    // The values fed into the formula again, under the new field's ID.
    ASSERT_TRUE(controller->setOptions(key(QStringLiteral("Total")),
                                       formula(idOf(QStringLiteral("Price")), '*', qty)));
    // Setting the same product of Price and Qty again still yields 10 from the restored values.
    EXPECT_EQ(query(bundle, QStringLiteral("SELECT `%1` FROM data_table").arg(total)).toDouble(),
              10.0);
    // Every alert in this case had a scripted answer.
    EXPECT_EQ(Alert::TestHook::unscriptedCount(), 0);
}

// A recalculation that the file refuses shows an error, yet setOptions still returns true and the
// stored edit value stays as it was.
TEST_F(StructureControllerTest, AFailedRecalculationIsReportedAndLeavesTheEditDate)
{
    openRecipes();
    const qint64 price = idOf(QStringLiteral("Price"));
    const qint64 qty = idOf(QStringLiteral("Qty"));
    // Values whose new result differs from the stored one: a row already holding its result
    // is not written again, and would meet no trigger.
    ASSERT_GE(
        document->addRecord(storetest::recordFor(document->store(), {{price, "2"}, {qty, "3"}})),
        0);
    // Gives general_info a row, so its edit column can be read before and after.
    exec(bundle, QStringLiteral("INSERT INTO general_info VALUES (1, 1, 1)"));
    const QVariant edited = query(bundle, QStringLiteral("SELECT edit FROM general_info"));
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // BEFORE UPDATE on data_table aborts every record rewrite, so writing the new Total fails.
    exec(bundle, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON data_table BEGIN "
                                "SELECT RAISE(ABORT, 'refused'); END"));

    // 2 + 3 = 5 differs from the stored 6, so the row must be rewritten, and the rewrite hits the
    // trigger.
    EXPECT_TRUE(controller->setOptions(key(QStringLiteral("Total")), formula(price, '+', qty)));
    EXPECT_EQ(lastAlert(), QStringLiteral("Error/Error saving data"));
    // The refused recalculation must not stamp a new edit value.
    EXPECT_EQ(query(bundle, QStringLiteral("SELECT edit FROM general_info")), edited);

    exec(bundle, QStringLiteral("DROP TRIGGER refuse"));
    // 2 - 3 = -1 differs again. This time the row is written and the edit value changes.
    EXPECT_TRUE(controller->setOptions(key(QStringLiteral("Total")), formula(price, '-', qty)));
    EXPECT_NE(query(bundle, QStringLiteral("SELECT edit FROM general_info")), edited);
}

// Restoring a deleted field whose label was taken in the meantime gives the restored field a
// numbered label instead.
TEST_F(StructureControllerTest, AFieldAddedAgainNeverTakesAnotherFieldsLabel)
{
    openRecipes();
    Alert::TestHook::pushAnswer(0);
    ASSERT_TRUE(controller->deleteField(key(QStringLiteral("Notes"))));
    // Another store object of the same database adds a field of that label meanwhile.
    ASSERT_GT(document->addField(QStringLiteral("Notes"), FieldType::NumberPair, QVariantList{}),
              0);
    // Undoing the delete finds Notes taken, so the restored field is named Notes 1.
    stack()->undo();
    // The other Notes has no row, so only Notes 1 shows on screen.
    EXPECT_EQ(shownLayout(), QStringLiteral("Name|Price|Qty|Total|Notes 1"));
    // The other field stays behind the field it was stored after.
    EXPECT_EQ(storedLayout(), QStringLiteral("Name|Price|Qty|Total|Notes|Notes 1"));
    // Six fields carry six distinct labels.
    EXPECT_EQ(query(bundle, QStringLiteral("SELECT count(DISTINCT field_name) FROM fields_table"))
                  .toInt(),
              6);
}

// A declined confirmation, and any attempt on the main field, must leave the layout and the stack
// alone.
TEST_F(StructureControllerTest, CancelledDeleteChangesNothing)
{
    openRecipes();
    // Answer 1 presses Cancel.
    Alert::TestHook::pushAnswer(1);
    EXPECT_FALSE(controller->deleteField(key(QStringLiteral("Qty"))));
    expectLayout(QStringLiteral("Name|Price|Qty|Total|Notes"));
    // A cancelled delete pushes nothing onto the stack.
    EXPECT_EQ(stack()->count(), 0);
    // The main field cannot be deleted nor moved.
    EXPECT_FALSE(controller->deleteField(key(QStringLiteral("Name")), false));
    EXPECT_FALSE(controller->moveField(key(QStringLiteral("Name")), 3, RowLocation::OwnRow));
}

// With no scripted answer, the default button decides, and it must be Cancel.
TEST_F(StructureControllerTest, ReturnInTheDeleteFieldConfirmationKeepsTheField)
{
    openRecipes();
    // No scripted answer: the hook presses the default button, as Return would.
    EXPECT_FALSE(controller->deleteField(key(QStringLiteral("Qty"))));
    ASSERT_FALSE(Alert::TestHook::shown().isEmpty());
    const AlertRequest asked = Alert::TestHook::shown().last();
    // defaultButton indexes into buttons, so the button at that index must be Cancel.
    EXPECT_EQ(asked.buttons.value(asked.defaultButton), QStringLiteral("Cancel"));
    expectLayout(QStringLiteral("Name|Price|Qty|Total|Notes"));
    EXPECT_EQ(stack()->count(), 0);
}

// One operation, refused once by the file, then allowed.
struct Refusal {
    // Shown by PrintTo and used as the test name suffix.
    const char* name;
    const char* trigger; // the statement the file refuses
    // The lastAlert() text expected when the file refuses.
    const char* alert;
    // Runs the operation on the fixture and returns the controller's result.
    std::function<bool(StructureControllerTest&)> run;
    const char* after; // layout after the allowed run
};

// Lets gtest print a case by its name rather than by its raw bytes.
void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

// Exposes the controller and the key lookup, so the Refusal lambdas, which take the base fixture,
// can cast to this class and reach them.
class RefusedOnceTest : public StructureControllerTest,
                        public ::testing::WithParamInterface<Refusal> {
public:
    StructureController& c() { return *controller; }
    int k(const char* label) { return key(QString::fromLatin1(label)); }
};

// Starts from a Price+Qty pair, lets the file refuse the operation once, then allows it and undoes
// it.
TEST_P(RefusedOnceTest, LeavesRowsFileAndHistoryAsTheyWere)
{
    const Refusal& p = GetParam();
    openRecipes();
    // The pairing puts one entry on the stack, so a refused operation must leave the count at 1
    // and an allowed one must raise it to 2.
    ASSERT_TRUE(controller->moveField(key(QStringLiteral("Qty")), 1, RowLocation::Right));
    const QString before = QStringLiteral("Name|Price+Qty|Total|Notes");
    expectLayout(before);
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // The trigger fires only on the case's kind of statement on fields_table, so only the step
    // that writes that kind fails.
    exec(bundle, QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON fields_table BEGIN SELECT "
                                "RAISE(ABORT, 'refused'); END")
                     .arg(QLatin1String(p.trigger)));
    // Scripted for the Delete case's confirmation.
    Alert::TestHook::pushAnswer(0);
    EXPECT_FALSE(p.run(*this));
    EXPECT_EQ(lastAlert(), QLatin1String(p.alert));
    expectLayout(before);
    EXPECT_EQ(stack()->count(), 1);

    exec(bundle, QStringLiteral("DROP TRIGGER refuse"));
    Alert::TestHook::pushAnswer(0);
    EXPECT_TRUE(p.run(*this));
    expectLayout(QLatin1String(p.after));
    EXPECT_EQ(stack()->count(), 2);
    stack()->undo();
    expectLayout(before);
}

// Each case names the statement the file refuses, the alert expected and the layout after the
// allowed run. Add, for example, pairs a Small Text Field to the left of Total.
INSTANTIATE_TEST_SUITE_P(
    Operations, RefusedOnceTest,
    ::testing::Values(Refusal{"Add", "INSERT", "Info/Error adding new field",
                              [](StructureControllerTest& t) {
                                  // addField(0, 2, Left) places the new field as the left partner
                                  // of Total at row index 2.
                                  return static_cast<RefusedOnceTest&>(t).c().addField(
                                      0, 2, RowLocation::Left);
                              },
                              "Name|Price+Qty|Small Text Field+Total|Notes"},
                      Refusal{"Move", "UPDATE", "Info/Cannot move field",
                              [](StructureControllerTest& t) {
                                  auto& s = static_cast<RefusedOnceTest&>(t);
                                  return s.c().moveField(s.k("Notes"), 1, RowLocation::OwnRow);
                              },
                              "Name|Notes|Price+Qty|Total"},
                      Refusal{"Split", "UPDATE", "Info/Cannot move field",
                              [](StructureControllerTest& t) {
                                  auto& s = static_cast<RefusedOnceTest&>(t);
                                  // Split takes Qty out of its pair into a row of its own at index
                                  // 1, leaving Price alone after it.
                                  return s.c().moveField(s.k("Qty"), 1, RowLocation::OwnRow);
                              },
                              "Name|Qty|Price|Total|Notes"},
                      Refusal{"Delete", "DELETE", "Info/Error during delete field",
                              [](StructureControllerTest& t) {
                                  auto& s = static_cast<RefusedOnceTest&>(t);
                                  return s.c().deleteField(s.k("Qty"));
                              },
                              "Name|Price|Total|Notes"},
                      Refusal{"Rename", "UPDATE", "Error/Error saving data",
                              [](StructureControllerTest& t) {
                                  auto& s = static_cast<RefusedOnceTest&>(t);
                                  return s.c().setLabel(s.k("Notes"), QStringLiteral("Method"));
                              },
                              "Name|Price+Qty|Total|Method"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// When the file refuses the undo of the newer rename, only that entry is dropped and the older
// rename can still be undone.
TEST_F(StructureControllerTest, RefusedUndoOfALabelDropsOnlyItsOwnEntry)
{
    openRecipes();
    ASSERT_TRUE(controller->setLabel(key(QStringLiteral("Notes")), QStringLiteral("Method")));
    ASSERT_TRUE(controller->setLabel(key(QStringLiteral("Price")), QStringLiteral("Cost")));
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    exec(bundle, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON fields_table BEGIN "
                                "SELECT RAISE(ABORT, 'refused'); END"));
    stack()->undo();
    EXPECT_EQ(lastAlert(), QStringLiteral("Error/Error saving data"));
    // Only the Notes rename entry remains on the stack.
    EXPECT_EQ(stack()->count(), 1);
    // The display shows what the file holds.
    expectLayout(QStringLiteral("Name|Cost|Qty|Total|Method"));

    exec(bundle, QStringLiteral("DROP TRIGGER refuse"));
    stack()->undo();
    // With the trigger gone, the remaining undo restores Notes while Price stays Cost.
    expectLayout(QStringLiteral("Name|Cost|Qty|Total|Notes"));
}

// Reordering maps records by item text, renaming keeps their indices, and undo and redo repeat
// whichever mapping the change used.
TEST_F(StructureControllerTest, UndoOfChooseItemsRemapsRecordsTheWayTheChangeDid)
{
    openCourses();
    const int k = key(QStringLiteral("Course"));

    // Reordered: the records follow their items.
    ASSERT_TRUE(controller->setLabelAndOptions(
        k, QStringLiteral("Course"), QVariantList{"Dessert", "Soup", "Main"}, ChooseRemap::ByText));
    // ByText follows each item by its text: Soup moves from 0 to 1 and Dessert from 2 to 0, giving
    // "1,0".
    EXPECT_EQ(choices(), QStringLiteral("1,0"));
    // An item renamed in place: the records keep their positions.
    ASSERT_TRUE(controller->setLabelAndOptions(
        k, QStringLiteral("Course"), QVariantList{"Sweet", "Soup", "Main"}, ChooseRemap::ByIndex));
    // ByIndex keeps the indices, so the record on Dessert stays at 0, now shown as Sweet.
    EXPECT_EQ(choices(), QStringLiteral("1,0"));

    // Undoing the rename keeps the indices, as the ByIndex change did.
    stack()->undo();
    EXPECT_EQ(choices(), QStringLiteral("1,0"));
    // Undoing the reorder maps back by text, 1 to 0 and 0 to 2.
    stack()->undo();
    EXPECT_EQ(choices(), QStringLiteral("0,2"));
    EXPECT_EQ(controller->field(k)->options.toList(), (QVariantList{"Soup", "Main", "Dessert"}));
    // Redo applies the reorder again.
    stack()->redo();
    EXPECT_EQ(choices(), QStringLiteral("1,0"));
}

// Removing an item added in this visit asks nothing. After leaveSection(), removing asks first,
// and undo restores the list and the record choices.
TEST_F(StructureControllerTest, ChooseItemsAskBeforeLosingDataAndUndoKeepsChoices)
{
    openCourses();
    const int k = key(QStringLiteral("Course"));
    // Reads the item list from the store rather than from the controller, as comma-joined text.
    const auto items = [&] {
        QStringList list;
        for (const QVariant& v :
             document->store().structure().fieldDictionaryForID(course)->structure.toList())
            list.append(v.toString());
        return list.join(QLatin1Char(','));
    };

    ASSERT_TRUE(controller->addChooseItem(k));
    // After three items, the new item is labelled Item 4.
    EXPECT_EQ(items(), QStringLiteral("Soup,Main,Dessert,Item 4"));
    // Added in this visit: removed without a question.
    ASSERT_TRUE(controller->removeChooseItem(k, 3));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
    ASSERT_TRUE(controller->addChooseItem(k));
    ASSERT_TRUE(controller->renameChooseItem(k, 3, QStringLiteral("Starter")));
    ASSERT_TRUE(controller->removeChooseItem(k, 3));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
    ASSERT_TRUE(controller->addChooseItem(k));

    // Leaving the section ends the visit, so Item 4 now counts as an existing item.
    controller->leaveSection();
    Alert::TestHook::pushAnswer(1);
    // Answer 1 declines the caution, and the item stays.
    EXPECT_FALSE(controller->removeChooseItem(k, 3));
    EXPECT_EQ(lastAlert(), QStringLiteral("Caution/All Data will be lost"));
    EXPECT_EQ(items(), QStringLiteral("Soup,Main,Dessert,Item 4"));
    // No selection, or a row from another list: nothing happens.
    EXPECT_FALSE(controller->removeChooseItem(k, -1));
    EXPECT_FALSE(controller->removeChooseItem(k, 4));
    EXPECT_FALSE(controller->moveChooseItem(k, 9, 0));
    // Of these calls, only the declined caution showed an alert.
    EXPECT_EQ(Alert::TestHook::shown().size(), 1);

    // Moving Dessert from 2 to 0 remaps the records: Soup goes 0 to 1 and Dessert goes 2 to 0.
    ASSERT_TRUE(controller->moveChooseItem(k, 2, 0));
    EXPECT_EQ(items(), QStringLiteral("Dessert,Soup,Main,Item 4"));
    EXPECT_EQ(choices(), QStringLiteral("1,0"));
    Alert::TestHook::pushAnswer(0);
    ASSERT_TRUE(controller->removeChooseItem(k, 0));
    // Removing Dessert shifts Soup down to 0 and leaves the Dessert record at -1.
    EXPECT_EQ(choices(), QStringLiteral("0,-1"));

    // Undoing the removal restores the item and Soup's index 1, but the Dessert record stays at
    // -1.
    stack()->undo();
    EXPECT_EQ(items(), QStringLiteral("Dessert,Soup,Main,Item 4"));
    EXPECT_EQ(choices(), QStringLiteral("1,-1"));
    // Undoing the move maps Soup back to 0, and -1 stays.
    stack()->undo();
    EXPECT_EQ(items(), QStringLiteral("Soup,Main,Dessert,Item 4"));
    EXPECT_EQ(choices(), QStringLiteral("0,-1"));
}

// Builds a formula one token at a time and checks the text shown after each step, including after
// a field it names is deleted.
TEST_F(StructureControllerTest, FormulaBuiltTokenByToken)
{
    openRecipes();
    // addField(9, ...) gives a Calculation Field, and row index 99 appends it last.
    ASSERT_TRUE(controller->addField(9, 99, RowLocation::OwnRow));
    const int k = key(QStringLiteral("Calculation Field"));
    // An empty formula and an incomplete one show the same placeholder.
    EXPECT_EQ(controller->formulaText(k), QStringLiteral("Not yet defined."));
    const qint64 price = idOf(QStringLiteral("Price"));
    const qint64 qty = idOf(QStringLiteral("Qty"));
    ASSERT_TRUE(controller->appendToken(k, CalculationToken::field(price)));
    ASSERT_TRUE(controller->appendToken(k, CalculationToken::oper('+')));
    EXPECT_EQ(controller->formulaText(k), QStringLiteral("Not yet defined."));
    ASSERT_TRUE(controller->appendToken(k, CalculationToken::field(qty)));
    // The text is each token's label followed by a space, so it ends with a space.
    EXPECT_EQ(controller->formulaText(k), QStringLiteral("Price + Qty "));
    ASSERT_TRUE(controller->replaceToken(k, 1, CalculationToken::oper('-')));
    EXPECT_EQ(controller->formulaText(k), QStringLiteral("Price - Qty "));
    // Replace edits the formula in place, so the stored formula still has three tokens.
    EXPECT_EQ(
        CalculationToken::listFromStructure(
            document->store().structure().fieldDictionaryForID(controller->field(k)->id)->structure)
            .size(),
        3);

    // Index 3 is past the last token and -1 is negative, so both are refused.
    EXPECT_FALSE(controller->removeToken(k, 3));
    EXPECT_FALSE(controller->replaceToken(k, -1, CalculationToken::oper('+')));
    // Removing Qty leaves "Price -", which is incomplete, so the placeholder shows again.
    ASSERT_TRUE(controller->removeToken(k, 2));
    EXPECT_EQ(controller->formulaText(k), QStringLiteral("Not yet defined."));
    stack()->undo();
    EXPECT_EQ(controller->formulaText(k), QStringLiteral("Price - Qty "));

    // The formula of a deleted field shows it as missing.
    Alert::TestHook::pushAnswer(0);
    ASSERT_TRUE(controller->deleteField(key(QStringLiteral("Price"))));
    // A token naming a deleted ID reads Not Found, in the new field and in Total alike.
    EXPECT_EQ(controller->formulaText(k), QStringLiteral("Not Found - Qty "));
    EXPECT_EQ(controller->formulaText(key(QStringLiteral("Total"))),
              QStringLiteral("Not Found * Qty "));
}

// Fields that get no row keep their place in the stored order while other fields are added and
// moved.
TEST_F(StructureControllerTest, FieldsWithoutEditorsKeepTheirPlaceInEveryOrder)
{
    DBManager db;
    ASSERT_TRUE(db.openDB(bundle));
    ASSERT_GE(
        db.structure().addDbFieldLabel(QStringLiteral("Name"), FieldType::Main, QVariantList{}), 0);
    ASSERT_GE(
        db.structure().addDbFieldLabel(QStringLiteral("A"), FieldType::SmallText, QVariantList{}),
        0);
    const qint64 pair =
        db.structure().addDbFieldLabel(QStringLiteral("Pair"), FieldType::NumberPair, {});
    ASSERT_GE(
        db.structure().addDbFieldLabel(QStringLiteral("B"), FieldType::SmallText, QVariantList{}),
        0);
    open();
    // Pair gets no row, so only three rows show.
    EXPECT_EQ(shownLayout(), QStringLiteral("Name|A|B"));

    // Adding at row 1 stores the new field before A, while Pair and B keep their order.
    ASSERT_TRUE(controller->addField(0, 1, RowLocation::OwnRow));
    EXPECT_EQ(storedLayout(), QStringLiteral("Name|Small Text Field|A|Pair|B"));
    // Moving A past the end stores it after B, and Pair, which followed A, moves with it to the
    // end.
    ASSERT_TRUE(controller->moveField(key(QStringLiteral("A")), 4, RowLocation::OwnRow));
    EXPECT_EQ(storedLayout(), QStringLiteral("Name|Small Text Field|B|A|Pair"));
    // Five fields hold five distinct order_index values.
    EXPECT_EQ(query(bundle, QStringLiteral("SELECT count(DISTINCT order_index) FROM fields_table"))
                  .toInt(),
              5);
    EXPECT_TRUE(document->store().structure().fieldDictionaryForID(pair));
}

// Into an empty structure, every in-range add becomes a row, and out-of-range first arguments are
// refused.
TEST_F(StructureControllerTest, AFieldDroppedIntoAnEmptyStructureIsTheFirstRow)
{
    open();
    ASSERT_TRUE(controller->rows().isEmpty());
    ASSERT_TRUE(controller->addField(0, 1, RowLocation::OwnRow));
    expectLayout(QStringLiteral("Small Text Field"));
    ASSERT_TRUE(controller->addField(0, 1, RowLocation::OwnRow));
    expectLayout(QStringLiteral("Small Text Field|Small Text Field 1"));
    // A row index past the end appends, as 7 does here.
    ASSERT_TRUE(controller->addField(0, 7, RowLocation::OwnRow));
    expectLayout(QStringLiteral("Small Text Field|Small Text Field 1|Small Text Field 2"));
    // A first argument of 15 or -1 is refused.
    EXPECT_FALSE(controller->addField(15, 1, RowLocation::OwnRow));
    EXPECT_FALSE(controller->addField(-1, 1, RowLocation::OwnRow));
}

struct LoadCase {
    const char* name;
    // Fields after the main field: label, type, ADJ (by position in this list, 0 none; the
    // main field is position 1).
    QList<std::tuple<const char*, int, int>> fields;
    // The shownLayout() expected after loading.
    const char* layout;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Parameterised over LoadCase; each case writes its own fields_table rows before opening.
class LoadTest : public StructureControllerTest, public ::testing::WithParamInterface<LoadCase> {};

// Writes fields_table rows directly, with id and order_index both equal to the list position, so
// ADJ values name IDs.
TEST_P(LoadTest, PairsOnlyNeighboursThatNameEachOther)
{
    // The main field takes id and order 1 with adjacent 0. Each field also needs a data_table
    // column named by its ID.
    exec(bundle, QStringLiteral("INSERT INTO fields_table (id, field_name, field_type, "
                                "order_index, adjacent) VALUES (1, 'Name', 0, 1, 0)"));
    exec(bundle, QStringLiteral("ALTER TABLE data_table ADD COLUMN `1`"));
    // Positions start at 2, right after the main field.
    int position = 2;
    for (const auto& [label, type, adj] : GetParam().fields) {
        exec(bundle, QStringLiteral("INSERT INTO fields_table (id, field_name, field_type, "
                                    "order_index, adjacent) VALUES (%1, '%2', %3, %1, %4)")
                         .arg(position)
                         .arg(QLatin1String(label))
                         .arg(type)
                         .arg(adj));
        exec(bundle, QStringLiteral("ALTER TABLE data_table ADD COLUMN `%1`").arg(position));
        ++position;
    }
    open();
    EXPECT_EQ(shownLayout(), QLatin1String(GetParam().layout));
    // The main field is not removable in any of these cases.
    EXPECT_FALSE(controller->field(key(QStringLiteral("Name")))->removable);
}

// MutualPair: A names B and B names A, so they share a row. OneSided: A and C name each other but
// B sits between them, and B names A without A naming B back, so no pair forms. NoEditorBetween: P
// and B name each other, but P has no row, so B stands alone.
INSTANTIATE_TEST_SUITE_P(
    Structures, LoadTest,
    ::testing::Values(LoadCase{"MutualPair", {{"A", 1, 3}, {"B", 3, 2}}, "Name|A+B"},
                      LoadCase{"OneSided", {{"A", 1, 4}, {"B", 1, 2}, {"C", 1, 2}}, "Name|A|B|C"},
                      LoadCase{
                          "NoEditorBetween", {{"A", 1, 0}, {"P", 10, 4}, {"B", 1, 3}}, "Name|A|B"},
                      LoadCase{"Separators", {{"S", 9, 0}, {"F", 30, 0}}, "Name|S|F"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// Turning password protection off asks the host for the access code. A refusal leaves protection
// on, and undoing a switch-on asks again.
TEST_F(StructureControllerTest, ProtectionStaysOnWhenTheAccessCodeIsRefused)
{
    DBManager db;
    ASSERT_TRUE(db.openDB(bundle));
    ASSERT_GE(
        db.structure().addDbFieldLabel(QStringLiteral("Name"), FieldType::Main, QVariantList{}), 0);
    const qint64 pin = db.structure().addDbFieldLabel(QStringLiteral("PIN"), FieldType::Password,
                                                      QVariantMap{{QStringLiteral("Ask"), true}});
    open();
    // A refused access code leaves Ask on and pushes nothing onto the stack.
    host.accessCodeAnswer = false;
    EXPECT_FALSE(controller->setAskPassword(key(QStringLiteral("PIN")), false));
    // Turning protection off asked the host once.
    EXPECT_EQ(host.accessCodeAsked, 1);
    EXPECT_TRUE(document->store()
                    .structure()
                    .fieldDictionaryForID(pin)
                    ->structure.toMap()
                    .value("Ask")
                    .toBool());
    EXPECT_EQ(stack()->count(), 0);

    host.accessCodeAnswer = true;
    EXPECT_TRUE(controller->setAskPassword(key(QStringLiteral("PIN")), false));
    EXPECT_FALSE(document->store()
                     .structure()
                     .fieldDictionaryForID(pin)
                     ->structure.toMap()
                     .value("Ask")
                     .toBool());
    // Switching it on asks nothing; undoing that asks again.
    EXPECT_TRUE(controller->setAskPassword(key(QStringLiteral("PIN")), true));
    // Still 2, because switching protection on asked nothing.
    EXPECT_EQ(host.accessCodeAsked, 2);
    host.accessCodeAnswer = false;
    // Undoing the switch-on turns protection off, so the host is asked; it refuses, so Ask stays
    // on.
    stack()->undo();
    EXPECT_EQ(host.accessCodeAsked, 3);
    EXPECT_TRUE(document->store()
                    .structure()
                    .fieldDictionaryForID(pin)
                    ->structure.toMap()
                    .value("Ask")
                    .toBool());
}

TEST_F(StructureControllerTest, LeavingTheSectionEndsItsHistory)
{
    openRecipes();
    ASSERT_TRUE(controller->setLabel(key(QStringLiteral("Notes")), QStringLiteral("Method")));
    stack()->undo();
    controller->leaveSection();
    // Both undo and redo history are cleared, including the rename that was undone.
    EXPECT_FALSE(stack()->canUndo());
    EXPECT_FALSE(stack()->canRedo());
    // The undone rename stays undone in the rows and in the file.
    expectLayout(QStringLiteral("Name|Price|Qty|Total|Notes"));
}

} // namespace
