#pragma once

#include "FieldEditor.h"
#include "ImageScaling.h"

#include <functional>

class ImageViewTrackMouseDown;

// A picture field: shows the record's thumbnail and keeps its full-resolution copy. A click on
// an empty field chooses a file; on a filled one it offers Open, Change and Delete. A picture
// dropped on it replaces the shown one. Chosen and dropped pictures are read and scaled on a
// worker and taken only once read: a file or drop that holds no readable picture, or one past
// the pixel bound, changes nothing (no undo entry, no save, the stored picture and its files
// stay), and a read that ends after another record was shown is dropped.
class PictureFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    explicit PictureFieldEditor(QWidget* parent = nullptr);

    void setPath(const QString& path) { path_ = path; }
    QString path() const { return path_; }
    void setImage(const QImage& image);
    // The record's picture is still being read: the field shows none meanwhile and a click on it
    // offers nothing. Ends with setImage, or with any picture taken or deleted.
    void setAwaitingImage() { awaiting_ = true; }
    bool awaitingImage() const { return awaiting_; }
    // Another record is shown: a picture still being read for the one before is not taken.
    void dropPendingRead() { ++shown_; }
    // Whether a chosen or dropped picture is still being read.
    bool readingPicture() const { return reading_ > 0; }
    QImage image() const;
    void setHighResImage(const QImage& image);
    // The full-size copy read from its file when first asked for; empty for none.
    void setHighResImageFile(const QString& path);
    QImage highResImage() const;
    void setHasHighRes(bool keep) { hasHighRes_ = keep; }
    bool hasHighRes() const { return hasHighRes_; }

    QVariant storedValue() const override;
    QVariant object() const override;
    void setObject(const QVariant& value) override;
    bool multiline() const override { return true; }
    QWidget* focusControl() const override;
    void layoutEditor() override;
    void setForPrint(bool on) override;
    void hideImage(bool hide);
    void resizeImageView();

    void openImage();
    void changeImage();
    void deleteImage();
    // Reads the picture of a file (a chosen or dropped one) on a worker and then takes it;
    // pictureRead tells the outcome.
    void takeImageFromFile(const QString& path);
    // False at once, with the alert, for a drop that holds no picture.
    bool takeDroppedImage(const QImage& image);

    ImageViewTrackMouseDown* imageView() const { return imageView_; }

    // The open panel for a picture file (or the test's chooser); empty when cancelled.
    static QString choosePictureFile(QWidget* parent);
    // A beep and the "Error" alert: the chosen file holds no picture, nothing is changed.
    static void refuseUnreadablePicture(QWidget* window);
    // The same for a picture of more pixels than the program takes in.
    static void refuseOversizedPicture(QWidget* window);
    // A chosen or dropped picture as read for a field: both pictures, or none and why.
    struct ReadPicture {
        ImageScaling::PicturePair pair;
        bool oversized = false;
    };
    // Reads and scales a chosen or dropped file's picture; for a worker.
    static ReadPicture readPictureFile(const QString& path, bool keepFullResolution);
    // The alert for a read that holds no picture the program takes in.
    static void refuseRead(QWidget* window, const ReadPicture& read);
    // Tests answer the file panel: the chosen path, or empty for Cancel.
    static void setFileChooserOverride(std::function<QString()> chooser);

signals:
    // A chosen or dropped picture was read: `taken` once the field took it; false after the
    // alert when it held no picture the program takes in. Not sent for a read that was dropped.
    void pictureRead(bool taken);

protected:
    void applyLook() override;

private:
    void mouseDown(const QPoint& globalPosition);
    // Scales on a worker, then takes the picture unless another record was shown meanwhile.
    void readInBackground(std::function<ReadPicture()> read);
    void take(const ReadPicture& read);

    ImageViewTrackMouseDown* imageView_ = nullptr;
    QString path_;
    mutable QImage highRes_;
    mutable QString highResPath_;
    bool hasHighRes_ = true;
    bool awaiting_ = false;
    quint64 shown_ = 0; // changes with every record shown and every new read
    int reading_ = 0;
    double side_ = 169;
};
