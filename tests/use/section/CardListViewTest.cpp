/*
 * Checks CardListView against a QListView whose rows all share one height. Both views get the same
 * delegate, selection mode and drag settings over the same NumberedRows model. The same keys and
 * clicks are applied to each view, and after every step the current row, selection, scroll value
 * and the places of the rows in view must match. Further tests check the row geometry and scroll
 * units, that a million rows can be reached and only the rows in view are painted, and that
 * pulling selected rows starts one drag of all of them.
 */
#include "CardListView.h"
#include "CardListDelegate.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Rows named by their numbers, as many as asked, dragged as the card list's are.
class NumberedRows : public QAbstractListModel {
public:
    explicit NumberedRows(int count) : count_(count) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The list is flat, so any valid parent has no children.
        return parent.isValid() ? 0 : count_;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Row %1").arg(index.row()))
                                       : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Every row is drag-enabled, so the DragOnly views below can start a drag from any
        // selected row.
        return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
    }

private:
    int count_;
};

// The card list as the section makes it, its drag taken down instead of started.
class DragTakingList : public CardListView {
public:
    using CardListView::CardListView;
    std::vector<QList<int>> drags;

protected:
    // Stands in for the real drag by recording the selected rows, sorted by number because
    // selectedIndexes() follows the selection's own order. No drag operation or nested event loop
    // runs.
    void startDrag(Qt::DropActions) override
    {
        QList<int> rows;
        for (const QModelIndex& index : selectedIndexes())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        drags.push_back(rows);
    }
};

// A list view of `rows` rows, shown 300 pixels high with the first row current and selected.
std::unique_ptr<QAbstractItemView> shownList(bool cardList, QAbstractItemModel& model)
{
    std::unique_ptr<QAbstractItemView> view;
    if (cardList) {
        view = std::make_unique<DragTakingList>();
    } else {
        auto* list = new QListView;
        // Uniform item sizes make the reference lay out every row at one height. This is the
        // layout the card list must match.
        list->setUniformItemSizes(true);
        view.reset(list);
    }
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setModel(&model);
    // The delegate is parented to the view, so it is deleted along with it.
    view->setItemDelegate(new CardListDelegate(view.get()));
    view->resize(240, 300);
    view->show();
    view->setFocus();
    // An empty model has no row to make current, so the view starts with no current row.
    if (model.rowCount() > 0)
        view->selectionModel()->setCurrentIndex(model.index(0, 0),
                                                QItemSelectionModel::ClearAndSelect);
    // Lets the show, resize and selection settle before the first look at the view.
    QApplication::processEvents();
    return view;
}

QList<int> selectedRows(const QAbstractItemView& view)
{
    QList<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes())
        rows.append(index.row());
    // Sorted so that two views with the same selection give the same list, whatever order the
    // selections were made in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What a person sees of a list: where its rows are, which is current and which are selected.
struct Seen {
    int current = -1;
    QList<int> selected;
    int scrolled = 0;
    std::vector<std::pair<int, QRect>> rows; // the rows in view, with their places
    bool operator==(const Seen&) const = default;
};

Seen seen(const QAbstractItemView& view)
{
    Seen s;
    s.current = view.currentIndex().row();
    s.selected = selectedRows(view);
    s.scrolled = view.verticalScrollBar()->value();
    const QRect shown = view.viewport()->rect();
    // Scans every pixel line down the middle of the viewport. A row covering several lines is
    // entered once, with its visual rectangle. For example, rows 30 high in a 300-high viewport
    // give ten entries.
    for (int y = 0; y < shown.height(); ++y) {
        const QModelIndex index = view.indexAt(QPoint(shown.width() / 2, y));
        if (index.isValid() && (s.rows.empty() || s.rows.back().first != index.row()))
            s.rows.emplace_back(index.row(), view.visualRect(index));
    }
    return s;
}

std::string describe(const Seen& s)
{
    // Written out as text so a failed comparison prints both views readably. A row at y 0, 30 high
    // and 200 wide reads "0@0+30w200".
    std::string text = "current " + std::to_string(s.current) + ", selected";
    for (int row : s.selected)
        text += " " + std::to_string(row);
    text += ", scrolled " + std::to_string(s.scrolled) + ", rows";
    for (const auto& [row, rect] : s.rows)
        text += " " + std::to_string(row) + "@" + std::to_string(rect.y()) + "+" +
                std::to_string(rect.height()) + "w" + std::to_string(rect.width());
    return text;
}

// A person's step: a key with its modifiers, or a click on a row (-1: below the last).
struct Step {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // -2 marks a key step. Only clicks use 0 or more for a row and -1 for below the last row.
    int clickedRow = -2;
};

