/*
 * Lays out, paints and handles keys for a horizontal bar of group buttons, and passes every choice
 * about groups to a delegate. items_ holds the buttons in order, and selectedIndex_ holds the
 * selected one or -1. layout_ turns the button widths into x positions and an overflow set, and
 * place() moves the widgets to match. Every change to the list goes through fullLayout(), which
 * clears the selection, so each caller selects again afterwards. Buttons report their events
 * through the button* methods; any event that may rebuild the bar reaches the delegate only
 * through the queued call in afterButtonEvent.
 */
#include "GroupsBarView.h"

#include "ControlLook.h"
#include "GroupsBarButton.h"
#include "GroupsBarDelegate.h"
#include "GroupsBarDrags.h"
#include "ModalChild.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
// Bar height in pixels; sizeHint and the vertical centring of the label both use it.
constexpr int kHeight = 24;
} // namespace

GroupsBarView::GroupsBarView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
    setObjectName(QStringLiteral("groupsBar"));
    setAccessibleName(tr("Groups"));
    // Tab reaches the bar; a click on a group leaves the focus where the typing was.
    setFocusPolicy(Qt::TabFocus);
    groupsLabel_ = new QLabel(tr("Groups:"), this);
    groupsLabel_->adjustSize();
    // Centres the label vertically: a 16-pixel label gets its top at (24 - 16) / 2 = 4.
    groupsLabel_->move(8, (kHeight - groupsLabel_->height()) / 2);

    // Every tool button starts at 26 by 22, so placed at y 1 it sits one pixel inside the 24-pixel
    // bar.
    const auto makeButton = [this](const QString& name, const QString& text, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        button->resize(26, 22);
        return button;
    };
    plusButton_ = makeButton(QStringLiteral("newGroup"), QStringLiteral("+"), tr("New group"));
    minusButton_ =
        makeButton(QStringLiteral("deleteGroup"), QStringLiteral("−"), tr("Delete group"));
    voidButton_ =
        makeButton(QStringLiteral("groupsButton"), tr("Groups"), tr("Make a group of records"));
    voidButton_->resize(80, 22);
    otherItemsButton_ =
        makeButton(QStringLiteral("moreGroups"), QStringLiteral("»"), tr("More groups"));
    otherItemsButton_->hide();
    // Stays disabled until a button at index 1 or later is selected; setSelectedItem keeps it that
    // way.
    minusButton_->setEnabled(false);
    connect(plusButton_, &QToolButton::clicked, this, &GroupsBarView::plusClicked);
    connect(minusButton_, &QToolButton::clicked, this, &GroupsBarView::minusClicked);
    connect(voidButton_, &QToolButton::clicked, this, &GroupsBarView::voidClicked);
    // The menu lists the buttons the layout reports as overflow and selects the one picked.
    connect(otherItemsButton_, &QToolButton::clicked, this, [this] {
        // The window may close (from a queued call) while the menu is up.
        const QPointer<GroupsBarView> self(this);
        const ModalChild<QMenu> menu(new QMenu(this));
        for (const auto& [index, title] : otherItems())
            menu->addAction(title)->setData(index);
        // exec runs a nested event loop, so the bar and the menu are checked again afterwards;
        // nothing happens if either is gone or the menu was dismissed.
        QAction* chosen =
            menu->exec(otherItemsButton_->mapToGlobal(otherItemsButton_->rect().center()));
        if (self && menu && chosen)
            chooseOtherItem(chosen->data().toInt());
    });
    // The group buttons start just right of the label.
    layout_.setStart(groupsLabel_->geometry().right() + 1);
    // The bar starts with no groups, so only the void button shows.
    showEmptyState(true);
}

GroupsBarView::~GroupsBarView() = default;

QSize GroupsBarView::sizeHint() const
{
    return {400, kHeight};
}

// Shows either the void button alone or the label with plus and minus; the overflow button is
// hidden only for the empty state and is otherwise left to place().
void GroupsBarView::showEmptyState(bool empty)
{
    voidButton_->setVisible(empty);
    groupsLabel_->setVisible(!empty);
    plusButton_->setVisible(!empty);
    minusButton_->setVisible(!empty);
    if (empty)
        otherItemsButton_->hide();
}

