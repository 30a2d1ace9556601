#pragma once

#include "TileGeometry.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QLineEdit;

// Draws a database tile (selection frame, composed picture, name, date line, and the menu
// button while the pointer is over it) and runs the in-place rename of its name.
class DBListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DBListItemDelegate(QObject* parent = nullptr);

    void setItemSize(const QSizeF& size) { itemSize_ = size; }
    QSizeF itemSize() const { return itemSize_; }
    // Asked when a typed name is confirmed; answers whether the rename was done.
    void setRenameHandler(std::function<bool(const QModelIndex&, const QString&)> handler)
    {
        rename_ = std::move(handler);
    }

    TileGeometry::TileLayout layoutFor(const QStyleOptionViewItem& option) const;
    TileGeometry::TileLayout layoutFor(const QRect& tileRect, const QFont& font) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    // The name under the picture; the date line follows it unless this draws there.
    virtual void paintName(QPainter* painter, const TileGeometry::TileLayout& layout,
                           const QStyleOptionViewItem& option, const QString& name) const;

private:
    // Sends the typed name when it changed since the last attempt; false when refused.
    bool confirm(QLineEdit* editor);
    void restoreName(QLineEdit* editor) const;

    QSizeF itemSize_{145, 130};
    std::function<bool(const QModelIndex&, const QString&)> rename_;
};
