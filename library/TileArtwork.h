#pragma once

#include <QImage>
#include <QString>

// The named pictures a tile is composed from: "documentIconWhiteNoEdge" (the document shape,
// also the canvas), "databaseIconWhiteNoEdge" (the standard background), "documentIconWhiteEdge"
// (the shape's edge) and "databaseIcon" (the icon of a database without its own). Taken from
// the application's resources when they are there, else drawn here.
namespace TileArtwork {

QImage named(const QString& name);

} // namespace TileArtwork