void GroupsBarView::setItemsArray(const QList<GroupsBarButton*>& items)
{
    // Buttons that also appear in the new list are kept; only the dropped ones are deleted,
    // through the event loop rather than at once.
    for (GroupsBarButton* button : std::as_const(items_))
        if (!items.contains(button))
            button->deleteLater();
    items_ = items;
    for (GroupsBarButton* button : std::as_const(items_)) {
        button->setParent(this);
        button->setBar(this);
        button->setSelected(false);
    }
    // fullLayout runs while the label may still be hidden from the empty state; because there are
    // items, it still starts the buttons after the label.
    fullLayout();
    // selectedIndex_ stays at -1, as fullLayout left it.
    showEmptyState(items_.isEmpty());
}

void GroupsBarView::addItem(GroupsBarButton* button, int index)
{
    showEmptyState(false);
    if (selectedIndex_ >= 0 && selectedIndex_ < items_.size())
        items_.at(selectedIndex_)->setSelected(false);
    // Out-of-range indexes pin to the ends: with 3 items, 10 becomes 3 (appended) and -2 becomes
    // 0.
    index = std::clamp(index, 0, int(items_.size()));
    items_.insert(index, button);
    button->setParent(this);
    button->setBar(this);
    fullLayout();
    // fullLayout has reset selectedIndex_ to -1, so selecting the new index is never skipped as a
    // repeat.
    setSelectedItem(index);
}

void GroupsBarView::deleteItemAtIndex(int index)
{
    if (index < 0 || index >= items_.size())
        return;
    // The button leaves the list first, then is hidden and deleted through the event loop.
    GroupsBarButton* button = items_.takeAt(index);
    button->setSelected(false);
    button->hide();
    button->deleteLater();
    // When the last button goes, the layout gets no widths and the bar returns to the empty state.
    if (items_.isEmpty()) {
        selectedIndex_ = -1;
        layout_.setWidths({}, width());
        showEmptyState(true);
        return;
    }
    // The selection keeps its index, pulled back to the new last button if it fell off the end:
    // with 3 buttons and the third selected, deleting the third selects the second.
    int selected = selectedIndex_;
    if (selected >= items_.size())
        selected = int(items_.size()) - 1;
    // Shown before fullLayout, so the buttons start after it.
    groupsLabel_->show();
    fullLayout();
    setSelectedItem(selected);
}

void GroupsBarView::renameItemAtIndex(int index, const QString& name)
{
    if (index < 0 || index >= items_.size())
        return;
    // Saved because fullLayout clears the selection; the new title may change the button's width,
    // so the whole bar is laid out again.
    const int selected = selectedIndex_;
    items_.at(index)->setTitle(name);
    fullLayout();
    setSelectedItem(selected);
}

// Index -1 clears the selection; an index below -1, past the end or equal to the current one is
// ignored.
void GroupsBarView::setSelectedItem(int index)
{
    if (index == selectedIndex_ || index < -1 || index >= items_.size())
        return;
    if (selectedIndex_ >= 0 && selectedIndex_ < items_.size())
        items_.at(selectedIndex_)->setSelected(false);
    selectedIndex_ = index;
    // The first button can never be deleted with minus.
    minusButton_->setEnabled(index >= 1);
    if (index >= 0)
        items_.at(index)->setSelected(true);
    layout_.setSelected(index);
    place();
}

// Reads every button's current width, hands the widths to layout_ with the bar width, and places
// the buttons.
void GroupsBarView::fullLayout()
{
    // Nothing stays on until the caller selects again.
    selectedIndex_ = -1;
    QList<double> widths;
    for (GroupsBarButton* button : std::as_const(items_)) {
        button->setSelected(false);
        widths.append(button->width());
    }
    // The buttons start after the label while it is visible or while there are items, else at 0.
    layout_.setStart(groupsLabel_->isVisibleTo(this) || !items_.isEmpty()
                         ? groupsLabel_->geometry().right() + 1
                         : 0);
    layout_.setWidths(widths, width());
    place();
}

