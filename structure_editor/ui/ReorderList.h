#pragma once

#include <QListWidget>

// A one-column list whose rows the user reorders by dragging them within the list. Drags from
// anywhere else are refused; the list itself never moves a row, it reports the drop.
class ReorderList : public QListWidget {
    Q_OBJECT
public:
    explicit ReorderList(QWidget* parent = nullptr);

    // Where a drop at `pos` would land, as a list drop counts it: 0 … count().
    int dropRowAt(QPoint pos) const;

signals:
    // Row `from` dropped above `dropRow` (count() for the end).
    void rowDropped(int from, int dropRow);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptable(const QDropEvent* event) const;

    const quint64 owner_;
};
