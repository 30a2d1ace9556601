/*
 * Exercises RuleViewManager, the sheet of rule rows, and the value editors made by
 * makeCriterionValueView. The fixture tests give the sheet a shown parent, a recording delegate
 * and a five-field criterion tree (Name, Age, Kind, At, Done). They set rules, drive each row's
 * combo boxes, line edits and plus and minus buttons, and read the rules back. Other tests cover
 * the visible row count, the sheet's size as rows are added, how OK and Cancel close the sheet,
 * and the layout of the two-text editor.
 */
#include "RuleViewManager.h"
#include "CriterionItemViews.h"
#include "FieldType.h"
#include "RuleCases.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using rulecases::field;

// Unlike rulecases::rule, this helper leaves the field type at its default.
SmartRule rule(qint64 fieldId, qint64 op, const QVariant& value = {})
{
    SmartRule r;
    r.fieldId = fieldId;
    r.op = op;
    r.value = value;
    return r;
}

// Records each button the sheet reports on closing and returns answer; with answer false, OK
// leaves the sheet open.
class RecordingDelegate : public RuleViewManagerDelegate {
public:
    bool ruleViewDidClose(RuleViewManager&, int button) override
    {
        buttons.append(button);
        return answer;
    }
    QList<int> buttons;
    bool answer = true;
};

class RuleViewManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(800, 600);
        parent.show();
        // The sheet is a child of parent, so Qt deletes it along with parent at the end of the
        // test.
        sheet = new RuleViewManager(&parent);
        sheet->setDelegate(&delegate);
        sheet->setCriterionTree(CriterionTree::build(
            {field(1, "Name", FieldType::Main), field(2, "Age", FieldType::Number),
             field(3, "Kind", FieldType::Choose, QVariantList{"A", "B"}),
             field(4, "At", FieldType::Time), field(5, "Done", FieldType::Checkbox)}));
    }
    // A value editor may hold one or two line edits, and which selects one of them. An index out
    // of range gives nullptr through QList::value.
    QLineEdit* textField(int row, int which = 0) const
    {
        QList<QLineEdit*> fields = sheet->valueView(row)->findChildren<QLineEdit*>();
        return fields.value(which);
    }

    QWidget parent;
    RuleViewManager* sheet = nullptr;
    RecordingDelegate delegate;
};

TEST_F(RuleViewManagerTest, aNewGroupShowsTheDefaultRule)
{
    sheet->setRules({SmartRule::defaultRule()});
    // The sheet is shown window-modal over parent, and the minus button of its only row is
    // disabled.
    sheet->displayAttachedToWindow(&parent);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->fieldBox(0)->currentText(), QStringLiteral("Name"));
    EXPECT_EQ(sheet->operatorBox(0)->currentText(), QStringLiteral("Contains"));
    ASSERT_TRUE(qobject_cast<CriterionTextFieldItem*>(sheet->valueView(0)));
    EXPECT_TRUE(textField(0)->text().isEmpty());
    EXPECT_FALSE(sheet->rowWidget(0)->findChild<QToolButton*>("remove")->isEnabled());
}

TEST_F(RuleViewManagerTest, rulesOfNoFieldLeaveOneRowToStartFrom)
{
    // Field 42 is not in the tree, so the rule gives no row, and one fresh row on the first field,
    // Name, is left.
    sheet->setRules({rule(42, 0, "gone")});
    ASSERT_EQ(sheet->model().rowCount(), 1);
    EXPECT_EQ(sheet->fieldBox(0)->currentText(), QStringLiteral("Name"));
    EXPECT_TRUE(sheet->rowWidget(0)->findChild<QToolButton*>("add"));
}

