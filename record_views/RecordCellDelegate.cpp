/*
 * Paints, sizes and edits the cells of the record table, branching on the field type read from
 * FieldTypeRole. Pictures are scaled into the cell, checkboxes use the style's item control, and
 * dates get their Now and clear marks. Other text is wrapped by fittedLines into the lines that
 * fit, and passwords are masked unless shown. The same fitting decides in cutText whether a
 * tooltip shows the whole text, and in printedLines how many lines a printed cell needs. Editors
 * come from FieldEditorFactory, and setEditorData and setModelData move the stored value between
 * the editor and the model.
 */
#include "RecordCellDelegate.h"

#include "CellGeometry.h"
#include "ControlLook.h"
#include "FieldEditorFactory.h"
#include "FieldType.h"
#include "RecordTableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {

// Text cells show at most this height of lines, centred in the tall row.
constexpr double kMostTextHeight = 50.0;

// The line under each row: black at 30/255 over the cell's background, worked out here so that
// it is drawn opaque; blending a translucent line pixel by pixel was half of a table repaint.
QColor rowLineOver(const QColor& background)
{
    // Each channel becomes c × 225 / 255, rounded to nearest. On white, 255 gives 225; a channel
    // of 128 gives 113.
    constexpr int kAlpha = 30;
    const auto over = [](int channel) { return (channel * (255 - kAlpha) + 127) / 255; };
    return QColor(over(background.red()), over(background.green()), over(background.blue()));
}

// Room a text cell keeps beside its text: its action button's, none in print.
double textInset(FieldType type, bool forPrint)
{
    // In print the inset is a fixed 4 for every type, because no action button is drawn.
    return forPrint ? 4 : fieldTypeTraits(type).cellButton.drawnTextInset;
}

int mostTextLines(const QRectF& cell, double lineHeight)
{
    // This counts the lines that fit in the lesser of kMostTextHeight and the cell height less 4,
    // at least one. For example, with a line height of 16 in a 60-high cell, min(50, 56) / 16
    // gives 3.
    return std::max(1, int(std::min(kMostTextHeight, cell.height() - 4) / lineHeight));
}

QString withoutSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out;
}

// The field of a cell: the table's own, or one of the cell's type.
FieldDefinition cellField(const QModelIndex& index)
{
    // Without a RecordTableModel, or without a field for the column, the cell gets a field
    // carrying only its type.
    if (const auto* records = qobject_cast<const RecordTableModel*>(index.model()))
        if (const FieldDefinition* field = records->fieldOfColumn(index.column()))
            return *field;
    FieldDefinition field;
    field.type = FieldType(index.data(RecordTableModel::FieldTypeRole).toInt());
    return field;
}

} // namespace

RecordCellDelegate::RecordCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int RecordCellDelegate::printedLines(const QModelIndex& index, const QFont& font, double width)
{
    const auto type = FieldType(index.data(RecordTableModel::FieldTypeRole).toInt());
    // These types always print on one line.
    if (type == FieldType::Image || type == FieldType::Checkbox || type == FieldType::Password ||
        isMomentType(type))
        return 1;
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont shown = font;
    shown.setBold(type == FieldType::Main);
    // The room is the width less the print inset, never negative.
    const double room = std::max(0.0, width - textInset(type, true));
    // A text without newlines that fits the room takes one line without building a layout.
    if (!text.contains(QLatin1Char('\n')) && QFontMetricsF(shown).horizontalAdvance(text) <= room)
        return 1;
    // With no cell rectangle here, the line bound comes from kMostTextHeight alone.
    const int mostLines = std::max(1, int(kMostTextHeight / QFontMetricsF(shown).lineSpacing()));
    return std::max(1, int(fittedLines(text, shown, room, mostLines).size()));
}

QString RecordCellDelegate::cutText(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const auto type = FieldType(index.data(RecordTableModel::FieldTypeRole).toInt());
    // A password never shows in a tooltip, not even a shown one.
    if (type == FieldType::Image || type == FieldType::Checkbox || type == FieldType::Password)
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return {};
    QFont font = option.font;
    font.setBold(type == FieldType::Main);
    const QFontMetricsF metrics(font);
    const QRectF cell(option.rect);
    // A date cell gets its tooltip only when the text is wider than the date's text area.
    if (isMomentType(type)) {
        const QRectF textRect =
            CellGeometry::dateTextRect(cell, index.data(RecordTableModel::ShowsNowRole).toBool());
        return metrics.horizontalAdvance(text) > textRect.width() ? text : QString();
    }
    const double width = std::max(0.0, cell.width() - textInset(type, forPrint_));
    const QStringList lines =
        fittedLines(text, font, width, mostTextLines(cell, metrics.lineSpacing()));
    // The comparison ignores whitespace, because wrapping drops spaces and newlines at the breaks.
    // Any other difference means the cell cut or elided text, so the whole text becomes the
    // tooltip.
    return withoutSpaces(lines.join(QString())) != withoutSpaces(text) ? text : QString();
}

