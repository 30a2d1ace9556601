#pragma once

#include <QWidget>

// The corner piece beside a table's header: the header background picture, stretched.
class CustomCorner : public QWidget {
    Q_OBJECT
public:
    explicit CustomCorner(QWidget* parent = nullptr);

    static QString pictureName();

protected:
    void paintEvent(QPaintEvent* event) override;
};
