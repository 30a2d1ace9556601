#pragma once

#include "FieldsViewGeometry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QMimeData;
class QPropertyAnimation;
class StructureController;
class StructureFieldEditor;

// The column of Define Fields: the field boxes in the controller's rows, laid out from
// `FieldsViewGeometry` on every change and resize, and the drop target of palette entries and
// of field boxes. A drag shows where it would drop by opening a gap; the drop itself goes to the
// controller, and the column then shows the controller's rows.
// A box is built when it comes near the scroll area's sight (or when asked for, as by Tab): a
// structure of hundreds of fields opens without building hundreds of boxes. A box not built yet
// takes the height of a built box of its type, and every type shown has one built box.
class StructureFieldsView : public QWidget {
    Q_OBJECT
public:
    StructureFieldsView(StructureController& controller, quint64 paletteOwner,
                        QWidget* parent = nullptr);

    // Moves take this long; 0 moves at once (tests).
    static void setAnimationDuration(int milliseconds);

    // The box of `key` if it is built, else null.
    StructureFieldEditor* builtEditor(int key) const { return editors_.value(key); }
    // The box of `key`, built and placed now if need be; null for a key the rows do not hold.
    StructureFieldEditor* editor(int key);
    // The boxes built so far, in row order.
    QList<StructureFieldEditor*> builtEditors() const;
    // The drop a drag at `pos` would make now, and the gap it holds open.
    const DropTarget& pendingDrop() const { return pending_; }
    quint64 owner() const { return owner_; }

    // The payload of a field drag; nothing for the main field's row.
    QMimeData* dragDataFor(int key) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Backtab go from box to box in row order, building the next box when need be.
    bool focusNextPrevChild(bool next) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Dragged {
        bool fromPalette = false;
        int value = 0; // palette index or editor key
    };
    std::optional<Dragged> dragged(const QMimeData* data) const;
    int rowOfKey(int key) const;
    StructureFieldEditor* build(int key);
    // The part of the column worth building: what the scroll area shows and half of it again
    // above and below.
    QRect sight() const;
    // Builds the boxes whose frames reach into sight; whether it built any.
    bool buildInSight();
    void ensureVisible(QWidget* widget);
    void syncEditors();
    void updateGeometryModel();
    // Puts every box at its frame; `animated` moves them, else they jump. A gap opening or
    // closing changes no box's height, so it need not measure them again.
    void place(bool animated, bool remeasure = true);
    void closeGap();
    void startFieldDrag(int key);

    StructureController& controller_;
    const quint64 paletteOwner_;
    const quint64 owner_;
    QHash<int, StructureFieldEditor*> editors_;
    QHash<StructureFieldEditor*, QPointer<QPropertyAnimation>> animations_;
    FieldsViewGeometry geometry_;
    DropTarget pending_;
    QList<QList<QRectF>> frames_; // as last placed, with the gap
    int contentHeight_ = 0;
    bool placing_ = false;
};
