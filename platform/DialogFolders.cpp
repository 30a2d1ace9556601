/*
 * Maps each dialog kind to its settings key, then reads or writes the last-used folder under that
 * key, falling back to the home folder when the stored one is unusable.
 */
#include "DialogFolders.h"

#include "Settings.h"
#include "SettingsKeys.h"

#include <QDir>
#include <QFileInfo>

namespace DialogFolders {

namespace {
const QString& keyOf(Kind kind)
{
    // Picture and any value outside the listed cases reach the final return, so every kind has a
    // key.
    switch (kind) {
    case Kind::Import:
        return SettingsKey::LastImportFolder;
    case Kind::Export:
        return SettingsKey::LastExportFolder;
    case Kind::TemplateExport:
        return SettingsKey::LastTemplateExportFolder;
    case Kind::Picture:
        break;
    }
    return SettingsKey::LastPictureFolder;
}
} // namespace

QString startFolder(Kind kind)
{
    const QString last = Settings::instance().stringValue(keyOf(kind));
    // A relative path is refused, since it would resolve against the working folder.
    if (!last.isEmpty() && QDir::isAbsolutePath(last) && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void remember(Kind kind, const QString& chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    // For a chosen file or bundle folder this is the folder holding it.
    const QString folder = QFileInfo(chosenPath).absolutePath();
    // A parent that no longer exists is not stored, so the previous folder stays.
    if (QFileInfo(folder).isDir())
        Settings::instance().setValue(keyOf(kind), folder);
}

} // namespace DialogFolders
