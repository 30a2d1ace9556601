/*
 * Edits a picture field through an ImageViewTrackMouseDown. A click goes to mouseDown, which opens
 * the chooser or a menu, and a drop goes to takeDroppedImage or takeImageFromFile. Every new
 * picture is read and scaled on a worker through readInBackground. The counter shown_ rises with
 * each read, each setObject and each dropPendingRead, so only the newest read reaches take. take
 * begins an undoable change, installs the thumbnail and the full-size copy, and asks the delegate
 * to save. The full-size copy arrives either as an image or as a path that is decoded when first
 * needed.
 */
#include "PictureFieldEditor.h"

#include "Alert.h"
#include "Background.h"
#include "DialogFolders.h"
#include "FieldType.h"
#include "FormGeometry.h"
#include "ImageCache.h"
#include "ImageScaling.h"
#include "ImageViewTrackMouseDown.h"
#include "ModalChild.h"
#include "Pictures.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QFileDialog>
#include <QLocale>
#include <QMenu>
#include <QPointer>

namespace {
// The side of a square picture of Pictures::kMaxPixels.
constexpr int kMaxPictureSide = 8192;
// The alert names the bound as kMaxPictureSide × kMaxPictureSide, so the side must square to
// exactly kMaxPixels; compilation fails otherwise.
static_assert(qint64(kMaxPictureSide) * kMaxPictureSide == Pictures::kMaxPixels);

std::function<QString()>& fileChooserOverride()
{
    // A function-local static, so one chooser is shared by every editor; while it is empty the
    // real file dialog runs.
    static std::function<QString()> chooser;
    return chooser;
}
} // namespace

PictureFieldEditor::PictureFieldEditor(QWidget* parent) : FieldEditor(FieldType::Image, parent)
{
    imageView_ = new ImageViewTrackMouseDown(this);
    // A picture field lays out as a block, label above and picture below.
    multiline_ = true;
    connect(imageView_, &ImageViewTrackMouseDown::mouseDown, this, &PictureFieldEditor::mouseDown);
    connect(imageView_, &ImageViewTrackMouseDown::imageDroppedOnView, this,
            &PictureFieldEditor::takeDroppedImage);
    connect(imageView_, &ImageViewTrackMouseDown::fileDroppedOnView, this,
            &PictureFieldEditor::takeImageFromFile);
    layoutEditor();
}

void PictureFieldEditor::setFileChooserOverride(std::function<QString()> chooser)
{
    fileChooserOverride() = std::move(chooser);
}

void PictureFieldEditor::setImage(const QImage& image)
{
    // Any picture given here ends the waiting state, so clicks work again.
    setEdited(false);
    awaiting_ = false;
    imageView_->setImage(image);
}

QImage PictureFieldEditor::image() const
{
    return imageView_->image();
}

void PictureFieldEditor::setHighResImage(const QImage& image)
{
    setEdited(false);
    highRes_ = image;
    // An image given directly drops any pending file path, so highResImage will not decode an
    // older file over it.
    highResPath_.clear();
}

void PictureFieldEditor::setHighResImageFile(const QString& path)
{
    setEdited(false);
    // The image is emptied so that highResImage reads the file the first time it is asked.
    highRes_ = QImage();
    highResPath_ = path;
}

QImage PictureFieldEditor::highResImage() const
{
    // Read when first needed: showing a record must not decode every full-size copy.
    if (highRes_.isNull() && !highResPath_.isEmpty()) {
        // The path is cleared after one decode, so the file is read at most once, even when it
        // yields no picture.
        highRes_ = Pictures::decodeFile(highResPath_);
        highResPath_.clear();
    }
    return highRes_;
}

QVariant PictureFieldEditor::storedValue() const
{
    // A null thumbnail stores an empty list, even if a full-size copy exists. Otherwise the list
    // has one or two elements, thumbnail first.
    if (image().isNull())
        return QVariantList();
    QVariantList list{image()};
    if (const QImage full = highResImage(); !full.isNull())
        list.append(full);
    return list;
}

QVariant PictureFieldEditor::object() const
{
    return storedValue();
}

