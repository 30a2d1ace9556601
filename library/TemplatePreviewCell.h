#pragma once

#include "FieldType.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStyledItemDelegate>

// One row of a template preview: a white band 400 points wide with the field-type picture and
// the field's label; the bands of a list join into one rounded box.
class TemplatePreviewCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum CellType { Top = 0, Middle = 1, Bottom = 2, Only = 3 };
    enum Role { FieldTypeRole = Qt::UserRole + 1, CellTypeRole };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The cell type of row `row` of `count` rows.
    static int cellType(int row, int count);
    // The picture that stands for a field type.
    static QString pictureName(FieldType fieldType);
    // The band's outline in a row's frame (y downwards); empty for an unknown cell type.
    static QPainterPath bandPath(const QRectF& frame, int cellType);
    // Where the label goes, and where the picture of `pictureSize` goes.
    static QRectF titleRect(const QRectF& frame, qreal textHeight);
    static QRectF pictureRect(const QRectF& frame, const QSizeF& pictureSize);

    static constexpr qreal kBandWidth = 400;
    static constexpr qreal kCornerRadius = 10;
    static constexpr int kRowHeight = 44;
    static constexpr int kPictureSize = 28;
};
