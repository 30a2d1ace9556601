#pragma once

#include "GroupsBarLayout.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class GroupsBarButton;
class GroupsBarDelegate;
class QLabel;
class QMimeData;
class QToolButton;

// The strip of group buttons at the top of the Use section: "All" first, then the groups.
// It lays out (GroupsBarLayout), draws and reports; every decision about groups is its
// delegate's. The plus, minus and void buttons only signal: their commands are the section's.
// The bar takes the focus with Tab: Left, Right, Home and End select a group as a click does
// (those in the overflow menu too), F2 or Return renames it as a double click does, and the
// menu key or Shift+F10 opens its menu as a right click does.
class GroupsBarView : public QWidget {
    Q_OBJECT
public:
    explicit GroupsBarView(QWidget* parent = nullptr);
    ~GroupsBarView() override;

    void setDelegate(GroupsBarDelegate* delegate) { delegate_ = delegate; }

    // Takes the buttons (and owns them); nothing is selected afterwards.
    void setItemsArray(const QList<GroupsBarButton*>& items);
    // Inserts a button and selects it.
    void addItem(GroupsBarButton* button, int index);
    void deleteItemAtIndex(int index);
    void renameItemAtIndex(int index, const QString& name);
    // Selects without telling the delegate.
    void setSelectedItem(int index);
    int selectedItem() const { return selectedIndex_; }
    QList<GroupsBarButton*> items() const { return items_; }
    const GroupsBarLayout& layoutState() const { return layout_; }

    QToolButton* plusButton() const { return plusButton_; }
    QToolButton* minusButton() const { return minusButton_; }
    QToolButton* voidButton() const { return voidButton_; }
    QToolButton* otherItemsButton() const { return otherItemsButton_; }
    // The overflow menu's entries as (index, title), for the menu and for tests.
    QList<QPair<int, QString>> otherItems() const;
    // What choosing an entry of the overflow menu does.
    void chooseOtherItem(int index);

    // From the buttons.
    void buttonSelected(GroupsBarButton* button);
    void buttonDoubleClick(GroupsBarButton* button);
    void buttonRightMouse(GroupsBarButton* button, const QPoint& at);
    bool buttonShouldStartDrag(GroupsBarButton* button, Qt::KeyboardModifiers modifiers) const;
    void buttonDragEnded(GroupsBarButton* button, const QPoint& globalEnd,
                         Qt::KeyboardModifiers modifiers);
    bool buttonAcceptsDrop(GroupsBarButton* button, const QMimeData& data,
                           const QObject* source) const;
    bool buttonDragPerform(GroupsBarButton* button, const QMimeData& data, const QObject* source);

    QSize sizeHint() const override;

signals:
    void plusClicked();
    void minusClicked();
    void voidClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A group chosen with the keys: asked and told as a click on its button is.
    void selectByKey(int index);
    void fullLayout();
    void place();
    bool fromSameWindow(const QObject* source) const;
    void showEmptyState(bool empty);
    void afterButtonEvent(std::function<void()> command);

    GroupsBarDelegate* delegate_ = nullptr;
    QLabel* groupsLabel_ = nullptr;
    QToolButton* plusButton_ = nullptr;
    QToolButton* minusButton_ = nullptr;
    QToolButton* voidButton_ = nullptr;
    QToolButton* otherItemsButton_ = nullptr;
    QList<GroupsBarButton*> items_;
    GroupsBarLayout layout_;
    int selectedIndex_ = 0;
};
