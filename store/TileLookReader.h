#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

class DBManager;

// What a library tile shows of a bundle, read through one connection with the background
// picture read once (and only in picture mode), decoded for `pixels`. `scratch` is reused for
// the picture's bytes from one call to the next. Anything unusual is left to the store's
// getters; `whole` is false when a value came from one of them.
namespace TileLookReader {

struct TileLook {
    qint64 backgroundMode = 0;
    QColor backgroundColor;
    QImage icon;
    QImage background;
    bool whole = false;
};

TileLook read(const DBManager& db, int pixels, QByteArray& scratch);

} // namespace TileLookReader
