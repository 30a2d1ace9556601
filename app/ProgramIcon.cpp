#include "ProgramIcon.h"

#include "Artwork.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

class ProgramIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return QPixmap::fromImage(Artwork::programIcon(qMax(1, qMin(size.width(), size.height()))));
    }

    QIconEngine* clone() const override { return new ProgramIconEngine; }

    // The sizes handed to the window system as the window's icon.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    }

    QString key() const override { return QStringLiteral("ProgramIconEngine"); }
};

} // namespace

QIcon ProgramIcon::icon()
{
    return QIcon(new ProgramIconEngine);
}
