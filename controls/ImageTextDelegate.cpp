/*
 * Paints list cells with an optional picture at the left, a title line and an optional smaller
 * second line, and places the in-place editor over the title. The static geometry helpers are
 * shared by painting, editor placement and hit testing, so all three agree on where things are. A
 * decoration value in the model becomes a pixmap through pictureFor, and double clicks are sorted
 * into picture or text by the hit rectangles before normal handling continues.
 */
#include "ImageTextDelegate.h"

#include "ControlLook.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {

QString firstLine(const QString& text)
{
    // Besides CR and LF, the Unicode line and paragraph separators also end the first line.
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n\u2028\u2029]")));
    return end < 0 ? text : text.left(end);
}

void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
              const QColor& color)
{
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    // Only the first line is drawn, elided at the right to the column width.
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(firstLine(text), Qt::ElideRight, rect.width()));
}

} // namespace

ImageTextDelegate::ImageTextDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QVariant ImageTextDelegate::nullMarker()
{
    // A variant holding nullptr stands for the default database picture, recognised by its Nullptr
    // type id.
    return QVariant::fromValue(nullptr);
}

QString ImageTextDelegate::pictureNameFor(const QVariant& decoration)
{
    return decoration.typeId() == QMetaType::Nullptr ? QStringLiteral("databaseIcon") : QString();
}

QPixmap ImageTextDelegate::pictureFor(const QVariant& decoration)
{
    switch (decoration.typeId()) {
    case QMetaType::Nullptr:
        return ControlLook::namedPicture(pictureNameFor(decoration));
    case QMetaType::QPixmap:
        return decoration.value<QPixmap>();
    case QMetaType::QImage:
        return QPixmap::fromImage(decoration.value<QImage>());
    case QMetaType::QIcon: {
        const QIcon icon = decoration.value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes();
        // An icon that lists no sizes is drawn at 64x64.
        return icon.pixmap(sizes.isEmpty() ? QSize(64, 64) : sizes.last());
    }
    default:
        return {};
    }
}

QFont ImageTextDelegate::titleFont()
{
    return ControlLook::systemFont(13);
}

QFont ImageTextDelegate::altTextFont()
{
    return ControlLook::systemFont(9);
}

qreal ImageTextDelegate::lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

QRectF ImageTextDelegate::textColumn(const QRectF& frame, bool hasPicture)
{
    // With a picture, the text starts one pixel past a square as wide as the cell is high: a frame
    // at x 0, 200 wide and 40 high gives x 41 and width 159. Without one, the text starts 10 in.
    const qreal h = frame.height();
    if (hasPicture)
        return {frame.x() + h + 1, frame.y(), frame.width() - (h + 1), h};
    return {frame.x() + 10, frame.y(), frame.width() - 2, h};
}

qreal ImageTextDelegate::titleTop(const QRectF& frame, qreal titleHeight, bool hasAltText)
{
    // With a second line, the title is centred in the height minus 10: a 40-high frame with a
    // 16-high title gives a top 7 below the frame.
    const qreal room = hasAltText ? frame.height() - 10 : frame.height();
    return frame.y() + (room - titleHeight) / 2;
}

qreal ImageTextDelegate::altTextTop(const QRectF& frame, qreal altTextHeight)
{
    // The second line sits 4 above the bottom: a 40-high frame and a 12-high line give a top 24
    // below the frame.
    return frame.y() + frame.height() - altTextHeight - 4;
}

QRectF ImageTextDelegate::textRect(const QRectF& frame, bool hasPicture, qreal titleHeight,
                                   bool hasAltText)
{
    const QRectF column = textColumn(frame, hasPicture);
    // Both coordinates are made relative to the frame; editorRect adds the frame back.
    return {column.x() - frame.x(), titleTop(frame, titleHeight, hasAltText) - frame.y(),
            column.width(), titleHeight};
}

QSizeF ImageTextDelegate::pictureSize(const QSizeF& picture, qreal cellHeight)
{
    // The picture gets 4 pixels of margin above and below. A 64x32 picture in a 40-high cell gives
    // s = 32 and factor 0.5, so 32x16; one already within 32 keeps its size.
    const qreal s = cellHeight - 8;
    const qreal w = picture.width(), h = picture.height();
    if (w == h && w > s)
        return {s, s};
    if (w > s || h > s) {
        const qreal factor = s / qMax(w, h);
        return {w * factor, h * factor};
    }
    return picture;
}

