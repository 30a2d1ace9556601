#pragma once

#include <QListView>

class QKeyEvent;
class TileGridView;

// What a grid of tiles passes on to its owner: every key it does not use itself.
class TileGridKeyDelegate {
public:
    virtual ~TileGridKeyDelegate() = default;
    virtual void collectionViewKeyDown(TileGridView* grid, QKeyEvent* event) = 0;
};

// A grid of tiles (database, template and icon grids): a list view in icon mode whose arrow
// keys move the one selected tile as the rules of TileGeometry say; every other key goes to
// the key delegate, or is dropped. A right click selects the tile under the pointer and asks
// for its menu; a double click asks to open it.
class TileGridView : public QListView {
    Q_OBJECT
public:
    explicit TileGridView(QWidget* parent = nullptr);

    void setKeyDelegate(TileGridKeyDelegate* delegate) { keyDelegate_ = delegate; }
    // Every tile gets exactly this size.
    void setTileSize(const QSize& size);

    // The first selected row, or -1.
    int firstSelectedRow() const;
    // Makes `row` the one selected tile and scrolls it into view.
    void selectOnly(int row);

    // True while a tile's name is being edited in place.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    int leftRightSelection(bool left) const;
    int upDownSelection(bool up) const;

signals:
    void tileMenuRequested(int row, const QPoint& globalPos);
    void tileOpenRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Whether a double click on a tile asks to open it now.
    virtual bool opensOnDoubleClick() const { return true; }

private:
    TileGridKeyDelegate* keyDelegate_ = nullptr;
};
