#pragma once

#include "FormGeometry.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class FieldEditor;

// The card form: the editors stacked in rows of one or two, as high as its content or the
// visible area, whichever is more; a background colour or picture; page cuts for printing.
// The last row is the created/modified row, which can be hidden. Tab and Shift-Tab go round
// the editors that take the focus, in form order.
class FieldsView : public QWidget {
    Q_OBJECT
public:
    using Row = QList<FieldEditor*>;

    explicit FieldsView(QWidget* parent = nullptr);

    // Lays the rows out; their editors become the view's only children shown.
    void setArray(const QList<Row>& rows);
    const QList<Row>& rows() const { return rows_; }
    double totalHeight() const { return totalHeight_; }
    // The height of the area the view is seen in (its scroll area's viewport).
    void setVisibleHeight(double height);

    void setShowCreatedEditedDateFields(bool show);
    bool createdEditedDateFieldsShown() const { return showCreatedModified_; }
    // A large text editor's view grew by `delta`: the rows below move.
    void largeTextFieldDidGrow(FieldEditor* editor, double delta);

    void setBackgroundImage(const QImage& image);
    QImage background() const { return background_; }
    void setColor(const QColor& color);
    QColor color() const { return color_; }

    void setBackgroundForPrint();
    void setNormalBackground();
    void setPrintBackground(bool on) { printBackground_ = on; }
    // Printing: the width for the page, and the page rectangles in page units.
    void resizeWithPrintInfo(const FormGeometry::PageGeometry& page, bool fitToPage,
                             double originalWidth);
    QList<QRectF> pagesWithPrintInfo(const FormGeometry::PageGeometry& page) const;

signals:
    // The width changed: the label column should be worked out again.
    void rebuildLabelLength();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void placeRows();
    void applyHeight();
    FieldEditor* createdModifiedRow() const;
    // The editors of the keyboard loop, in form order, with the control each takes it in.
    QList<QPair<FieldEditor*, QWidget*>> keyViews() const;
    void focusKeyView(const QPair<FieldEditor*, QWidget*>& keyView, bool forward);

    QList<Row> rows_;
    double totalHeight_ = 0;
    double visibleHeight_ = 0;
    bool showCreatedModified_ = true;
    QImage background_;
    QColor color_{Qt::white};
    bool backgroundForPrint_ = false;
    bool printBackground_ = false;
    bool placing_ = false;
};
