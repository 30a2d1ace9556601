/*
 * Lets the user pick an icon from a tile grid of standard icons, with OK, None, Other and Cancel;
 * each choice goes through end, which hides the dialog, sets its result and passes the code to the
 * delegate. Other asks for a file through an open panel or a test override, decodes it on a
 * worker, fits it into 100 by 100 and ends with ResultOther. reads_ works as a generation counter:
 * each read and each end increments it, so a read that finishes after the sheet ended or after a
 * newer read is dropped. The dialog only hides itself; its owner decides when it is deleted.
 */
#include "StandardIconPicker.h"

#include "DialogFolders.h"

#include "Artwork.h"
#include "Background.h"
#include "Pictures.h"
#include "TileGeometry.h"
#include "TileGridView.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QMutex>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The role that holds each cell's QImage, kept apart from the display and tooltip roles.
constexpr int kIconRole = Qt::UserRole + 1;
constexpr double kCustomIconLimit = 100;

QMutex iconPickerMutex;
StandardIconPicker::OpenPanel& openPanelOverride()
{
    static StandardIconPicker::OpenPanel panel;
    return panel;
}

std::optional<QString> runOpenPanel(QWidget* parent)
{
    {
        QMutexLocker lock(&iconPickerMutex);
        // The override runs with the lock held, so it must not call setOpenPanel.
        if (openPanelOverride())
            return openPanelOverride()(parent);
    }
    QStringList patterns;
    // Builds a filter of every readable format, such as "*.png *.jpg", joined by spaces.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    const QString file = QFileDialog::getOpenFileName(
        parent, QString(), DialogFolders::startFolder(DialogFolders::Kind::Picture),
        QCoreApplication::translate("StandardIconPicker", "Pictures (%1)")
            .arg(patterns.join(QLatin1Char(' '))));
    // An empty name from the dialog means it was cancelled.
    if (file.isEmpty())
        return std::nullopt;
    DialogFolders::remember(DialogFolders::Kind::Picture, file);
    return file;
}

// One cell: the icon, with the selection frame around the whole cell when selected.
class IconCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        if (option.state & QStyle::State_Selected) {
            // The frame comes from the tile geometry for the cell's size, is moved to the cell's
            // position, then inset by one pixel at the left, right and bottom.
            QRectF frame = TileGeometry::selectionFrameRect(option.rect.size(), std::nullopt);
            frame.translate(option.rect.topLeft());
            frame.adjust(1, 0, -1, -1);
            QColor fill = TileGeometry::selectionColor();
            // The fill is the selection colour at 30% opacity under a fully opaque outline.
            fill.setAlphaF(0.3f);
            painter->setPen(
                QPen(TileGeometry::selectionColor(), TileGeometry::kSelectionLineWidth));
            painter->setBrush(fill);
            painter->drawRoundedRect(frame, TileGeometry::kSelectionCornerRadius,
                                     TileGeometry::kSelectionCornerRadius);
        }
        const QImage icon = index.data(kIconRole).value<QImage>();
        // Inset 10 on each side: an 80 by 80 cell draws its icon into a 60 by 60 box, and
        // drawImage scales the image to that box.
        const QRectF box = QRectF(option.rect).adjusted(10, 10, -10, -10);
        if (!icon.isNull())
            painter->drawImage(box, icon);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Every cell has the same fixed size, whatever the item holds.
        return {StandardIconPicker::kCellSize, StandardIconPicker::kCellSize};
    }
};

} // namespace

