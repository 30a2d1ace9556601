#pragma once

#include <QListWidget>

class QMimeData;

// The palette of Define Fields: the fifteen field types, each dragged out one at a time into the
// fields column. A drag carries the palette row and this palette's owner number.
class FieldPaletteView : public QListWidget {
    Q_OBJECT
public:
    explicit FieldPaletteView(QWidget* parent = nullptr);

    quint64 owner() const { return owner_; }
    // The payload of a drag of palette row `index`; null for a row outside the palette.
    QMimeData* dragDataFor(int index) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    const quint64 owner_;
};
