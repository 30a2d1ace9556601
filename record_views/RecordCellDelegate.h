#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// Draws the record table's cells (text centred in the tall row, the action buttons of phone,
// e-mail, link and password cells, Now and Clear of date cells, pictures) and has the field
// editor factory make the in-cell editors, which it places in the cell and writes back. Also
// used for printing, with `forPrint` set.
class RecordCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RecordCellDelegate(QObject* parent = nullptr);

    // `text` wrapped at word boundaries into at most `mostLines` lines of `width`; a line that
    // does not fit, and the last line when text is left over, end with "…".
    static QStringList fittedLines(const QString& text, const QFont& font, double width,
                                   int mostLines);

    // The lines the text of a cell `width` wide takes in print, at most as many as a cell
    // shows; 1 for the kinds that are not wrapped text.
    static int printedLines(const QModelIndex& index, const QFont& font, double width);
    // The whole text of a cell that shows it cut, else nothing: its tooltip.
    QString cutText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void setForPrint(bool on) { forPrint_ = on; }
    void setShowsImages(bool on) { showsImages_ = on; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    bool forPrint_ = false;
    bool showsImages_ = true;
};