StandardIconPicker::StandardIconPicker(QWidget* parent)
    : QDialog(parent), iconNames_(Artwork::standardIconNames())
{
    setWindowTitle(tr("Icon"));
    auto* layout = new QVBoxLayout(this);

    list_ = new TileGridView(this);
    list_->setObjectName(QStringLiteral("iconList"));
    // The spacing is applied on each side of a cell, so halving it puts kCellSpacing between
    // neighbours.
    list_->setSpacing(kCellSpacing / 2);
    list_->setItemDelegate(new IconCellDelegate(list_));
    list_->setTileSize(QSize(kCellSize, kCellSize));
    model_ = new QStandardItemModel(this);
    for (const QString& name : iconNames_) {
        auto* item = new QStandardItem;
        // Each image is rendered at twice the cell size and is drawn scaled down into the cell.
        item->setData(Artwork::named(name, kCellSize * 2), kIconRole);
        item->setData(name, Qt::ToolTipRole);
        item->setEditable(false);
        model_->appendRow(item);
    }
    list_->setModel(model_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Room for 6 columns and 4 rows: 6 × 82 + 24 = 516 wide and 4 × 82 + 4 = 332 high.
    list_->setMinimumSize(6 * (kCellSize + kCellSpacing) + 24, 4 * (kCellSize + kCellSpacing) + 4);
    layout->addWidget(list_);

    auto* buttons = new QHBoxLayout;
    auto* noneButton = new QPushButton(tr("None"), this);
    auto* otherButton = new QPushButton(tr("Other…"), this);
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    auto* okButton = new QPushButton(tr("OK"), this);
    noneButton->setObjectName(QStringLiteral("none"));
    otherButton->setObjectName(QStringLiteral("other"));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    okButton->setObjectName(QStringLiteral("ok"));
    okButton->setDefault(true);
    buttons->addWidget(noneButton);
    buttons->addWidget(otherButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &StandardIconPicker::ok);
    connect(noneButton, &QPushButton::clicked, this, &StandardIconPicker::none);
    connect(otherButton, &QPushButton::clicked, this, &StandardIconPicker::other);
    connect(cancelButton, &QPushButton::clicked, this, &StandardIconPicker::cancel);

    // The first icon starts selected, so OK has an icon to return.
    list_->selectOnly(0);
}

void StandardIconPicker::displayAttachedTo(QWidget* window)
{
    if (window)
        setParent(window->window(), windowFlags() | Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    open();
    // Focus goes to the grid, so the arrow keys move the selection at once.
    list_->setFocus();
}

QString StandardIconPicker::selectedIconName() const
{
    const int row = list_->firstSelectedRow();
    // firstSelectedRow gives a row outside the names when nothing is selected, and the name is
    // then empty.
    return row >= 0 && row < iconNames_.size() ? iconNames_.at(row) : QString();
}

QImage StandardIconPicker::selectedIcon() const
{
    const QString name = selectedIconName();
    // The image is produced at the stored icon size, not the cell size.
    return name.isEmpty() ? QImage() : Artwork::named(name, Artwork::kStoredIconSize);
}

void StandardIconPicker::end(int code)
{
    // Incrementing the counter makes a read still in progress fail its check when it completes.
    ++reads_; // a picture still being read is not taken
    unsetCursor();
    hide();
    setResult(code);
    if (delegate_)
        delegate_(this, code);
}

void StandardIconPicker::ok()
{
    end(ResultOK);
}

void StandardIconPicker::none()
{
    end(ResultNone);
}

void StandardIconPicker::cancel()
{
    end(ResultCancel);
}

void StandardIconPicker::reject()
{
    cancel(); // Escape and the window's close button
}

void StandardIconPicker::other()
{
    const std::optional<QString> file = runOpenPanel(this);
    if (!file)
        return; // the picker stays open with its selection
    chooseCustomIconFile(*file);
}

void StandardIconPicker::chooseCustomIconFile(const QString& path)
{
    // Read off the main thread; the sheet ends when the picture is read, unless it ended first.
    const quint64 read = ++reads_;
    setCursor(Qt::BusyCursor);
    Background::run(
        this,
        [path] {
            // The file is decoded at a size near the limit, then fitted exactly by
            // fittedCustomIcon.
            return fittedCustomIcon(Pictures::decodeFileForSize(path, int(kCustomIconLimit)));
        },
        [this, read](const QImage& icon) {
            // A stale result leaves customIcon_ and the cursor as they are.
            if (read != reads_)
                return;
            unsetCursor();
            customIcon_ = icon;
            end(ResultOther);
        });
}

QSize StandardIconPicker::customIconSize(const QSize& size)
{
    const double w = size.width();
    const double h = size.height();
    // For example, 80 × 60 is kept, 400 × 200 becomes 100 × 50, 150 × 300 becomes 50 × 100, and
    // 200 × 200 becomes 100 × 100 through the second branch.
    if (w <= kCustomIconLimit && h <= kCustomIconLimit)
        return size;
    if (w < h)
        return QSize(qRound(w * kCustomIconLimit / h), int(kCustomIconLimit));
    return QSize(int(kCustomIconLimit), qRound(h * kCustomIconLimit / w));
}

QImage StandardIconPicker::fittedCustomIcon(const QImage& picture)
{
    if (picture.isNull())
        return {};
    // A palette picture keeps its colours only in full colour: scaled as it is, one of 1 bit
    // comes out black and white.
    const QImage colours =
        picture.depth() < 24 || picture.colorCount() > 0
            ? picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                : QImage::Format_RGB32)
            : picture;
    const QSize size = customIconSize(colours.size());
    // A picture that already fits is returned unscaled, though possibly converted.
    if (size == colours.size())
        return colours;
    // IgnoreAspectRatio is harmless here because customIconSize already kept the proportions.
    return colours.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void StandardIconPicker::setOpenPanel(OpenPanel panel)
{
    QMutexLocker lock(&iconPickerMutex);
    openPanelOverride() = std::move(panel);
}

#include "moc_StandardIconPicker.cpp"
