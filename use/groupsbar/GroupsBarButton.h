#pragma once

#include <QPushButton>

class GroupsBarView;
class QMimeData;

// One button of the groups bar: "All" or a group. It selects on mouse down (a double click
// also asks for a rename), starts a group drag with Control held, and takes record rows
// dropped on it when the bar allows.
class GroupsBarButton : public QPushButton {
    Q_OBJECT
public:
    GroupsBarButton(const QString& title, bool smart, QWidget* parent = nullptr);

    // Also sizes the button: wider for a smart group.
    void setTitle(const QString& title);
    QString title() const { return text(); }
    bool smart() const { return smart_; }
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    bool dragging() const { return dragging_; }

    void setBar(GroupsBarView* bar) { bar_ = bar; }
    // A drag of record rows came over the button: an accepted one switches it on for the
    // while. Answers whether it is accepted.
    bool dropEntered(const QMimeData& data, const QObject* source);
    // The drag left (or dropped): a button switched on only for it goes off again.
    void dropLeft();
    // The width for a title in the bar's font (11 points).
    static double widthForTitle(const QString& title, bool smart);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void leftPressed();
    void startGroupDrag();
    void showBorder(bool hovered);

    GroupsBarView* bar_ = nullptr;
    bool smart_ = false;
    bool dragging_ = false;
    bool deselectAfterDrag_ = false;
    bool mouseDown_ = false;
};