void take(QAbstractItemView& view, const Step& step)
{
    if (step.key) {
        QTest::keyClick(&view, Qt::Key(step.key), step.modifiers);
        return;
    }
    // The default point is 2 pixels above the viewport's bottom. With few rows, such as the three
    // rows of clickBelowTheLastRow, this lies below the last row.
    QPoint at(view.viewport()->width() / 2, view.viewport()->height() - 2);
    if (step.clickedRow >= 0) {
        // Scrolls the row into view first, so that its rectangle lies inside the viewport and the
        // click lands on it.
        view.scrollTo(view.model()->index(step.clickedRow, 0));
        at = view.visualRect(view.model()->index(step.clickedRow, 0)).center();
    }
    QTest::mouseClick(view.viewport(), Qt::LeftButton, step.modifiers, at);
}

struct StepsCase {
    const char* name;
    int rows;
    std::vector<Step> steps;
};

std::string caseName(const testing::TestParamInfo<StepsCase>& info)
{
    return info.param.name;
}

Step key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A key step leaves clickedRow at -2.
    return {key, modifiers};
}

Step click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Key 0 makes take() treat the step as a click.
    return {0, modifiers, row};
}

class CardListSteps : public testing::TestWithParam<StepsCase> {};

// Each step leaves the card list as a list view of rows of one height leaves it: the same
// current row, selection, scroll position and row places.
TEST_P(CardListSteps, leaveTheListAsAListViewOfEvenRowsDoes)
{
    // Both views share one model but each has its own selection model, so a step on one does not
    // change the other.
    NumberedRows model(GetParam().rows);
    auto ours = shownList(true, model);
    auto reference = shownList(false, model);
    // The two views must already agree before any step, or later differences would not point to
    // the step.
    ASSERT_EQ(describe(seen(*ours)), describe(seen(*reference)));
    int step = 0;
    for (const Step& s : GetParam().steps) {
        take(*ours, s);
        take(*reference, s);
        // Delivers pending layout and scroll updates for both views before they are compared.
        QApplication::processEvents();
        EXPECT_EQ(describe(seen(*ours)), describe(seen(*reference))) << "after step " << step;
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P(
    KeysAndClicks, CardListSteps,
    testing::Values(
        StepsCase{"arrowsDownAndUp", 50, {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Up)}},
        StepsCase{"arrowsPastTheEnds",
                  3,
                  {key(Qt::Key_Up), key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down),
                   key(Qt::Key_Down)}},
        StepsCase{"downBelowTheViewScrolls", 50, std::vector<Step>(9, key(Qt::Key_Down))},
        StepsCase{"pages",
                  50,
                  {key(Qt::Key_PageDown), key(Qt::Key_PageDown), key(Qt::Key_PageUp),
                   key(Qt::Key_End), key(Qt::Key_PageUp), key(Qt::Key_PageDown),
                   key(Qt::Key_Home)}},
        StepsCase{"endAndHome", 50, {key(Qt::Key_End), key(Qt::Key_Up), key(Qt::Key_Home)}},
        StepsCase{"shiftExtends",
                  50,
                  {key(Qt::Key_Down), key(Qt::Key_Down, Qt::ShiftModifier),
                   key(Qt::Key_Down, Qt::ShiftModifier), key(Qt::Key_Up, Qt::ShiftModifier)}},
        StepsCase{"shiftPageAndEnd",
                  50,
                  {key(Qt::Key_PageDown, Qt::ShiftModifier), key(Qt::Key_End, Qt::ShiftModifier),
                   key(Qt::Key_Home, Qt::ShiftModifier)}},
        StepsCase{"controlMovesWithoutSelecting",
                  50,
                  {key(Qt::Key_Down, Qt::ControlModifier), key(Qt::Key_Down, Qt::ControlModifier),
                   key(Qt::Key_Space, Qt::ControlModifier), key(Qt::Key_Down)}},
        StepsCase{"clicks",
                  50,
                  {click(2), click(5, Qt::ShiftModifier), click(3, Qt::ControlModifier),
                   click(30, Qt::ShiftModifier), click(40), click(12, Qt::ControlModifier)}},
        StepsCase{"clickBelowTheLastRow", 3, {click(1), click(-1)}},
        StepsCase{"clickThenKeys",
                  50,
                  {click(7), key(Qt::Key_Down, Qt::ShiftModifier), key(Qt::Key_PageDown),
                   key(Qt::Key_Up)}}),
    caseName);

