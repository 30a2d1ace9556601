/*
 * Wires a tile grid view, its model, its tile delegate and a size slider together, answering
 * through the Owner callbacks. Open and menu requests from the view, renames from the delegate and
 * keys the view leaves unused all end in those callbacks, except printable keys, which feed the
 * type-ahead search.
 */
#include "TileGrid.h"

#include "DBListItemDelegate.h"
#include "PopUpMenu.h"
#include "TileKeys.h"
#include "TypeAheadSearch.h"

#include <QKeyEvent>
#include <QSlider>

// typeAhead_ copies owner_.names after owner_ has been moved in, which works because owner_ is
// declared before typeAhead_.
TileGrid::TileGrid(TileGridView* grid, QAbstractItemModel* model, DBListItemDelegate* tiles,
                   QSlider* slider, Owner owner, QObject* parent)
    : QObject(parent), grid_(grid), tiles_(tiles), slider_(slider), owner_(std::move(owner)),
      typeAhead_(new TypeAheadSearch(
          owner_.names, [grid](int index) { grid->selectOnly(index); }, this))
{
    grid_->setItemDelegate(tiles_);
    grid_->setModel(model);
    grid_->setKeyDelegate(this);
    tiles_->setRenameHandler(owner_.rename);
    connect(grid_, &TileGridView::tileOpenRequested, this, [this](int row) { owner_.open(row); });
    connect(grid_, &TileGridView::tileMenuRequested, this,
            [this](int row, const QPoint& at) { PopUpMenu::popUp(owner_.menu(row), at); });
    // The range is set before the slider is connected, so a value change caused by the range's
    // clamping resizes no tile.
    slider_->setRange(kSliderMinimum, kSliderMaximum);
    connect(slider_, &QSlider::valueChanged, this, [this] { sliderChanged(); });
}

void TileGrid::setStoredSize(double value)
{
    slider_->setValue(value == 0 ? slider_->minimum() : int(qRound(value)));
}

void TileGrid::sliderChanged()
{
    const QSizeF size = owner_.tileSize(double(slider_->value()));
    tiles_->setItemSize(size);
    // The delegate keeps the fractional size, while the view's grid gets it rounded to whole
    // pixels.
    grid_->setTileSize(size.toSize());
}

void TileGrid::collectionViewKeyDown(TileGridView*, QKeyEvent* event)
{
    switch (TileKeys::classify(event)) {
    case TileKeys::Kind::Delete:
        owner_.deletePressed();
        return;
    case TileKeys::Kind::Return:
        owner_.returnPressed();
        return;
    case TileKeys::Kind::Character:
        typeAhead_->keyTyped(event->text());
        return;
    case TileKeys::Kind::Other:
        return;
    }
}
