#pragma once

#include "MergeResolver.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class SelectionBox;

// The structure dialog: the two structures side by side in selectable boxes, this computer's
// selected at first. OK keeps the selected one, "Use Other Structure" the other side's, Cancel
// leaves the database unsynced.
class StructureConflictView : public QWidget {
    Q_OBJECT
public:
    explicit StructureConflictView(QWidget* parent = nullptr);

    void show(const QList<StructureRow>& here, const QList<StructureRow>& other,
              const QString& databaseName);
    // The other box's caption: "iOS device" at first.
    void setOtherSide(const QString& name);

    SelectionBox* hereBox() const { return hereBox_; }
    SelectionBox* otherBox() const { return otherBox_; }
    QListWidget* hereList() const { return hereList_; }
    QListWidget* otherList() const { return otherList_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* otherStructureButton() const { return useOther_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* title() const { return title_; }

signals:
    void answered(StructureChoice choice);

private:
    void select(bool other);
    static void fill(QListWidget* list, const QList<StructureRow>& rows);

    QLabel* title_ = nullptr;
    QLabel* otherCaption_ = nullptr;
    SelectionBox* hereBox_ = nullptr;
    SelectionBox* otherBox_ = nullptr;
    QListWidget* hereList_ = nullptr;
    QListWidget* otherList_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* useOther_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
