/*
 * Shows a column of page images in a vertical scroll area, each scaled so one whole page fits the
 * viewport. The inner Sheets widget is as tall as all the pages and hands its paint rectangle back
 * to paintPages. paintPages renders only the pages that rectangle touches, through the draw_
 * callback, and caches them by index in images_. The cache is cleared when the pages or the size
 * change, and scrolling drops cached pages that have left the view.
 */
#include "PagePreview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int kSpacing = 12; // around and between the pages, in pixels
}

// Inner widget whose paint event asks the preview to draw.
class PagePreview::Sheets : public QWidget {
public:
    explicit Sheets(PagePreview& preview) : preview_(preview) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        preview_.paintPages(painter, event->rect());
    }

private:
    PagePreview& preview_;
};

PagePreview::PagePreview(Draw draw, QWidget* parent)
    : QScrollArea(parent), draw_(std::move(draw)), sheets_(new Sheets(*this))
{
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignHCenter);
    // A scroll bar that came and went would change the zoom.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(sheets_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PagePreview::dropHiddenPages);
}

PagePreview::~PagePreview() = default;

void PagePreview::setPages(const QPageLayout& layout, int count)
{
    layout_ = layout;
    count_ = count;
    images_.clear();
    resizeSheets();
    sheets_->update();
}

// Fits one whole page in the viewport less the spacing on each side: a 595 by 842 point page in a
// 600 by 800 viewport gives min(576/595, 776/842) = min(0.968, 0.922) = 0.922. An empty paper size
// or a too-small viewport gives 1.
double PagePreview::zoom() const
{
    const QSizeF paper = layout_.fullRect(QPageLayout::Point).size();
    const int width = viewport()->width() - 2 * kSpacing;
    const int height = viewport()->height() - 2 * kSpacing;
    if (paper.isEmpty() || width <= 0 || height <= 0)
        return 1;
    return std::min(width / paper.width(), height / paper.height());
}

double PagePreview::pageHeight() const
{
    return layout_.fullRect(QPageLayout::Point).height() * zoom();
}

QRect PagePreview::pageRect(int index) const
{
    const QSizeF paper = layout_.fullRect(QPageLayout::Point).size() * zoom();
    // Each page takes its rounded-up height plus one spacing; pages are centred but never closer
    // than kSpacing to the left edge.
    const int step = qCeil(paper.height()) + kSpacing;
    const int left = std::max(kSpacing, (viewport()->width() - qFloor(paper.width())) / 2);
    return QRect(left, kSpacing + index * step, qFloor(paper.width()), qFloor(paper.height()));
}

std::pair<int, int> PagePreview::pagesIn(const QRect& area) const
{
    // Maps pixel rows to pages: with a step of 788, rows 1000 to 1500 give (988/788, 1488/788) =
    // (1, 1). first is clamped to 0 and last to the final page, so with no pages last is -1 and
    // nothing is drawn.
    const int step = qCeil(pageHeight()) + kSpacing;
    const int first = std::max(0, (area.top() - kSpacing) / step);
    const int last = std::min(count_ - 1, (area.bottom() - kSpacing) / step);
    return {first, last};
}

void PagePreview::resizeSheets()
{
    // bottom() is the last row inside the rect, hence the + 1 after the bottom spacing.
    const int height = count_ > 0 ? pageRect(count_ - 1).bottom() + kSpacing + 1 : 0;
    sheets_->resize(viewport()->width(), height);
}

void PagePreview::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Another size is another zoom: every page is drawn again.
    images_.clear();
    resizeSheets();
}

void PagePreview::scrollToPage(int index)
{
    // Leaves the spacing above the page visible.
    verticalScrollBar()->setValue(pageRect(index).top() - kSpacing);
}

void PagePreview::paintPages(QPainter& painter, const QRect& area)
{
    const auto [first, last] = pagesIn(area);
    const double k = zoom();
    const qreal ratio = devicePixelRatioF();
    for (int i = first; i <= last; ++i) {
        const QRect rect = pageRect(i);
        auto image = images_.find(i);
        if (image == images_.end()) {
            // The image is sized in device pixels and tagged with the ratio, so it stays sharp on
            // high-density screens.
            QImage page(rect.size() * ratio, QImage::Format_RGB32);
            page.setDevicePixelRatio(ratio);
            page.fill(Qt::white);
            QPainter onPage(&page);
            onPage.setRenderHint(QPainter::Antialiasing);
            onPage.setRenderHint(QPainter::SmoothPixmapTransform);
            // The painter is scaled to points and then moved to the printable area's corner, so
            // draw_ draws in points from the page's printable origin.
            onPage.scale(k, k);
            onPage.translate(layout_.paintRect(QPageLayout::Point).topLeft());
            draw_(onPage, i);
            onPage.end();
            // drawn_ counts every render that missed the cache.
            ++drawn_;
            image = images_.insert(i, page);
        }
        painter.drawImage(rect.topLeft(), *image);
    }
}

void PagePreview::dropHiddenPages()
{
    // The viewport's rectangle in Sheets coordinates, since the scroll value is how far the sheets
    // are shifted up.
    const QRect inView(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    const auto [first, last] = pagesIn(inView);
    images_.removeIf([first = first, last = last](const auto& page) {
        return page.key() < first || page.key() > last;
    });
}

#include "moc_PagePreview.cpp"