QRectF ImageTextDelegate::pictureRect(const QRectF& frame, const QSizeF& picture)
{
    const QSizeF drawn = pictureSize(picture, frame.height());
    return {QPointF(frame.x() + 2, frame.y() + (frame.height() - drawn.height()) / 2), drawn};
}

QRectF ImageTextDelegate::imageHitRect(const QRectF& frame)
{
    // The hit square matches the 4-pixel margins of pictureSize, whatever the picture's real size.
    const qreal side = frame.height() - 8;
    return {frame.x() + 2, frame.y() + 4, side, side};
}

QRectF ImageTextDelegate::textHitRect(const QRectF& frame)
{
    const qreal h = frame.height();
    return {frame.x() + h + 1, frame.y(), frame.width() - h - 1 - frame.x(), h};
}

QRectF ImageTextDelegate::editorRect(const QRectF& frame, const QRectF& textRect)
{
    // The editor is placed 2 pixels lower than the title's own rectangle.
    return {frame.x() + textRect.x(), frame.y() + textRect.y() + 2, textRect.width(),
            textRect.height()};
}

void ImageTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // The style draws the selection and hover background first, so the text and picture land on
    // top of it.
    QStyleOptionViewItem panel(option);
    initStyleOption(&panel, index);
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, view);

    const QRectF frame = option.rect;
    const bool highlighted = option.state & QStyle::State_Selected;
    const QString title = index.data(Qt::DisplayRole).toString();
    const QVariant altText = index.data(AltTextRole);
    const bool hasAltText = altText.isValid();
    const QPixmap picture = pictureFor(index.data(Qt::DecorationRole));
    const bool hasPicture = !picture.isNull();

    // Clipping keeps long or oversized content inside this cell; restore at the end undoes the
    // clip and the pen and font changes.
    painter->save();
    painter->setClipRect(frame);

    const QFont font = titleFont();
    const qreal th = lineHeight(font);
    const QRectF column = textColumn(frame, hasPicture);
    const QPalette& palette = option.palette;
    drawLine(*painter, QRectF(column.x(), titleTop(frame, th, hasAltText), column.width(), th),
             title, font, palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
    if (hasAltText) {
        const QFont small = altTextFont();
        const QString alt = altText.toString();
        const qreal ah = lineHeight(small);
        QColor color = palette.color(QPalette::PlaceholderText);
        if (highlighted) {
            color = palette.color(QPalette::HighlightedText);
            // A selected row shows its second line in the highlight text colour at three quarters
            // opacity, so it stays weaker than the title.
            color.setAlphaF(0.75f);
        }
        drawLine(*painter, QRectF(column.x(), altTextTop(frame, ah), column.width(), ah), alt,
                 small, color);
    }

    if (hasPicture) {
        // The hints, composition mode and opacity are set here so the picture is drawn opaque and
        // smoothed whatever state the painter arrived in.
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setOpacity(1);
        painter->drawPixmap(pictureRect(frame, picture.deviceIndependentSize()), picture,
                            QRectF(picture.rect()));
    }
    painter->restore();
}

void ImageTextDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    const QRectF frame = option.rect;
    // The same picture, font and second-line checks as paint are repeated so the editor covers
    // exactly where the title was drawn.
    const bool hasPicture = !pictureFor(index.data(Qt::DecorationRole)).isNull();
    const qreal th = lineHeight(titleFont());
    const bool hasAltText = index.data(AltTextRole).isValid();
    editor->setGeometry(
        editorRect(frame, textRect(frame, hasPicture, th, hasAltText)).toAlignedRect());
}

bool ImageTextDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPointF at = mouse->position();
            // The picture square is tested first, so a point in both rectangles counts as a
            // picture double click.
            if (imageHitRect(option.rect).contains(at))
                emit imageDoubleClick();
            else if (textHitRect(option.rect).contains(at))
                emit textDoubleClick();
        }
    }
    // Never claims the click: the view goes on with its own handling.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

#include "moc_ImageTextDelegate.cpp"