void GroupsBarView::place()
{
    for (int k = 0; k < items_.size(); ++k) {
        GroupsBarButton* button = items_.at(k);
        const double x = layout_.x(k);
        // A negative x means the layout gave the button no room, so it is hidden rather than
        // moved.
        if (x < 0) {
            button->hide();
            continue;
        }
        button->move(int(std::lround(x)), 1);
        button->show();
    }
    otherItemsButton_->setVisible(layout_.overflowShown());
    otherItemsButton_->move(int(std::lround(layout_.overflowX())), 1);
    // Minus sits 4 pixels from the right edge and plus just left of it, whatever the layout did.
    const int right = width() - 4;
    minusButton_->move(right - minusButton_->width(), 1);
    plusButton_->move(minusButton_->x() - plusButton_->width(), 1);
    voidButton_->move(8, 1);
    update(); // the focus ring follows the selected button
}

void GroupsBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the available width changed, so the layout recomputes without a fullLayout and the
    // selection stays.
    layout_.resize(width());
    place();
}

// Fills a vertical gradient from slightly lighter to darker than the window colour, draws a darker
// bottom line, then the focus ring.
void GroupsBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor base = palette().color(QPalette::Window);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, base.lighter(104));
    gradient.setColorAt(1, base.darker(112));
    painter.fillRect(rect(), gradient);
    painter.setPen(base.darker(130));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    // The ring needs focus and a visible selected button; it is grown 3 pixels left and right and
    // 1 up and down. focusInEvent and focusOutEvent repaint for it.
    if (hasFocus() && selectedIndex_ >= 0 && selectedIndex_ < items_.size() &&
        items_.at(selectedIndex_)->isVisible())
        ControlLook::drawFocusRing(
            painter, QRectF(items_.at(selectedIndex_)->geometry()).adjusted(-3, -1, 3, 1),
            palette().color(QPalette::Highlight));
}

void GroupsBarView::keyPressEvent(QKeyEvent* event)
{
    // last is -1 with no buttons; at is -1 with nothing selected.
    const int last = int(items_.size()) - 1;
    const int at = selectedIndex_;
    // Only the keypad flag may be set, so keypad arrows count but Shift+Left does not.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (plain && last >= 0) {
            // With nothing selected (at -1), Left gives max(0, -2) = 0 and Right gives min(last,
            // 0) = 0, so either picks the first button. Left from 0 or Right from last yields the
            // same index, which selectByKey drops as no change.
            const int to = event->key() == Qt::Key_Home   ? 0
                           : event->key() == Qt::Key_End  ? last
                           : event->key() == Qt::Key_Left ? std::max(0, at - 1)
                                                          : std::min(last, at + 1);
            selectByKey(to);
            return;
        }
        break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain && at >= 0 && delegate_) {
            // Queued like a double click, because the rename may rebuild the bar.
            afterButtonEvent([this, at] { delegate_->renameItemAtIndex(at); });
            return;
        }
        break;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // The menu key works with any modifiers; F10 works only with Shift alone.
        if ((event->key() == Qt::Key_Menu || event->modifiers() == Qt::ShiftModifier) && at >= 0 &&
            at <= last) {
            GroupsBarButton* button = items_.at(at);
            // A button in the overflow has no place on screen, so its menu opens at the bar's
            // bottom-left corner, converted into the button's coordinates.
            if (button->isVisible())
                buttonRightMouse(button, QPoint(0, button->height()));
            else
                buttonRightMouse(button, button->mapFromGlobal(mapToGlobal(rect().bottomLeft())));
            return;
        }
        break;
    default:
        break;
    }
    // Keys not used here go to QWidget, which passes them on.
    QWidget::keyPressEvent(event);
}

void GroupsBarView::selectByKey(int index)
{
    // Unlike setSelectedItem this refuses -1; as for a click, the delegate is asked first and told
    // after.
    if (index == selectedIndex_ || index < 0 || index >= items_.size())
        return;
    if (delegate_ && !delegate_->shouldSelectButtonAtIndex(index))
        return;
    setSelectedItem(index);
    if (delegate_)
        delegate_->didSelectButtonAtIndex(index);
}

void GroupsBarView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void GroupsBarView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

