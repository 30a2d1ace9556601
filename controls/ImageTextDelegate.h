#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// The cell of the card list and of the field palette: a picture, a title and an optional small
// second line. Reads each row from the model: the title from Qt::DisplayRole, the picture from
// Qt::DecorationRole (QPixmap, QImage or QIcon; nullMarker() for the default database picture)
// and the second line from AltTextRole (an invalid value: no second line; an empty text still
// makes room for it). Double clicks on the picture or on the text are reported by signal.
class ImageTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role { AltTextRole = Qt::UserRole + 100 };

    explicit ImageTextDelegate(QObject* parent = nullptr);

    // Stands for the picture named "databaseIcon".
    static QVariant nullMarker();
    // The named picture a decoration stands for ("databaseIcon" for the null marker), or empty.
    static QString pictureNameFor(const QVariant& decoration);
    static QPixmap pictureFor(const QVariant& decoration);

    static QFont titleFont();
    static QFont altTextFont();
    // Texts are measured and drawn as one line (the first), cut at the tail.
    static qreal lineHeight(const QFont& font);

    // Geometry, for a cell frame in view coordinates.
    static QRectF textColumn(const QRectF& frame, bool hasPicture);
    static qreal titleTop(const QRectF& frame, qreal titleHeight, bool hasAltText);
    static qreal altTextTop(const QRectF& frame, qreal altTextHeight);
    // Where the title lands, relative to the frame: the in-place editor goes there.
    static QRectF textRect(const QRectF& frame, bool hasPicture, qreal titleHeight,
                           bool hasAltText);
    static QSizeF pictureSize(const QSizeF& picture, qreal cellHeight);
    static QRectF pictureRect(const QRectF& frame, const QSizeF& picture);
    static QRectF imageHitRect(const QRectF& frame);
    static QRectF textHitRect(const QRectF& frame);
    static QRectF editorRect(const QRectF& frame, const QRectF& textRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    void imageDoubleClick();
    void textDoubleClick();

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
