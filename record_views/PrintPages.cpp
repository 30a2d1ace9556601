/*
 * Wraps one QPainter on a paged device. begin and end bracket the painting, and each startPage
 * adds a sheet after the first one and rescales the painter so that one unit is one point. The
 * footer and full-size picture helpers draw in that point space. Their static overloads give any
 * painter that is already in points the same footer band and picture fit.
 */
#include "PrintPages.h"

#include "Pictures.h"
#include "TablePagination.h"

#include <QApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QScreen>

PrintPages::PrintPages(QPagedPaintDevice& device) : device_(device) {}

PrintPages::~PrintPages()
{
    // A painter still active at destruction is ended here, so the device's output is finished.
    if (painter_.isActive())
        painter_.end();
}

void PrintPages::setStandardLayout(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                     QPageLayout::Point));
}

int PrintPages::widgetResolution()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the resolution falls back to 96.
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

bool PrintPages::begin()
{
    return painter_.begin(&device_);
}

bool PrintPages::end()
{
    return painter_.end();
}

QSizeF PrintPages::printableSize() const
{
    return device_.pageLayout().paintRect(QPageLayout::Point).size();
}

void PrintPages::resetToPoints()
{
    painter_.resetTransform();
    // Devices of any resolution are drawn on in points.
    const double k = device_.logicalDpiX() / 72.0;
    painter_.scale(k, k);
}

void PrintPages::startPage()
{
    // The first page is the one the device starts with, so only later pages call newPage.
    if (pages_ > 0)
        device_.newPage();
    ++pages_;
    painter_.setClipping(false);
    resetToPoints();
}

void PrintPages::drawFooter(const QString& text, Qt::Alignment alignment)
{
    painter_.save();
    // The reset to points happens between save and restore, so the caller's transform is back in
    // place afterwards.
    resetToPoints();
    drawFooter(painter_, printableSize(), text, alignment);
    painter_.restore();
}

void PrintPages::drawFooter(QPainter& painter, const QSizeF& printable, const QString& text,
                            Qt::Alignment alignment)
{
    painter.save();
    painter.setClipping(false);
    painter.setPen(Qt::black);
    QFont font = QApplication::font();
    font.setPixelSize(13); // 13 points: one unit is a point here, whatever the device
    painter.setFont(font);
    // The text is centred vertically in the last 20 points of the printable height, inside the
    // kFooterHeight kept free.
    painter.drawText(QRectF(0, printable.height() - 20, printable.width(), 20),
                     alignment | Qt::AlignVCenter, text);
    painter.restore();
}

void PrintPages::drawFullSizePicture(const QString& path, const QSizeF& area)
{
    drawFullSizePicture(painter_, path, area);
}

void PrintPages::drawFullSizePicture(QPainter& painter, const QString& path, const QSizeF& area)
{
    const QImage picture = Pictures::decodeFile(path);
    if (picture.isNull())
        return;
    painter.drawImage(TablePagination::fittedPicture(QSizeF(picture.size()), area), picture);
}
