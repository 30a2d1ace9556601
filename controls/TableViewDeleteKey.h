#pragma once

#include <QTableView>

// A table that hands the Delete and Tab keys and right clicks to whoever listens.
//
// While the table has rows, Delete (or Backspace) emits tableDeleteKey() and is swallowed when
// nothing is connected; Tab emits tableTabKey() when something is connected, else moves as
// usual. With no rows every key is handled as usual.
//
// A right click (or a left click with the Meta key, the form of a right click on a one-button
// mouse) never changes the selection; it emits rightMouseWithEvent() with the row under the
// point. Below the last row that index is the row count (0 in an empty table): it names no row,
// so a listener checks hasRow() before it selects or reads the row.
class TableViewDeleteKey : public QTableView {
    Q_OBJECT
public:
    explicit TableViewDeleteKey(QWidget* parent = nullptr);

    enum class KeyRoute { Platform, ReportDelete, ReportTab, Swallow };
    static KeyRoute routeKey(int key, Qt::KeyboardModifiers modifiers, int rowCount,
                             bool deleteHandled, bool tabHandled);
    static bool isRightClick(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // The reported index for a click on `rowUnderPoint` (-1: none).
    static int rightClickRow(int rowUnderPoint, int rowCount);
    static bool isExistingRow(int row, int rowCount) { return row >= 0 && row < rowCount; }

    int rowCount() const;
    bool hasRow(int row) const { return isExistingRow(row, rowCount()); }

signals:
    void tableDeleteKey();
    void tableTabKey();
    void rightMouseWithEvent(TableViewDeleteKey* table, const QPoint& globalPosition, int rowIndex);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool reportRightClick(QMouseEvent* event);
    Qt::MouseButton reportedButton_ = Qt::NoButton; // its release is swallowed too
};
