/*
 * Draws the database tiles and runs the in-place rename. One layout, computed from the tile size
 * and the heights of the two fonts, serves painting, editor placement and DBList's hit test of the
 * menu button. Each editor is a QLineEdit carrying two properties: the persistent index of its
 * tile and a flag set once the user types. The delegate filters the editor's events, so Return,
 * Escape and losing focus decide whether the name goes to the rename_ callback, because the model
 * never takes text.
 */
#include "DBListItemDelegate.h"

#include "DBListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>

namespace {
const char* const kIndexProperty = "tileIndex";
const char* const kShouldSaveProperty = "shouldSave";

QFont dateFont(const QFont& base)
{
    QFont f = base;
    // 85% of the base size but never below 7 points: 13 points gives 11.05, 8 points gives 6.8 and
    // so 7.
    f.setPointSizeF(std::max<qreal>(7, base.pointSizeF() * 0.85));
    return f;
}

QPersistentModelIndex indexOf(const QObject* editor)
{
    // A persistent index follows its row as the model changes and turns invalid when the row is
    // removed, which confirm() and restoreName() check.
    return editor->property(kIndexProperty).value<QPersistentModelIndex>();
}
} // namespace

DBListItemDelegate::DBListItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

TileGeometry::TileLayout DBListItemDelegate::layoutFor(const QRect& tileRect,
                                                       const QFont& font) const
{
    const qreal nameHeight = QFontMetricsF(font).height() + 4;
    const qreal dateHeight = QFontMetricsF(dateFont(font)).height() + 2;
    TileGeometry::TileLayout layout =
        TileGeometry::databaseTileLayout(tileRect.size(), nameHeight, dateHeight);
    // databaseTileLayout() works in tile coordinates, so each rect is shifted by the tile's
    // top-left into view coordinates.
    const QPointF origin = tileRect.topLeft();
    layout.picture.translate(origin);
    layout.name.translate(origin);
    layout.date.translate(origin);
    layout.disclosure.translate(origin);
    return layout;
}

TileGeometry::TileLayout DBListItemDelegate::layoutFor(const QStyleOptionViewItem& option) const
{
    return layoutFor(option.rect, option.font);
}

QSize DBListItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Every tile gets the same size, whatever its index.
    return itemSize_.toSize();
}

void DBListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const TileGeometry::TileLayout layout = layoutFor(option);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    if (option.state & QStyle::State_Selected) {
        // The frame follows the picture: a square one point taller, centred across the tile.
        const QRectF contour = layout.picture.translated(-option.rect.topLeft());
        QRectF frame = TileGeometry::selectionFrameRect(option.rect.size(), contour);
        frame.translate(option.rect.topLeft());
        frame.adjust(1, 1, -1, -1); // the 2-point line stays inside the tile
        QColor fill = TileGeometry::selectionColor();
        // The fill is the line's colour at 30% opacity.
        fill.setAlphaF(0.3f);
        painter->setPen(QPen(TileGeometry::selectionColor(), TileGeometry::kSelectionLineWidth));
        painter->setBrush(fill);
        painter->drawRoundedRect(frame, TileGeometry::kSelectionCornerRadius,
                                 TileGeometry::kSelectionCornerRadius);
    }

    const QImage picture = index.data(DBListModel::PictureRole).value<QImage>();
    // Without a picture only the name and the date line are drawn.
    if (!picture.isNull())
        painter->drawImage(layout.picture, picture);

    const QPalette& palette = option.palette;
    painter->setPen(palette.color(QPalette::Text));
    painter->setFont(option.font);
    paintName(painter, layout, option, index.data(Qt::DisplayRole).toString());

    const QString date = index.data(DBListModel::DateLineRole).toString();
    if (!date.isEmpty()) {
        const QFont small = dateFont(option.font);
        painter->setFont(small);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(
            layout.date, Qt::AlignHCenter | Qt::AlignTop,
            QFontMetricsF(small).elidedText(date, Qt::ElideRight, layout.date.width()));
    }

    if (option.state & QStyle::State_MouseOver) {
        // The menu button: a round button with a downward chevron.
        const QRectF b = layout.disclosure.adjusted(1, 1, -1, -1);
        painter->setPen(QPen(QColor(120, 120, 120), 1));
        painter->setBrush(QColor(250, 250, 250, 235));
        painter->drawEllipse(b);
        QPainterPath chevron;
        const QPointF c = b.center();
        const qreal s = b.width() * 0.22;
        chevron.moveTo(c.x() - s, c.y() - s / 2);
        chevron.lineTo(c.x(), c.y() + s / 2);
        chevron.lineTo(c.x() + s, c.y() - s / 2);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(70, 70, 70), 1.5));
        painter->drawPath(chevron);
    }
    painter->restore();
}

