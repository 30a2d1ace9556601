#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// The program's named pictures, drawn in code so that they need no image files: the standard
// database icons ("iconBooks" …) and the field-type pictures of the template preview
// ("SmallTextField" …), and the program's own icon. Safe on any thread; no application object
// is needed.
namespace Artwork {

// The picture of that name, `size` pixels square; a null image for a name it does not know.
QImage named(const QString& name, int size);

// The standard database icons, in the order the icon picker shows them.
const QStringList& standardIconNames();
// The field-type pictures.
const QStringList& fieldTypePictureNames();

// The program's icon, `size` pixels square: a badge like the standard icons, with a stack of
// index cards.
QImage programIcon(int size);

// The size at which a standard icon is stored in a database.
constexpr int kStoredIconSize = 128;

} // namespace Artwork
