#pragma once

#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QScrollArea>

#include <functional>

// The print panel's preview: the pages one under the other, each fitted in the view. A page is
// drawn only when it comes into view, and the pictures of pages that left the view are
// dropped, so that a preview of hundreds of pages costs no more than the few in sight.
class PagePreview : public QScrollArea {
    Q_OBJECT
public:
    // Draws page `index` with `painter` in points at the top left of the printable area.
    using Draw = std::function<void(QPainter& painter, int index)>;

    explicit PagePreview(Draw draw, QWidget* parent = nullptr);
    ~PagePreview() override;

    // Shows `count` pages of `layout`, drawn again as they come into view.
    void setPages(const QPageLayout& layout, int count);
    int pageCount() const { return count_; }
    void scrollToPage(int index);

    // The pages whose pictures are kept, and how many pages were drawn so far.
    QList<int> keptPages() const { return images_.keys(); }
    QImage keptPage(int index) const { return images_.value(index); }
    int drawnPages() const { return drawn_; }

private:
    class Sheets;

    double zoom() const;
    double pageHeight() const;
    QRect pageRect(int index) const;
    // The pages that meet `area` of the sheets.
    std::pair<int, int> pagesIn(const QRect& area) const;
    void paintPages(QPainter& painter, const QRect& area);
    void dropHiddenPages();
    void resizeSheets();
    void resizeEvent(QResizeEvent* event) override;

    Draw draw_;
    Sheets* sheets_ = nullptr;
    QPageLayout layout_;
    int count_ = 0;
    QHash<int, QImage> images_;
    int drawn_ = 0;
};
