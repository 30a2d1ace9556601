#pragma once

#include "TileGridView.h"

#include <QObject>
#include <QSizeF>
#include <QStringList>

#include <functional>

class DBListItemDelegate;
class QAbstractItemModel;
class QModelIndex;
class QMenu;
class QSlider;
class TypeAheadSearch;

// The set-up every grid of tiles shares: its model and tile delegate, the size slider, the keys
// (Return, Delete, type-ahead) and the open and menu requests of its tiles. The owner answers
// through the callbacks.
class TileGrid : public QObject, public TileGridKeyDelegate {
public:
    static constexpr int kSliderMinimum = 50;
    static constexpr int kSliderMaximum = 100;

    struct Owner {
        std::function<QSizeF(double sliderValue)> tileSize;
        std::function<QStringList()> names; // in display order, for the type-ahead
        std::function<bool(const QModelIndex& tile, const QString& value)> rename;
        std::function<void(int row)> open;
        std::function<QMenu*(int row)> menu; // nullptr: the tile has no menu
        std::function<void()> returnPressed;
        std::function<void()> deletePressed;
    };

    TileGrid(TileGridView* grid, QAbstractItemModel* model, DBListItemDelegate* tiles,
             QSlider* slider, Owner owner, QObject* parent);

    // A stored slider value; 0 (never stored) is the smallest size.
    void setStoredSize(double value);
    // The slider moved: every tile takes the size it gives.
    void sliderChanged();
    TypeAheadSearch* typeAheadSearch() const { return typeAhead_; }

    void collectionViewKeyDown(TileGridView* grid, QKeyEvent* event) override;

private:
    TileGridView* grid_;
    DBListItemDelegate* tiles_;
    QSlider* slider_;
    Owner owner_;
    TypeAheadSearch* typeAhead_;
};