bool RecordCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString whole = cutText(option, index);
        if (!whole.isEmpty()) {
            // The tooltip is tied to the cell's rectangle, so it hides when the pointer leaves the
            // cell.
            QToolTip::showText(event->globalPos(), whole, view, option.rect);
            return true;
        }
    }
    // Cells with nothing cut fall back to the default help handling.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QStringList RecordCellDelegate::fittedLines(const QString& text, const QFont& font, double width,
                                            int mostLines)
{
    const QFontMetricsF metrics(font);
    QString laidOut = text;
    // Newlines become QChar::LineSeparator, so QTextLayout breaks there within one paragraph.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrapping);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const QString rest = laidOut.mid(line.textStart());
        // A line is taken whole while more lines are still allowed after it, or when the rest of
        // the text ends on it. For example, with mostLines 3 the first two lines always pass, and
        // the third passes only if nothing follows it.
        if (lines.size() + 1 < mostLines || rest.size() <= line.textLength()) {
            // A word wider than the cell is cut with the ellipsis, not at a letter.
            const QString part = laidOut.mid(line.textStart(), line.textLength());
            lines.append(metrics.elidedText(part.trimmed(), Qt::ElideRight, width));
            continue;
        }
        // The last line that fits ends with the ellipsis: more text follows.
        const qsizetype lineEnd = rest.indexOf(QChar::LineSeparator);
        QString head = lineEnd < 0 ? rest : rest.left(lineEnd);
        if (lineEnd >= 0 && !rest.mid(lineEnd + 1).trimmed().isEmpty())
            head = head.trimmed() + QChar(0x2026);
        lines.append(metrics.elidedText(head, Qt::ElideRight, width));
        break;
    }
    layout.endLayout();
    return lines;
}

QSize RecordCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Every row has the same fixed height, whatever the content.
    size.setHeight(CellGeometry::kRowHeight);
    return size;
}

void RecordCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const auto type = FieldType(index.data(RecordTableModel::FieldTypeRole).toInt());
    const QRectF cell(option.rect);
    // A printed cell never shows as selected.
    const bool selected = (option.state & QStyle::State_Selected) && !forPrint_;
    painter->save();
    // Nothing of a cell, a large picture included, reaches into its neighbours.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());
    const QColor textColor = selected    ? option.palette.color(QPalette::HighlightedText)
                             : forPrint_ ? QColor(Qt::black)
                                         : option.palette.color(QPalette::Text);
    painter->setPen(textColor);
    QFont font = option.font;
    font.setBold(type == FieldType::Main); // the main field stands out
    painter->setFont(font);

    if (type == FieldType::Image) {
        // In print the model's printed picture is used instead of the shown thumbnail.
        const QImage picture = qvariant_cast<QImage>(
            index.data(forPrint_ ? RecordTableModel::PrintedPictureRole : Qt::DecorationRole));
        const QRectF inner = cell.adjusted(2, 2, -2, -2);
        if (!picture.isNull() && showsImages_) {
            QSizeF size = picture.size();
            // The picture is fitted into the inner rectangle with its aspect ratio kept, then
            // centred; for example, 200×100 into 96×46 becomes 92×46.
            size.scale(inner.size(), Qt::KeepAspectRatio);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(
                QRectF(inner.center() - QPointF(size.width(), size.height()) / 2, size), picture);
        } else {
            // With no picture, or with images hidden, an empty square as tall as the inner
            // rectangle is centred horizontally.
            const double side = inner.height();
            painter->setPen(QPen(QColor(229, 229, 229), 2));
            painter->drawRect(QRectF(inner.center().x() - side / 2, inner.y(), side, side));
        }
    } else if (type == FieldType::Checkbox) {
        QStyleOptionViewItem box = option;
        initStyleOption(&box, index);
        // The text is cleared, so the style draws only the check indicator.
        box.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &box, painter);
    } else if (isMomentType(type)) {
        const bool showsNow = index.data(RecordTableModel::ShowsNowRole).toBool();
        const QString text = index.data(Qt::DisplayRole).toString();
        QRectF textRect = CellGeometry::dateTextRect(cell, showsNow);
        // In print the text takes the whole cell width less 4, because no Now or clear mark is
        // drawn.
        if (forPrint_)
            textRect.setWidth(cell.width() - 4);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(font).elidedText(text, Qt::ElideRight, textRect.width()));
        // The marks appear only on screen and only for a date that is set.
        if (!text.isEmpty() && !forPrint_) {
            if (showsNow) {
                const QRectF now = CellGeometry::nowRect(cell);
                painter->setPen(QPen(ControlLook::halfAlpha(textColor), 1));
                painter->drawRoundedRect(now.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
                painter->setPen(textColor);
                painter->drawText(now, Qt::AlignCenter, tr("Now"));
            }
            const QRectF clear = CellGeometry::clearRect(cell, showsNow).adjusted(1, 0, -1, 0);
            painter->setPen(QPen(ControlLook::halfAlpha(textColor), 1));
            painter->drawEllipse(clear);
            painter->drawText(clear, Qt::AlignCenter, QStringLiteral("×"));
        }
    } else {
        QString text = index.data(Qt::DisplayRole).toString();
        // A hidden password shows one mask character for each character of its text.
        if (type == FieldType::Password &&
            !index.data(RecordTableModel::PasswordShownRole).toBool())
            text = QString(text.size(), QChar(0x2022));
        const FieldCellButton& button = fieldTypeTraits(type).cellButton;
        const QFontMetricsF metrics(font);
        const double lineHeight = metrics.lineSpacing();
        const double width = std::max(0.0, cell.width() - textInset(type, forPrint_));
        const QStringList lines = fittedLines(text, font, width, mostTextLines(cell, lineHeight));
        // The lines are centred vertically as a block; for example, with 2 lines of 16 in a
        // 60-high cell, top = y + (60 - 32) / 2 = y + 14.
        const double top = cell.y() + (cell.height() - lines.size() * lineHeight) / 2;
        for (int i = 0; i < lines.size(); ++i)
            painter->drawText(QRectF(cell.x() + 2, top + i * lineHeight, width, lineHeight),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lines.at(i));
        // The action glyph is drawn only on screen, for a non-empty cell whose type has one.
        if (button.glyph && !text.isEmpty() && !forPrint_) {
            painter->setPen(ControlLook::halfAlpha(textColor).darker(150));
            painter->drawText(CellGeometry::buttonRect(type, cell), Qt::AlignCenter,
                              QString(QChar(button.glyph)));
        }
    }
    // A printed cell lies on white paper; a shown one on the view's base or the selection.
    const QColor background = selected    ? option.palette.color(QPalette::Highlight)
                              : forPrint_ ? QColor(Qt::white)
                                          : option.palette.color(QPalette::Base);
    // The row line is computed from this background, so it is painted as one opaque colour.
    painter->setPen(rowLineOver(background));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

QWidget* RecordCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    FieldEditorContext cell;
    cell.place = FieldEditorPlace::TableCell;
    cell.passwordShown = index.data(RecordTableModel::PasswordShownRole).toBool();
    // A pick from a choice ends the cell's edit.
    auto* self = const_cast<RecordCellDelegate*>(this);
    // createEditor is const, so the cast makes room to emit the delegate's signals. A pick first
    // commits the editor's data, then closes it.
    cell.picked = [self](QWidget* editor) {
        emit self->commitData(editor);
        emit self->closeEditor(editor);
    };
    QWidget* editor = FieldEditorFactory::create(cellField(index), parent, cell);
    if (editor) {
        // Tab moves on from the cell being edited, whatever the owner's reload does meanwhile.
        editor->setProperty("cellRow", index.row());
        editor->setProperty("cellColumn", index.column());
        if (const auto* records = qobject_cast<const RecordTableModel*>(index.model()))
            if (const RecordPtr record = records->recordAt(index.row()))
                editor->setProperty("cellRecordId", record->recId);
        editor->setFont(option.font);
    }
    return editor;
}

void RecordCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The current time is passed in whole seconds.
    FieldEditorFactory::showValue(editor, cellField(index), FieldEditorPlace::TableCell,
                                  index.data(RecordTableModel::StoredValueRole), true,
                                  std::floor(QDateTime::currentSecsSinceEpoch()));
}

void RecordCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const
{
    const QVariant value = FieldEditorFactory::cellValue(
        editor, FieldType(index.data(RecordTableModel::FieldTypeRole).toInt()));
    // When cellValue gives no valid value, the model is left unchanged.
    if (value.isValid())
        model->setData(index, value);
}

void RecordCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    const auto type = FieldType(index.data(RecordTableModel::FieldTypeRole).toInt());
    // The editor's frame depends on the field type and, for dates, on whether the Now mark shows.
    editor->setGeometry(
        CellGeometry::editorFrame(type, QRectF(option.rect),
                                  index.data(RecordTableModel::ShowsNowRole).toBool())
            .toAlignedRect());
}

#include "moc_RecordCellDelegate.cpp"
