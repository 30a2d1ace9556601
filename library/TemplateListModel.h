#pragma once

#include "TemplateLibrary.h"

#include <QAbstractListModel>
#include <QImage>
#include <QList>

// The template grid's data: one row per template of the library, in its order. The user's own
// templates can be renamed in place.
class TemplateListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TemplateListModel(TemplateLibrary& library, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Runs `change` on the library and shows the result.
    void reset(const std::function<void()>& change);
    // One entry's name or pictures changed.
    void refresh(int row);

    // A template tile's picture: the document shape, the template's background (the standard
    // one when it has none) and its icon (none when it has none).
    static QImage composePicture(const TemplateEntry& entry);

signals:
    // A tile was drawn whose template's pictures have not been read yet.
    void looksWanted() const;

private:
    TemplateLibrary& library_;
    mutable QList<QImage> pictures_; // composed, by row; null until needed
};
