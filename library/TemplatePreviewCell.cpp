/*
 * Paints the rows of a template preview. Each row's cell type picks the outline of a white band
 * centred in the viewport, so a top row, middle rows and a bottom row join into one rounded box,
 * and a lone row is rounded all round. The field type picks the picture at the band's left, and
 * the label is elided to its right. The static helpers keep this geometry apart from painting.
 */
#include "TemplatePreviewCell.h"

#include "Artwork.h"
#include "FieldType.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

namespace {
qreal bandLeft(const QRectF& frame)
{
    // With a frame narrower than the band the result lies left of the frame, e.g. a 300-wide frame
    // at x 0 gives -50.
    return frame.x() + (frame.width() - TemplatePreviewCell::kBandWidth) / 2;
}
} // namespace

int TemplatePreviewCell::cellType(int row, int count)
{
    // Two rows give Top and Bottom; three give Top, Middle and Bottom.
    if (count == 1)
        return Only;
    if (row == 0)
        return Top;
    if (row == count - 1)
        return Bottom;
    return Middle;
}

QString TemplatePreviewCell::pictureName(FieldType fieldType)
{
    static const QHash<FieldType, QString> names{
        {FieldType::Main, "SmallTextField"},      {FieldType::SmallText, "SmallTextField"},
        {FieldType::LargeText, "LargeTextField"}, {FieldType::Number, "NumberField"},
        {FieldType::Date, "DateField"},           {FieldType::Time, "TimeField"},
        {FieldType::DateTime, "DateTimeField"},   {FieldType::Image, "ImageField"},
        {FieldType::Choose, "PickerField"},       {FieldType::Calculation, "CalculationField"},
        {FieldType::Email, "EmailField"},         {FieldType::Link, "LinkField"},
        {FieldType::Checkbox, "CheckboxField"},   {FieldType::Password, "PasswordField"},
        {FieldType::Phone, "PhoneField"}};
    // Field types not in the table get the separator picture.
    return names.value(fieldType, QStringLiteral("SeparatorField"));
}

QPainterPath TemplatePreviewCell::bandPath(const QRectF& frame, int type)
{
    const qreal left = bandLeft(frame);
    const qreal right = left + kBandWidth;
    const qreal top = frame.y();
    const qreal r = kCornerRadius;
    QPainterPath path;
    switch (type) {
    case Top: {
        // Reaches one point into the next row so that no seam shows.
        const qreal bottom = frame.y() + frame.height() + 1;
        path.moveTo(left, bottom);
        path.lineTo(left, top + r);
        // Angles run counter-clockwise from three o'clock, so these two arcs round the top-left
        // and then the top-right corner.
        path.arcTo(QRectF(left, top, 2 * r, 2 * r), 180, -90);
        path.lineTo(right - r, top);
        path.arcTo(QRectF(right - 2 * r, top, 2 * r, 2 * r), 90, -90);
        path.lineTo(right, bottom);
        path.closeSubpath();
        break;
    }
    case Middle:
        // The extra point overlaps the next row, as the Top band does.
        path.addRect(QRectF(left, top, kBandWidth, frame.height() + 1));
        break;
    case Bottom: {
        const qreal bottom = frame.y() + frame.height();
        path.moveTo(left, top);
        path.lineTo(right, top);
        path.lineTo(right, bottom - r);
        path.arcTo(QRectF(right - 2 * r, bottom - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(left + r, bottom);
        path.arcTo(QRectF(left, bottom - 2 * r, 2 * r, 2 * r), 270, -90);
        path.closeSubpath();
        break;
    }
    case Only:
        path.addRoundedRect(QRectF(left, top, kBandWidth, frame.height()), r, r);
        break;
    default:
        break;
    }
    return path;
}

QRectF TemplatePreviewCell::titleRect(const QRectF& frame, qreal textHeight)
{
    // A square as wide as the row is high is left for the picture; in a 44-high row the label
    // starts 44 points into the band and is 355 wide.
    return QRectF(bandLeft(frame) + frame.height(), frame.y() + (frame.height() - textHeight) / 2,
                  kBandWidth - (frame.height() + 1), textHeight);
}

QRectF TemplatePreviewCell::pictureRect(const QRectF& frame, const QSizeF& pictureSize)
{
    // A 28-point picture in a 44-high row starts 10 points into the band and 8 below the row's
    // top.
    return QRectF(
        QPointF(bandLeft(frame) + 10, frame.y() + (frame.height() - pictureSize.height()) / 2),
        pictureSize);
}

QSize TemplatePreviewCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(int(kBandWidth), kRowHeight);
}

void TemplatePreviewCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    // The row spans the list's visible width, whatever width the list gave the item.
    QRectF frame(option.rect);
    if (const auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget))
        frame = QRectF(0, option.rect.y(), view->viewport()->width(), option.rect.height());
    const int type = index.data(CellTypeRole).toInt();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath band = bandPath(frame, type);
    // An unknown cell type gives an empty path, so no band is drawn, but the label and picture
    // still are.
    if (!band.isEmpty()) {
        painter->setPen(QPen(Qt::white, 1));
        painter->setBrush(Qt::white);
        painter->drawPath(band);
    }
    QFont font = option.font;
    font.setPixelSize(17);
    painter->setFont(font);
    painter->setPen(QColor(128, 128, 128));
    const QFontMetricsF metrics(font);
    const QRectF title = titleRect(frame, metrics.height());
    painter->drawText(
        title, Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage picture =
        Artwork::named(pictureName(FieldType(index.data(FieldTypeRole).toInt())), kPictureSize);
    painter->drawImage(pictureRect(frame, picture.size()), picture);
    painter->restore();
}

#include "moc_TemplatePreviewCell.cpp"
