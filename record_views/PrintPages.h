#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

class QPagedPaintDevice;

// The page loop of the record table's and the card form's printing: pages drawn one after the
// other on a PDF writer or a printer, in points from the top left of the printable area, each
// with its footer, and the full-size picture pages with their fit rule.
class PrintPages {
public:
    // Margins of every printed page, in points.
    static constexpr double kMargin = 40;
    // Kept free at the foot of a page for its footer.
    static constexpr double kFooterHeight = 30;

    explicit PrintPages(QPagedPaintDevice& device);
    ~PrintPages();

    // A4 with the margins: the layout of the program's own PDF files.
    static void setStandardLayout(QPagedPaintDevice& device);
    // The resolution at which widgets print with their texts as large as on screen, relative
    // to their layout: the screen's.
    static int widgetResolution();

    bool begin();
    // False when the device failed while painting.
    bool end();

    // The next page: a new sheet after the first, the painter reset to points at the top left
    // of the printable area, clipping off.
    void startPage();
    // The printable area's size in points.
    QSizeF printableSize() const;
    QPainter& painter() { return painter_; }

    // The footer text in the reserved band at the foot of the page.
    void drawFooter(const QString& text, Qt::Alignment alignment);
    // The same on any painter in points at the top left of a printable area of `printable`.
    static void drawFooter(QPainter& painter, const QSizeF& printable, const QString& text,
                           Qt::Alignment alignment);
    // A picture file centred in `area`: at its own size when it fits, else scaled by
    // min(W / w, H / h). A file that holds no picture leaves the page empty.
    void drawFullSizePicture(const QString& path, const QSizeF& area);
    static void drawFullSizePicture(QPainter& painter, const QString& path, const QSizeF& area);

private:
    void resetToPoints();

    QPagedPaintDevice& device_;
    QPainter painter_;
    int pages_ = 0;
};