void PictureFieldEditor::setObject(const QVariant& value)
{
    ++shown_; // an undo or redo: a read begun before it is not taken after it
    const QVariantList list = value.toList();
    // The list's length picks the case: two for thumbnail and full-size copy, one for the
    // thumbnail alone, and none for no picture.
    if (list.size() == 2) {
        setImage(qvariant_cast<QImage>(list.at(0)));
        setHighResImage(qvariant_cast<QImage>(list.at(1)));
    } else if (list.size() == 1) {
        setImage(qvariant_cast<QImage>(list.at(0)));
        setHighResImage({});
    } else if (list.isEmpty()) {
        setImage({});
        setHighResImage({});
    }
    // setImage and setHighResImage both clear the edited flag, so it is set afterwards to mark the
    // value as changed.
    setEdited(true);
}

QWidget* PictureFieldEditor::focusControl() const
{
    return imageView_;
}

void PictureFieldEditor::mouseDown(const QPoint& globalPosition)
{
    // While the record's picture is still being read, a click does nothing. An empty field goes
    // straight to the chooser without a menu.
    if (awaiting_)
        return;
    if (image().isNull()) {
        changeImage();
        return;
    }
    // The command runs once the menu is over: Change opens a chooser, and a load may rebuild the
    // form, the menu with it, while that is up.
    const QPointer<PictureFieldEditor> self(this);
    const ModalChild<QMenu> menu(new QMenu(tr("Contextual Menu"), this));
    const QAction* open = menu->addAction(tr("Open Image"));
    const QAction* change = menu->addAction(tr("Change Image"));
    menu->addSeparator();
    const QAction* remove = menu->addAction(tr("Delete Image"));
    const QAction* chosen = menu->exec(globalPosition);
    // Nothing runs when the editor was deleted during exec, when the menu no longer exists, or
    // when the menu closed without a choice.
    if (!self || !menu || !chosen)
        return;
    if (chosen == open)
        openImage();
    else if (chosen == change)
        changeImage();
    else if (chosen == remove)
        deleteImage();
}

void PictureFieldEditor::openImage()
{
    // The picture opens as a temporary copy made from path_; an invalid URL opens nothing.
    const QUrl copy = ImageCache::temporaryImageURLFromPath(path_);
    if (copy.isValid())
        UrlOpener::open(copy);
}

QString PictureFieldEditor::choosePictureFile(QWidget* parent)
{
    // When an override is set it answers instead of the dialog.
    if (fileChooserOverride())
        return fileChooserOverride()();
    const ModalChild<QFileDialog> dialog(
        new QFileDialog(parent, QString(), QString(),
                        tr("Images (*.tiff *.tif *.png *.jpg *.jpeg *.gif *.bmp *.webp)")));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(DialogFolders::startFolder(DialogFolders::Kind::Picture));
    // A rejected dialog, or one that no longer exists, gives an empty path.
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return {};
    const QString path = dialog->selectedFiles().value(0);
    // The chosen file's folder is remembered as the start folder for the next picture dialog.
    DialogFolders::remember(DialogFolders::Kind::Picture, path);
    return path;
}

void PictureFieldEditor::changeImage()
{
    // A load may rebuild the form while the chooser is up.
    const QPointer<PictureFieldEditor> self(this);
    const QString path = choosePictureFile(window());
    if (!self || path.isEmpty())
        return;
    takeImageFromFile(path);
}

void PictureFieldEditor::takeImageFromFile(const QString& path)
{
    // hasHighRes_ is captured by value when the read starts, so a change made while the worker
    // runs does not affect this read.
    readInBackground([path, keep = hasHighRes_] { return readPictureFile(path, keep); });
}

PictureFieldEditor::ReadPicture PictureFieldEditor::readPictureFile(const QString& path,
                                                                    bool keepFullResolution)
{
    // Told from the header alone, so that the alert can say why.
    if (Pictures::isPastPixelBound(path))
        return {{}, true};
    // oversized stays false here even when the pair is null, so a failed decode is reported as
    // unreadable.
    return {ImageScaling::picturePairFromFile(path, keepFullResolution), false};
}