QList<QPair<int, QString>> GroupsBarView::otherItems() const
{
    QList<QPair<int, QString>> entries;
    // Titles come from the buttons at the indexes layout_ reports as overflow.
    for (int index : layout_.overflowIndexes())
        entries.append({index, items_.at(index)->title()});
    return entries;
}

void GroupsBarView::chooseOtherItem(int index)
{
    // Selects and tells the delegate without asking shouldSelectButtonAtIndex first, as a click
    // does.
    if (index < 0 || index >= items_.size())
        return;
    setSelectedItem(index);
    if (delegate_)
        delegate_->didSelectButtonAtIndex(index);
}

void GroupsBarView::buttonSelected(GroupsBarButton* button)
{
    // A button not in items_ gives -1 and nothing happens; the delegate can veto before the
    // selection moves.
    const int index = int(items_.indexOf(button));
    if (index < 0 || (delegate_ && !delegate_->shouldSelectButtonAtIndex(index)))
        return;
    setSelectedItem(index);
    if (delegate_)
        delegate_->didSelectButtonAtIndex(index);
}

void GroupsBarView::buttonDoubleClick(GroupsBarButton* button)
{
    const int index = int(items_.indexOf(button));
    if (index >= 0 && delegate_)
        afterButtonEvent([this, index] { delegate_->renameItemAtIndex(index); });
}

void GroupsBarView::afterButtonEvent(std::function<void()> command)
{
    // The command may open an alert and rebuild the bar; the button whose event asked for it
    // is deleted then, so it runs once that event has been handled.
    QMetaObject::invokeMethod(
        this,
        [this, command = std::move(command)] {
            // Checked when the queued call runs, since the delegate may have been cleared
            // meanwhile.
            if (delegate_)
                command();
        },
        Qt::QueuedConnection);
}

void GroupsBarView::buttonRightMouse(GroupsBarButton* button, const QPoint& at)
{
    const int index = int(items_.indexOf(button));
    // The delegate's shouldSelect check also gates the menu; a null menu shows nothing, and popup
    // returns at once.
    if (index < 0 || !delegate_ || !delegate_->shouldSelectButtonAtIndex(index))
        return;
    if (QMenu* menu = delegate_->menuForButtonIndex(index))
        menu->popup(button->mapToGlobal(at));
}

bool GroupsBarView::buttonShouldStartDrag(GroupsBarButton* button,
                                          Qt::KeyboardModifiers modifiers) const
{
    // An unknown button passes -1 on to GroupsBarDrags.
    return GroupsBarDrags::startsGroupDrag(int(items_.indexOf(button)), modifiers);
}

void GroupsBarView::buttonDragEnded(GroupsBarButton* button, const QPoint& globalEnd,
                                    Qt::KeyboardModifiers modifiers)
{
    const int index = int(items_.indexOf(button));
    // Whether the drop point lies inside the bar.
    const bool inside = rect().contains(mapFromGlobal(globalEnd));
    // Index 0 and unknown buttons (-1) are never trashed; the trash is queued for the same reason
    // as a rename.
    if (index > 0 && GroupsBarDrags::trashesGroup(modifiers, inside) && delegate_)
        afterButtonEvent([this, index] { delegate_->trashButtonAtIndex(index); });
}

bool GroupsBarView::fromSameWindow(const QObject* source) const
{
    // A null source, or one that is not a widget, counts as another window.
    const auto* widget = qobject_cast<const QWidget*>(source);
    return widget && widget->window() == window();
}

bool GroupsBarView::buttonAcceptsDrop(GroupsBarButton* button, const QMimeData& data,
                                      const QObject* source) const
{
    return GroupsBarDrags::acceptsRecordRows(data, fromSameWindow(source),
                                             int(items_.indexOf(button)), button->smart());
}

bool GroupsBarView::buttonDragPerform(GroupsBarButton* button, const QMimeData& data,
                                      const QObject* source)
{
    const int index = int(items_.indexOf(button));
    // Acceptance is checked again before the data goes to the delegate; a refused drop or a
    // missing delegate returns false.
    if (!buttonAcceptsDrop(button, data, source) || !delegate_)
        return false;
    return delegate_->performDragWithInfo(data, index);
}

#include "moc_GroupsBarView.cpp"