TEST_F(RuleViewManagerTest, twoBetweenRowsOnOneFieldHaveTheirOwnFields)
{
    sheet->setRules({rule(2, 3, QVariantList{"1", "5"}), rule(2, 3, QVariantList{"2", "9"})});
    sheet->show();
    ASSERT_NE(textField(0), textField(1));
    EXPECT_EQ(textField(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(textField(0, 1)->text(), QStringLiteral("5"));
    textField(0, 1)->clear();
    // Typing into the second field of row 0 leaves row 1's pair untouched.
    QTest::keyClicks(textField(0, 1), QStringLiteral("7"));
    const QList<SmartRule> rules = sheet->rules();
    EXPECT_EQ(rules[0].value, QVariant(QVariantList{"1", "7"}));
    EXPECT_EQ(rules[1].value, QVariant(QVariantList{"2", "9"}));
}

TEST_F(RuleViewManagerTest, numberFieldsRefuseLetters)
{
    sheet->setRules({rule(2, 0, "4")});
    sheet->show();
    // The keys follow the existing 4: x is refused and 2 is kept, giving 42.
    QTest::keyClicks(textField(0), QStringLiteral("x2"));
    EXPECT_EQ(sheet->rules().first().value, QVariant("42"));
}

TEST_F(RuleViewManagerTest, thePlusButtonInsertsAFreshRowBelowItsRow)
{
    sheet->setRules({rule(1, 0, "a"), rule(1, 2, "b")});
    sheet->show();
    // Plus on row 0 inserts an empty row at index 1 and pushes b, with its operator 2, down to
    // index 2. The new row's minus button then removes that row again.
    QTest::mouseClick(sheet->rowWidget(0)->findChild<QToolButton*>("add"), Qt::LeftButton);
    QCoreApplication::processEvents();
    const QList<SmartRule> rules = sheet->rules();
    ASSERT_EQ(rules.size(), 3);
    EXPECT_EQ(rules[0].value, QVariant("a"));
    EXPECT_EQ(rules[1].value, QVariant(QString()));
    EXPECT_EQ(rules[2].value, QVariant("b"));
    EXPECT_EQ(rules[2].op, 2);
    QTest::mouseClick(sheet->rowWidget(1)->findChild<QToolButton*>("remove"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->rules().size(), 2);
    EXPECT_EQ(sheet->rules()[1].value, QVariant("b"));
}

TEST_F(RuleViewManagerTest, choosingAFieldAndOperatorShowsTheirValueEditor)
{
    sheet->setRules({SmartRule::defaultRule()});
    sheet->show();
    // setCurrentIndex alone does not emit activated, which Qt sends only when the user chooses an
    // item, so the test emits the signal itself. Index 2 is Kind, a choose field: it offers two
    // operators, shows a choice box and has no value view.
    sheet->fieldBox(0)->setCurrentIndex(2);
    emit sheet->fieldBox(0)->activated(2);
    EXPECT_EQ(sheet->operatorBox(0)->count(), 2);
    ASSERT_TRUE(sheet->choiceBox(0));
    EXPECT_FALSE(sheet->valueView(0));
    sheet->operatorBox(0)->setCurrentIndex(1);
    emit sheet->operatorBox(0)->activated(1);
    // Choice index 1 is stored as the integer 1, alongside operator 1.
    emit sheet->choiceBox(0)->activated(1);
    EXPECT_EQ(sheet->rules().first().op, 1);
    EXPECT_EQ(sheet->rules().first().value, QVariant(qint64(1)));

    // Index 3 is At, a time field: its picker shows minutes but no year, and operator 3 swaps it
    // for a two-date editor.
    emit sheet->fieldBox(0)->activated(3);
    auto* time = qobject_cast<CriterionDateFieldItem*>(sheet->valueView(0));
    ASSERT_TRUE(time);
    EXPECT_FALSE(time->picker()->displayedSections() & QDateTimeEdit::YearSection);
    EXPECT_TRUE(time->picker()->displayedSections() & QDateTimeEdit::MinuteSection);
    emit sheet->operatorBox(0)->activated(3);
    EXPECT_TRUE(qobject_cast<CriterionDoubleDateFieldItem*>(sheet->valueView(0)));

    // Index 4 is Done, a checkbox field: it gets no value editor and no choice box, and the value
    // is cleared.
    emit sheet->fieldBox(0)->activated(4);
    EXPECT_FALSE(sheet->valueView(0));
    EXPECT_FALSE(sheet->choiceBox(0));
    EXPECT_FALSE(sheet->rules().first().value.isValid());
}

TEST_F(RuleViewManagerTest, everyKindOfRuleSurvivesTheRows)
{
    const QDateTime at(QDate(2024, 1, 2), QTime(9, 15), QTimeZone::utc());
    // Each rule has a different value shape: text, number text, a number pair, a choice, a time, a
    // time range, and a checkbox with no value.
    const QList<SmartRule> rules{rule(1, 3, "end"),
                                 rule(2, 1, "3,5"),
                                 rule(2, 3, QVariantList{"1", "2"}),
                                 rule(3, 1, qint64(1)),
                                 rule(4, 0, at),
                                 rule(4, 3, QVariantList{at, at.addSecs(3600)}),
                                 rule(5, 1)};
    sheet->setRules(rules);
    sheet->show();
    const QList<SmartRule> back = sheet->rules();
    ASSERT_EQ(back.size(), rules.size());
    for (int i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(back[i].fieldId, rules[i].fieldId) << i;
        EXPECT_EQ(back[i].op, rules[i].op) << i;
        EXPECT_EQ(back[i].value, rules[i].value) << i;
    }
}

TEST(RuleViewManager, everyOperatorOfEveryTypeSurvivesTheSheet)
{
    // This test uses no parent and no delegate; the sheet lives on the stack.
    RuleViewManager sheet;
    sheet.setCriterionTree(CriterionTree::build(rulecases::everyType()));
    const QList<SmartRule> rules = rulecases::everyOperator();
    sheet.setRules(rules);
    sheet.show();
    const QList<SmartRule> back = sheet.rules();
    ASSERT_EQ(back.size(), rules.size());
    for (int i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(back[i].fieldId, rules[i].fieldId) << i;
        EXPECT_EQ(back[i].op, rules[i].op) << i;
        EXPECT_EQ(back[i].value, rules[i].value) << i;
        // Each row shows the editor of its own value.
        const QWidget* view = sheet.valueView(i);
        // A row has a value view only when its rule has a value, except for rules of type code 8,
        // which get a choice box instead.
        EXPECT_EQ(bool(view), rules[i].value.isValid() && rules[i].fieldType != 8) << i;
        EXPECT_EQ(bool(sheet.choiceBox(i)), rules[i].fieldType == 8) << i;
    }
}

TEST_F(RuleViewManagerTest, theSheetShowsAtMostFiveRows)
{
    // Three rows all fit. Eight rows show five, and they make the sheet taller than three rows
    // did.
    sheet->setRules({rule(1, 0), rule(1, 0), rule(1, 0)});
    EXPECT_EQ(sheet->visibleRowCount(), 3);
    const int threeRows = sheet->height();
    QList<SmartRule> eight(8, rule(1, 0));
    sheet->setRules(eight);
    EXPECT_EQ(sheet->visibleRowCount(), 5);
    EXPECT_GT(sheet->height(), threeRows);
}

TEST_F(RuleViewManagerTest, theSheetOpensWithWholeRowsAndGrowsWithThem)
{
    // Every row whole on screen: its right end (the plus button) inside the sheet, its value
    // field at least as wide as it asks.
    const auto rowsAreWhole = [this] {
        for (int row = 0; row < sheet->model().rowCount(); ++row) {
            QWidget* widget = sheet->rowWidget(row);
            auto* plus = widget->findChild<QToolButton*>("add");
            // mapTo gives the button's corner in sheet coordinates, so its rectangle can be
            // compared directly with the sheet's rect().
            const QRect onSheet(plus->mapTo(sheet, QPoint(0, 0)), plus->size());
            if (!sheet->rect().contains(onSheet))
                return false;
            const QWidget* value = sheet->valueView(row);
            if (value && value->width() < value->minimumSizeHint().width())
                return false;
        }
        return true;
    };
    sheet->setRules({rule(2, 3, "1"), SmartRule::defaultRule()}); // Age is between
    sheet->displayAttachedToWindow(&parent);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, testsupport::scaled(5000)));
    EXPECT_TRUE(rowsAreWhole());

    for (int added = 0; added < 3; ++added) {
        const QSize before = sheet->size();
        // Each plus click must keep the width and add height at once. Only the final layout is
        // left to QTRY_VERIFY_WITH_TIMEOUT, which polls until every row is whole or the timeout
        // passes.
        QTest::mouseClick(sheet->rowWidget(0)->findChild<QToolButton*>("add"), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_GE(sheet->width(), before.width());
        EXPECT_GT(sheet->height(), before.height());
        // The new row is laid out by the next pass of the event loop, as on screen.
        QTRY_VERIFY_WITH_TIMEOUT(rowsAreWhole(), testsupport::scaled(5000));
    }
}

TEST_F(RuleViewManagerTest, okAsksTheDelegateAndCancelAlwaysCloses)
{
    sheet->setRules({SmartRule::defaultRule()});
    sheet->displayAttachedToWindow(&parent);
    delegate.answer = false;
    // The delegate receives 1 for OK and 0 for Cancel. With answer false, OK leaves the sheet
    // open, while Cancel closes it whatever the delegate returns, so the buttons recorded are 1,
    // 0, 1.
    sheet->ok();
    EXPECT_TRUE(sheet->isVisible());
    sheet->cancel();
    EXPECT_FALSE(sheet->isVisible());
    sheet->displayAttachedToWindow(&parent);
    delegate.answer = true;
    sheet->ok();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(delegate.buttons, (QList<int>{1, 0, 1}));
}

TEST_F(RuleViewManagerTest, matchAndNameRoundTrip)
{
    // match and name read back what was set, and match can be set back to 0.
    sheet->setMatch(1);
    sheet->setName(QStringLiteral("Berliners"));
    EXPECT_EQ(sheet->match(), 1);
    EXPECT_EQ(sheet->name(), QStringLiteral("Berliners"));
    sheet->setMatch(0);
    EXPECT_EQ(sheet->match(), 0);
}

} // namespace

namespace {

TEST(CriterionItemViews, widerRowsWidenTheFieldsButNotTheAndLabel)
{
    // After each resize, processEvents lets the layout run before the widths are read. The two
    // fields share the extra width equally, while the And label stays at 54 pixels.
    CriterionDoubleTextFieldItem item(false);
    item.resize(360, 22);
    item.show();
    QCoreApplication::processEvents();
    const int narrow = item.field1()->width();
    const QLabel* label = item.findChild<QLabel*>();
    ASSERT_TRUE(label);
    item.resize(720, 22);
    QCoreApplication::processEvents();
    EXPECT_GT(item.field1()->width(), narrow);
    EXPECT_EQ(item.field1()->width(), item.field2()->width());
    EXPECT_EQ(label->width(), 54);
    EXPECT_EQ(label->text(), QStringLiteral("And"));
}

TEST(CriterionItemViews, eachValueItemGetsItsEditor)
{
    // Each value item maps to one editor class according to its kind; a Node item has no editor
    // and gives nullptr.
    const QList<QPair<CriterionValueItem, const char*>> cases{
        {{CriterionKind::Text, -1, true}, "CriterionTextFieldItem"},
        {{CriterionKind::TwoTexts, -1, true}, "CriterionDoubleTextFieldItem"},
        {{CriterionKind::Date, 0, false}, "CriterionDateFieldItem"},
        {{CriterionKind::TwoDates, 2, false}, "CriterionDoubleDateFieldItem"}};
    for (const auto& [item, className] : cases) {
        std::unique_ptr<CriterionValueView> view(makeCriterionValueView(item));
        ASSERT_TRUE(view);
        EXPECT_STREQ(view->metaObject()->className(), className);
    }
    EXPECT_EQ(makeCriterionValueView({CriterionKind::Node}), nullptr);
}

} // namespace