void DBListItemDelegate::paintName(QPainter* painter, const TileGeometry::TileLayout& layout,
                                   const QStyleOptionViewItem& option, const QString& name) const
{
    // Middle elision keeps both the beginning and the end of a long name.
    painter->drawText(
        layout.name, Qt::AlignHCenter | Qt::AlignVCenter,
        QFontMetricsF(option.font).elidedText(name, Qt::ElideMiddle, layout.name.width()));
}

QWidget* DBListItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setAlignment(Qt::AlignHCenter);
    editor->setFrame(true);
    // The event filter receives only the editor, so the editor carries its tile's index; the flag
    // stays false until textEdited, which typing sends and setText() does not.
    editor->setProperty(kIndexProperty, QVariant::fromValue(QPersistentModelIndex(index)));
    editor->setProperty(kShouldSaveProperty, false);
    connect(editor, &QLineEdit::textEdited, editor,
            [editor] { editor->setProperty(kShouldSaveProperty, true); });
    // createEditor() is const but installEventFilter() needs a non-const object.
    editor->installEventFilter(const_cast<DBListItemDelegate*>(this));
    return editor;
}

void DBListItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Once the user has typed, a refresh of the editor from the model does not overwrite their
    // text.
    if (line && line->property(kShouldSaveProperty).toBool() == false)
        line->setText(index.data(Qt::EditRole).toString());
}

void DBListItemDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // The rename goes to the library controller in confirm(); the model never takes text.
}

void DBListItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    const TileGeometry::TileLayout layout = layoutFor(option);
    // At least the editor's own height hint, centred on the name line: a 20-point line centred at
    // y 110 with a hint of 24 gives top 98 and height 24.
    const int height = std::max(editor->sizeHint().height(), int(layout.name.height()));
    QRect r = layout.name.toAlignedRect();
    r.setTop(int(layout.name.center().y()) - height / 2);
    r.setHeight(height);
    editor->setGeometry(r);
}

void DBListItemDelegate::restoreName(QLineEdit* editor) const
{
    const QPersistentModelIndex index = indexOf(editor);
    if (index.isValid())
        editor->setText(index.data(Qt::EditRole).toString());
}

bool DBListItemDelegate::confirm(QLineEdit* editor)
{
    const QPersistentModelIndex index = indexOf(editor);
    // Cleared before asking, so a focus-out after a Return does not send the same name again.
    editor->setProperty(kShouldSaveProperty, false);
    // Without a valid index or a rename callback the text is accepted and the editor closes.
    if (!index.isValid() || !rename_)
        return true;
    // Unchanged text is accepted without asking: the controller would answer yes at once.
    if (editor->text() == index.data(Qt::EditRole).toString())
        return true;
    // A false answer keeps the editor open; the caller restores the old name.
    return rename_(index, editor->text());
}

bool DBListItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (!editor)
        return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            restoreName(editor);
            // Clearing the flag keeps the focus-out that follows closing from sending the text.
            editor->setProperty(kShouldSaveProperty, false);
            emit closeEditor(editor, NoHint);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (confirm(editor)) {
                emit closeEditor(editor, NoHint);
            } else {
                restoreName(editor);
                // The restored name is selected so the user can type over it at once.
                editor->selectAll();
            }
            return true;
        }
        // Other keys go on to the line edit.
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false; // another window or a menu came up: editing goes on
        // Editing ends elsewhere (a click outside): a typed name is sent once more.
        if (editor->property(kShouldSaveProperty).toBool() && !confirm(editor))
            restoreName(editor);
        emit closeEditor(editor, NoHint);
        // Answering false lets the line edit still receive its focus-out event.
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

#include "moc_DBListItemDelegate.cpp"
