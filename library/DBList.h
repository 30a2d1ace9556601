#pragma once

#include "TileGridView.h"

class DBListItemDelegate;

// The grid of database tiles. A right click or the menu button of the tile under the pointer
// selects the tile and asks for its menu; a double click asks to open it.
class DBList : public TileGridView {
    Q_OBJECT
public:
    explicit DBList(QWidget* parent = nullptr);

    void setTileDelegate(DBListItemDelegate* delegate);
    DBListItemDelegate* tileDelegate() const { return tileDelegate_; }
    // The menu button of the tile at `row`, in viewport coordinates.
    QRect disclosureRect(int row) const;

signals:
    void tileMenuRequested(int row, const QPoint& globalPos);
    void tileOpenRequested(int row);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    DBListItemDelegate* tileDelegate_ = nullptr;
};
