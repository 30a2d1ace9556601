#pragma once

#include "FieldEditor.h"

#include <functional>

class ImageViewTrackMouseDown;

// A picture field: shows the record's thumbnail and keeps its full-resolution copy. A click on
// an empty field chooses a file; on a filled one it offers Open, Change and Delete. A picture
// dropped on it replaces the shown one. A file or drop that holds no readable picture changes
// nothing: no undo entry, no save, the stored picture and its files stay.
class PictureFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    explicit PictureFieldEditor(QWidget* parent = nullptr);

    void setPath(const QString& path) { path_ = path; }
    QString path() const { return path_; }
    void setImage(const QImage& image);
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
    void layoutEditor() override;
    void setForPrint(bool on) override;
    void hideImage(bool hide);
    void resizeImageView();

    void openImage();
    void changeImage();
    void deleteImage();
    // Takes the picture of a file (a chosen one); false, changing nothing, when the file
    // holds no readable picture.
    bool takeImageFromFile(const QString& path);
    bool takeDroppedImage(const QImage& image);

    ImageViewTrackMouseDown* imageView() const { return imageView_; }

    // The open panel for a picture file (or the test's chooser); empty when cancelled.
    static QString choosePictureFile(QWidget* parent);
    // A beep and the "Error" alert: the chosen file holds no picture, nothing is changed.
    static void refuseUnreadablePicture(QWidget* window);
    // Tests answer the file panel: the chosen path, or empty for Cancel.
    static void setFileChooserOverride(std::function<QString()> chooser);

protected:
    void applyLook() override;

private:
    void mouseDown(const QPoint& globalPosition);
    bool takeImage(const QImage& source);

    ImageViewTrackMouseDown* imageView_ = nullptr;
    QString path_;
    mutable QImage highRes_;
    mutable QString highResPath_;
    bool hasHighRes_ = true;
    double side_ = 169;
};
