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
class StructureFieldsView : public QWidget {
    Q_OBJECT
public:
    StructureFieldsView(StructureController& controller, quint64 paletteOwner,
                        QWidget* parent = nullptr);

    // Moves take this long; 0 moves at once (tests).
    static void setAnimationDuration(int milliseconds);

    StructureFieldEditor* editor(int key) const { return editors_.value(key); }
    QList<StructureFieldEditor*> editors() const;
    // The drop a drag at `pos` would make now, and the gap it holds open.
    const DropTarget& pendingDrop() const { return pending_; }
    quint64 owner() const { return owner_; }

    // The payload of a field drag; nothing for the main field's row.
    QMimeData* dragDataFor(int key) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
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
    int contentHeight_ = 0;
};
