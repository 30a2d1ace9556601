/*
 * Checks that controls report focus changes only for moves of the keyboard focus, and that tabbing
 * out of a container can be sent to a delegate's chosen view. The `FocusReports` fixture puts a
 * plain line edit first in a horizontal layout, so focus can be parked there before a spy is
 * attached. Tests add the control under test after it and activate the window. `FocusLoopTest`
 * extends that fixture for each container type: it nests two line edits in the container and
 * places `after` and `target` behind it in window order, so the delegate's choice differs from the
 * default tab order.
 */
#include "ColoredView.h"
#include "ContainerView.h"
#include "EditStartReportingLineEdit.h"
#include "FocusLoopDelegate.h"
#include "FocusReportingLineEdit.h"
#include "FocusReportingTable.h"
#include "KeyboardFocus.h"
#include "TestSupport.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(KeyboardFocus, windowActivationAndPopUpsKeepTheFocusedControl)
{
    EXPECT_TRUE(KeyboardFocus::movesKeyboardFocus(Qt::MouseFocusReason));
    EXPECT_TRUE(KeyboardFocus::movesKeyboardFocus(Qt::TabFocusReason));
    EXPECT_TRUE(KeyboardFocus::movesKeyboardFocus(Qt::OtherFocusReason));
    // Window activation and pop-ups return focus to the same control, so they must not count as a
    // move.
    EXPECT_FALSE(KeyboardFocus::movesKeyboardFocus(Qt::ActiveWindowFocusReason));
    EXPECT_FALSE(KeyboardFocus::movesKeyboardFocus(Qt::PopupFocusReason));
}

class FocusReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        layout = new QHBoxLayout(&window);
        other = add(new QLineEdit);
    }
    // The layout is on `window`, so `addWidget` reparents the widget and the window deletes it;
    // the typed pointer is returned for the test's use.
    template <class W> W* add(W* widget)
    {
        layout->addWidget(widget);
        return widget;
    }
    void showWindow()
    {
        window.show();
        window.activateWindow();
        // Waits for activation, not just exposure, since focus changes only reach widgets in the
        // active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testsupport::scaled(5000)));
    }

    QWidget window;
    QHBoxLayout* layout = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(FocusReports, tableReportsGainingAndLosingTheFocus)
{
    auto* table = add(new FocusReportingTable);
    showWindow();
    // Focus goes to `other` before the spy exists, so set-up focus changes are not counted.
    other->setFocus(Qt::OtherFocusReason);
    QSignalSpy highlighted(table, &FocusReportingTable::setHighlighted);
    table->setFocus(Qt::MouseFocusReason);
    other->setFocus(Qt::TabFocusReason);
    // Exactly one report on gaining focus (`true`) and one on losing it (`false`).
    ASSERT_EQ(highlighted.count(), 2);
    EXPECT_TRUE(highlighted.at(0).at(0).toBool());
    EXPECT_FALSE(highlighted.at(1).at(0).toBool());
}

TEST_F(FocusReports, textFieldCellReportsTheStartOfEditing)
{
    auto* field = add(new EditStartReportingLineEdit);
    showWindow();
    other->setFocus(Qt::OtherFocusReason);
    QSignalSpy highlighted(field, &EditStartReportingLineEdit::setHighlighted);
    // A click both focuses the field and counts as the start of editing, giving a single `true`
    // report.
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_EQ(highlighted.count(), 1);
    EXPECT_TRUE(highlighted.at(0).at(0).toBool());
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(FocusReports, lineEditReportsGainingFocus)
{
    auto* field = add(new FocusReportingLineEdit);
    showWindow();
    other->setFocus(Qt::OtherFocusReason);
    QSignalSpy became(field, &FocusReportingLineEdit::focusGained);
    // Tab from `other` reaches the field because it was added right after `other`.
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(became.count(), 1);
}

namespace {

// Always names one fixed widget as the next view. It is also a QObject, and the second loop test
// relies on the container not asking it after it is destroyed.
class NextFocusLoopDelegate : public QObject, public FocusLoopDelegate {
public:
    explicit NextFocusLoopDelegate(QWidget* next) : next_(next) {}
    QWidget* nextFocusView() const override { return next_; }

private:
    QWidget* next_;
};

} // namespace

template <class Container> class FocusLoopTest : public FocusReports {
protected:
    void SetUp() override
    {
        FocusReports::SetUp();
        container = add(new Container);
        // Window order becomes: `other`, container (`first`, `last`), `after`, `target`.
        auto* inner = new QHBoxLayout(container);
        first = new QLineEdit;
        last = new QLineEdit;
        inner->addWidget(first);
        inner->addWidget(last);
        after = add(new QLineEdit);
        target = add(new QLineEdit);
        // Points at `target`, which is not next in window order, so a tab landing there proves the
        // delegate was used.
        delegate = std::make_unique<NextFocusLoopDelegate>(target);
        showWindow();
    }

    Container* container = nullptr;
    QLineEdit *first = nullptr, *last = nullptr, *after = nullptr, *target = nullptr;
    // Owned by the test, not the window, so a test can destroy it while the container still refers
    // to it.
    std::unique_ptr<NextFocusLoopDelegate> delegate;
};

using Containers = ::testing::Types<ContainerView, ColoredView>;
TYPED_TEST_SUITE(FocusLoopTest, Containers);

TYPED_TEST(FocusLoopTest, tabOutOfTheContainerGoesToTheDelegatesNextFocusView)
{
    this->container->setDelegate(this->delegate.get());
    EXPECT_EQ(this->container->nextValidKeyView(), this->target);
    this->first->setFocus(Qt::OtherFocusReason);
    // Tab inside the container still moves normally from `first` to `last`.
    QTest::keyClick(this->first, Qt::Key_Tab);
    EXPECT_TRUE(this->last->hasFocus());
    QTest::keyClick(this->last, Qt::Key_Tab);
    // Leaving the container skips `after` for the delegate's view.
    EXPECT_TRUE(this->target->hasFocus());
}

TYPED_TEST(FocusLoopTest, withoutADelegateTabFollowsTheWindowOrder)
{
    this->last->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(this->last, Qt::Key_Tab);
    EXPECT_TRUE(this->after->hasFocus());

    this->container->setDelegate(this->delegate.get());
    this->delegate.reset(); // a delegate is not owned: once gone it is not asked
    // A destroyed delegate gives no next view, so tabbing falls back to window order.
    EXPECT_EQ(this->container->nextValidKeyView(), nullptr);
    this->last->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(this->last, Qt::Key_Tab);
    EXPECT_TRUE(this->after->hasFocus());
}
