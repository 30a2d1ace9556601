#pragma once

#include "TileGridView.h"

class DBListItemDelegate;

// The grid of database tiles. The menu button of the tile under the pointer, too, selects the
// tile and asks for its menu.
class DBList : public TileGridView {
    Q_OBJECT
public:
    explicit DBList(QWidget* parent = nullptr);

    void setTileDelegate(DBListItemDelegate* delegate);
    DBListItemDelegate* tileDelegate() const { return tileDelegate_; }
    // The menu button of the tile at `row`, in viewport coordinates.
    QRect disclosureRect(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    DBListItemDelegate* tileDelegate_ = nullptr;
};
