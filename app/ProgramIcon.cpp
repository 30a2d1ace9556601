#include "ProgramIcon.h"

#include "Artwork.h"

#include <QHash>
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

    // A window hands its icon to the window system more than once as it is made: each size is
    // drawn once.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMax(1, qMin(size.width(), size.height()));
        auto drawn = drawn_.constFind(side);
        if (drawn == drawn_.cend())
            drawn = drawn_.insert(side, QPixmap::fromImage(Artwork::programIcon(side)));
        return *drawn;
    }

    QIconEngine* clone() const override { return new ProgramIconEngine; }

    // The sizes handed to the window system as the window's icon.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    }

    QString key() const override { return QStringLiteral("ProgramIconEngine"); }

private:
    QHash<int, QPixmap> drawn_;
};

} // namespace

QIcon ProgramIcon::icon()
{
    return QIcon(new ProgramIconEngine);
}
