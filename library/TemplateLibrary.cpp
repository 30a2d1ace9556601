/*
 * Keeps the ordered list of template entries the chooser shows: a None entry for an empty database
 * first, then the fixed built-in templates, then the user's template files from the models folder.
 * The editable flag tells them apart: None has no value, built-ins are false and user templates
 * true, and reloadCustomTemplates replaces only the true ones. Rename and remove act on the files
 * at the entries' paths, and looks are filled in later from a map keyed by path. The built-in
 * folder can be overridden under a mutex.
 */
#include "TemplateLibrary.h"

#include "CopySide.h"
#include "DatabaseNames.h"
#include "FolderPaths.h"
#include "TemplateFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {

QMutex folderMutex;
QString& builtInFolderOverride()
{
    static QString folder;
    return folder;
}

const QString kNoneName = QStringLiteral("None");

} // namespace

QVariantMap TemplateEntry::toMap() const
{
    // A null icon or background is stored as an empty QVariant.
    QVariantMap map{
        {QStringLiteral("n"), name},
        {QStringLiteral("p"), path},
        {QStringLiteral("c"), icon().isNull() ? QVariant() : QVariant(icon())},
        {QStringLiteral("i"), background().isNull() ? QVariant() : QVariant(background())}};
    // "e" is only written when the flag has a value, so the None entry has no "e" key.
    if (editable)
        map.insert(QStringLiteral("e"), *editable);
    return map;
}

const QStringList& TemplateLibrary::builtInNames()
{
    // These 22 follow None at indexes 1 to 22, so user templates start at index 23.
    static const QStringList names{"Accounts",        "Books",
                                   "CD Collection",   "Classes",
                                   "Computers",       "Contacts",
                                   "Customers",       "DVD Collection",
                                   "Events",          "Exercise Log",
                                   "Expenses",        "Inventory",
                                   "Membership List", "Mobile Phones",
                                   "Movie Catalog",   "Notes",
                                   "Pet Care",        "Projects",
                                   "Recipes",         "Records",
                                   "To Do",           "Vehicle Maintenance"};
    return names;
}

QString TemplateLibrary::builtInFolder()
{
    {
        QMutexLocker lock(&folderMutex);
        // An empty override means none, so setBuiltInFolder with an empty string restores the real
        // folder.
        if (!builtInFolderOverride().isEmpty())
            return builtInFolderOverride();
    }
    return FolderPaths::builtInTemplatesPath();
}

void TemplateLibrary::setBuiltInFolder(const QString& folder)
{
    QMutexLocker lock(&folderMutex);
    builtInFolderOverride() = folder;
}

QString TemplateLibrary::emptyDatabasePath()
{
    return QDir(builtInFolder()).filePath(TemplateFile::kEmptyDatabaseFileName);
}

QString TemplateLibrary::builtInPath(const QString& name)
{
    return QDir(builtInFolder()).filePath(name + DatabaseNames::kTemplateExtension);
}

QStringList TemplateLibrary::userTemplatePaths()
{
    const QDir models(FolderPaths::modelsPath());
    QStringList paths;
    const QFileInfoList files =
        models.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        // The suffix comparison ignores case, so "Notes.CardexoTemplate" is found as well.
        if (file.suffix().toLower() == QLatin1String("cardexotemplate"))
            paths.append(file.filePath());
    }
    return paths;
}

void TemplateLibrary::load()
{
    entries_.clear();
    // None points at the empty database file and has no editable value.
    entries_.append(TemplateEntry(kNoneName, emptyDatabasePath(), std::nullopt));
    for (const QString& name : builtInNames())
        entries_.append(TemplateEntry(name, builtInPath(name), false));
    // User templates are appended after the built-ins.
    reloadCustomTemplates();
}

QStringList TemplateLibrary::names() const
{
    QStringList list;
    for (const TemplateEntry& e : entries_)
        list.append(e.name);
    return list;
}

QStringList TemplateLibrary::pathsWithoutLook() const
{
    QStringList paths;
    for (const TemplateEntry& e : entries_) {
        // Only entries that still lack a look are listed, so the caller loads just those.
        if (!e.hasLook())
            paths.append(e.path);
    }
    return paths;
}

void TemplateLibrary::takeLooks(const QHash<QString, TemplateFile::Look>& looks)
{
    for (TemplateEntry& e : entries_) {
        const auto look = looks.constFind(e.path);
        // A look an entry already has is kept, and paths missing from the map are left as they
        // are.
        if (!e.hasLook() && look != looks.cend())
            e.look_ = *look;
    }
}

bool TemplateLibrary::templateExists(const QString& name) const
{
    for (const TemplateEntry& e : entries_) {
        // All entries are compared, including None and the built-ins, ignoring case.
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int TemplateLibrary::addTemplate(const QString& path)
{
    // The name is the file name without its last extension: "My.List.cardexotemplate" gives
    // "My.List". The return value is the new entry's index.
    entries_.append(TemplateEntry(QFileInfo(path).completeBaseName(), path, true));
    return count() - 1;
}

void TemplateLibrary::reloadCustomTemplates()
{
    // None and the built-ins stay; user templates are re-read from disk, so their indexes can
    // change.
    entries_.removeIf([](const TemplateEntry& e) { return e.isEditable(); });
    for (const QString& path : userTemplatePaths())
        addTemplate(path);
}

bool TemplateLibrary::userTemplateNamed(const QString& name, int except) const
{
    // Names, and extensions, differing in case alone are two files here, but one template name.
    for (int i = 0; i < count(); ++i) {
        // `except` lets a rename skip its own entry, so changing only the case of a name is not
        // reported as taken.
        if (i != except && entries_.at(i).isEditable() &&
            entries_.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TemplateLibrary::RenameResult TemplateLibrary::renameTemplate(int index, const QString& newName)
{
    // The checks run in order: index range, unchanged name, usable name, length, taken name, then
    // the file move.
    if (index < 0 || index >= count())
        return RenameResult::Failed;
    TemplateEntry& entry = entries_[index];
    if (newName == entry.name)
        return RenameResult::Unchanged;
    if (!DatabaseNames::isUsable(newName))
        return RenameResult::Unusable;
    if (!DatabaseNames::fitsFileName(newName, DatabaseNames::kTemplateExtension))
        return RenameResult::TooLong;
    // The file moves beside itself: its own path, never one rebuilt from its name.
    const QFileInfo file(entry.path);
    const QString targetName = newName + DatabaseNames::kTemplateExtension;
    const QString target = file.dir().filePath(targetName);
    // Taken when another file in the folder or another user template already has the name,
    // ignoring case.
    if (DatabaseNames::takenIgnoringCase(file.path(), targetName, file.fileName()) ||
        userTemplateNamed(newName, index))
        return RenameResult::Taken;
    // If the move fails, the entry keeps its old name and path.
    if (!LocalSteps::rename(entry.path, target))
        return RenameResult::Failed;
    entry.name = newName;
    entry.path = target;
    return RenameResult::Renamed;
}

void TemplateLibrary::removeTemplate(int index)
{
    // An index out of range does nothing.
    if (index < 0 || index >= count())
        return;
    QFile::remove(entries_.at(index).path);
    entries_.removeAt(index);
}
