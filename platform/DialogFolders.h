#pragma once

#include <QString>

// The folder a file dialog opens in: the one last used for that kind of dialog, kept in the
// settings from one run to the next, or the user's home folder; never the program's working
// folder.
namespace DialogFolders {

enum class Kind { Import, Export, TemplateExport, Picture };

// An existing folder.
QString startFolder(Kind kind);
// Remembers the folder of `chosenPath` (a file, or a bundle folder) for the next dialog of
// that kind.
void remember(Kind kind, const QString& chosenPath);

} // namespace DialogFolders
