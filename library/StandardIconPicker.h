#pragma once

#include <QDialog>
#include <QImage>
#include <QVariant>

#include <functional>
#include <optional>

class QStandardItemModel;
class TileGridView;

// The sheet in which the user picks a database icon: one of the standard icons, none, or a
// picture file of his own. It only chooses; its delegate stores the choice.
class StandardIconPicker : public QDialog {
    Q_OBJECT
public:
    // The code handed to the delegate.
    enum IconPickerResult { ResultOK = 0, ResultNone = 1, ResultOther = 2, ResultCancel = 3 };

    using Delegate = std::function<void(StandardIconPicker* picker, int code)>;
    // Answers the chosen file, or nothing when the panel was cancelled.
    using OpenPanel = std::function<std::optional<QString>(QWidget* parent)>;

    explicit StandardIconPicker(QWidget* parent = nullptr);

    void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
    void setUserInfo(const QVariant& info) { userInfo_ = info; }
    const QVariant& userInfo() const { return userInfo_; }

    // Shows the picker as a sheet on `window`.
    void displayAttachedTo(QWidget* window);

    // The standard icon at the first selected cell, or a null image.
    QImage selectedIcon() const;
    QString selectedIconName() const;
    // The picture of the last Other choice; null when it could not be read.
    QImage customIcon() const { return customIcon_; }
    TileGridView* list() const { return list_; }
    const QStringList& iconNames() const { return iconNames_; }

    // The buttons.
    void ok();
    void none();
    void other();
    void cancel();
    // Other, once the file is chosen: the picture, once read on a worker, becomes the custom
    // icon and the sheet ends (the delegate is told then). A sheet ended meanwhile takes nothing.
    void chooseCustomIconFile(const QString& path);

    // A picture larger than 100 points either way is fitted into 100 × 100, keeping its
    // proportions; a smaller one keeps its size.
    static QSize customIconSize(const QSize& size);
    static QImage fittedCustomIcon(const QImage& picture);

    // The open panel of Other; replaceable (tests).
    static void setOpenPanel(OpenPanel panel);

    static constexpr int kCellSize = 80;
    static constexpr int kCellSpacing = 2;

protected:
    void reject() override;

private:
    void end(int code);

    Delegate delegate_;
    QVariant userInfo_;
    QImage customIcon_;
    quint64 reads_ = 0;
    QStringList iconNames_;
    TileGridView* list_ = nullptr;
    QStandardItemModel* model_ = nullptr;
};
