#pragma once

#include <QByteArray>

// Small pictures that pass a header's pixel bound but make a decoder work far past it.
namespace hostilepictures {

// A 29-byte GIF of one pixel on a 16000 × 16000 logical screen, for which a reader makes room.
QByteArray gifWithHugeScreen();
// A progressive grayscale JPEG of `side` × `side` pixels in `scans` scans of a byte each (after
// its DC scan): each scan is decoded over the whole picture.
QByteArray jpegWithScans(int side, int scans);
// A one-pixel MNG: an animation format, which runs loops of the file's making.
QByteArray mng();

} // namespace hostilepictures
