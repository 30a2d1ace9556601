#pragma once

#include <QLabel>

// A picture view that starts hidden; its owner shows it when there is a picture to show.
class ImageBackgroundView : public QLabel {
    Q_OBJECT
public:
    explicit ImageBackgroundView(QWidget* parent = nullptr);
};