TEST(CardListView, rowsStandOneRowHeightApartAndSpanTheList)
{
    NumberedRows model(50);
    auto view = shownList(true, model);
    auto& list = static_cast<CardListView&>(*view);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    // The delegate's size hint for a row is the height that every row of the card list must take.
    const int height = CardListDelegate().sizeHint(option, model.index(0, 0)).height();
    EXPECT_EQ(list.rowHeight(), height);
    for (int row : {0, 1, 5}) {
        const QRect rect = list.visualRect(model.index(row, 0));
        // Rows stack from y 0 at whole row heights and span the viewport's width. For example, row
        // 5 starts at 5 × height.
        EXPECT_EQ(rect, QRect(0, row * height, list.viewport()->width(), height));
        EXPECT_EQ(list.indexAt(rect.topLeft()).row(), row);
        EXPECT_EQ(list.indexAt(rect.bottomRight()).row(), row);
    }
    // The scroll bar counts rows, not pixels. At value 3, row 3 starts at the top and row 2 ends
    // one pixel above it, at -1.
    list.verticalScrollBar()->setValue(3);
    EXPECT_EQ(list.visualRect(model.index(3, 0)).top(), 0);
    EXPECT_EQ(list.indexAt(QPoint(5, 0)).row(), 3);
    EXPECT_EQ(list.visualRect(model.index(2, 0)).bottom(), -1);
}

// A million rows: the last is reached, scrolled to and drawn; only the rows in view are drawn.
TEST(CardListView, aMillionRowsScrollToTheCurrentRowAndDrawOnlyTheRowsInView)
{
    // Logs each painted row with whether it was drawn as selected, then paints it as usual.
    class CountingDelegate : public CardListDelegate {
    public:
        using CardListDelegate::CardListDelegate;
        mutable std::vector<std::pair<int, bool>> painted;
        void paint(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const override
        {
            painted.emplace_back(index.row(), bool(option.state & QStyle::State_Selected));
            CardListDelegate::paint(painter, option, index);
        }
    };
    const int count = 1'000'000;
    NumberedRows model(count);
    auto view = shownList(true, model);
    auto& list = static_cast<CardListView&>(*view);
    auto* delegate = new CountingDelegate(&list);
    list.setItemDelegate(delegate);
    // End must reach row 999999, select only that row and scroll it fully into view.
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.currentIndex().row(), count - 1);
    EXPECT_EQ(selectedRows(list), QList<int>{count - 1});
    const QRect last = list.visualRect(model.index(count - 1, 0));
    EXPECT_TRUE(list.viewport()->rect().contains(last));
    EXPECT_EQ(list.indexAt(last.center()).row(), count - 1);
    // The pixel just below the last row holds no row.
    EXPECT_FALSE(list.indexAt(last.bottomLeft() + QPoint(0, 1)).isValid());

    list.selectionModel()->select(model.index(500'000, 0), QItemSelectionModel::ClearAndSelect);
    // Moves the current row to row 500000 without touching the selection just made by select().
    list.selectionModel()->setCurrentIndex(model.index(500'000, 0), QItemSelectionModel::NoUpdate);
    list.scrollTo(model.index(500'000, 0));
    delegate->painted.clear();
    // Paints at once, so the log holds exactly the rows of this one paint.
    list.viewport()->repaint();
    const int top = list.verticalScrollBar()->value();
    // The number of rows the viewport can show, counting a partly shown last row. For example, a
    // 298-high viewport with 40-high rows gives (298 + 39) / 40 = 8.
    const int inView = (list.viewport()->height() + list.rowHeight() - 1) / list.rowHeight();
    ASSERT_EQ(int(delegate->painted.size()), inView);
    for (int i = 0; i < inView; ++i) {
        EXPECT_EQ(delegate->painted[i].first, top + i);
        // Rows must be painted from the top row down in order, and only row 500000 as selected.
        EXPECT_EQ(delegate->painted[i].second, top + i == 500'000);
    }
    EXPECT_GE(500'000, top);
    EXPECT_LT(500'000, top + inView);
}

// A row pulled further than the drag distance starts a drag of the selected rows.
TEST(CardListView, pullingSelectedRowsStartsTheirDrag)
{
    NumberedRows model(20);
    auto view = shownList(true, model);
    auto& list = static_cast<DragTakingList&>(*view);
    // The click on row 2 and the shift-click on row 4 select rows 2 to 4, and the later press
    // starts on row 2.
    const QPoint from = list.visualRect(model.index(2, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      list.visualRect(model.index(4, 0)).center());
    ASSERT_EQ(selectedRows(list), (QList<int>{2, 3, 4}));
    // Pressing without modifiers on a row that is already selected must keep the whole selection
    // for the drag.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, from);
    // The first move makes it a drag, one past the distance starts it.
    const QPoint to = from + QPoint(0, QApplication::startDragDistance() + 5);
    for (const QPoint& at : {from + QPoint(0, 1), to}) {
        // Built by hand so that each move carries the held left button.
        QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
    }
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, to);
    // Exactly one drag, carrying all three selected rows.
    ASSERT_EQ(list.drags.size(), 1u);
    EXPECT_EQ(list.drags.front(), (QList<int>{2, 3, 4}));
}

} // namespace