bool PictureFieldEditor::takeDroppedImage(const QImage& source)
{
    if (source.isNull()) {
        refuseUnreadablePicture(window());
        return false;
    }
    readInBackground([source, keep = hasHighRes_] {
        // This is the same pixel bound as for files, with a 64-bit product. For example, 8192 ×
        // 8192 = 67108864 pixels passes, while 8192 × 8193 is refused.
        if (qint64(source.width()) * source.height() > Pictures::kMaxPixels)
            return ReadPicture{{}, true};
        return ReadPicture{ImageScaling::picturePairFromImage(source, keep), false};
    });
    return true;
}

void PictureFieldEditor::readInBackground(std::function<ReadPicture()> read)
{
    // The latest read wins; one begun before another record was shown is not taken.
    const quint64 shown = ++shown_;
    // reading_ counts the reads in flight. The busy cursor goes on with the first and off with the
    // last, so overlapping reads keep it until all of them end.
    if (reading_++ == 0)
        imageView_->setCursor(Qt::BusyCursor);
    // The callback compares its captured generation with shown_. A later read, setObject or
    // dropPendingRead has raised shown_, and then the result is discarded. Every completion still
    // lowers reading_.
    Background::run(this, std::move(read), [this, shown](const ReadPicture& result) {
        if (--reading_ == 0)
            imageView_->unsetCursor();
        if (shown == shown_)
            take(result);
    });
}

void PictureFieldEditor::take(const ReadPicture& read)
{
    // A null pair means a failed or oversized read: the alert shows, false is signalled, and the
    // field and its stored value stay as they were.
    if (read.pair.isNull()) {
        refuseRead(window(), read);
        emit pictureRead(false);
        return;
    }
    // The change begins with object() taken before the view and the full-size copy change, so an
    // undo brings back the previous picture.
    beginChange(object());
    awaiting_ = false;
    imageView_->setImage(read.pair.thumbnail);
    highRes_ = read.pair.fullSize;
    // Clearing the path keeps highResImage from decoding an older file in place of the new copy.
    highResPath_.clear();
    askDelegateToSave();
    emit pictureRead(true);
}

void PictureFieldEditor::refuseRead(QWidget* window, const ReadPicture& read)
{
    if (read.oversized)
        refuseOversizedPicture(window);
    else
        refuseUnreadablePicture(window);
}

void PictureFieldEditor::refuseUnreadablePicture(QWidget* window)
{
    QApplication::beep();
    Alert::error(tr("The file could not be read as a picture."), window);
}

void PictureFieldEditor::refuseOversizedPicture(QWidget* window)
{
    QApplication::beep();
    Alert::error(tr("The picture is too large: it has more than %1 × %1 pixels.")
                     .arg(QLocale().toString(kMaxPictureSide)),
                 window);
}

void PictureFieldEditor::deleteImage()
{
    // Only the thumbnail is cleared. Because storedValue gives an empty list for a null thumbnail,
    // the full-size copy left in highRes_ is no longer stored.
    beginChange(object());
    awaiting_ = false;
    imageView_->setImage({});
    askDelegateToSave();
}

void PictureFieldEditor::setForPrint(bool on)
{
    imageView_->setForPrint(on);
}

void PictureFieldEditor::hideImage(bool hide)
{
    imageView_->hideImage(hide);
}

void PictureFieldEditor::resizeImageView()
{
    const double x = kLabelX + labelWidth() + kGap;
    // side_ is recomputed from the value's x, the current side and the editor's width, and the
    // layout then runs with the new side.
    side_ = FormGeometry::pictureSideForPrint(x, side_, width());
    layoutEditor();
}

void PictureFieldEditor::applyLook()
{
    imageView_->setShowsEdges(look().showsEdges);
    imageView_->setRectColor(look().labelColor);
}

void PictureFieldEditor::layoutEditor()
{
    const double labelW = labelWidth();
    const double x = kLabelX + labelW + kGap;
    // The label wraps at 3 less than its width, and its wrapped height feeds the block layout.
    const double labelHeight = wrappedHeight(title(), titleLabel_->font(), labelW - 3);
    const FormGeometry::BlockFrames f = FormGeometry::blockLayout(labelHeight, side_);
    titleLabel_->setGeometry(kLabelX, int(f.labelTop), int(labelW), int(std::ceil(f.labelHeight)));
    // The picture view is always a square of side_.
    imageView_->setGeometry(int(x), int(f.areaTop), int(side_), int(side_));
    setViewHeight(f.height);
}

#include "moc_PictureFieldEditor.cpp"
