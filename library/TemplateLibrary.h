#pragma once

#include "TemplateFile.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

// One template of the library. Its pictures are read from its file off the main thread and
// handed over (TemplateLibrary::takeLooks): the library lists its templates without opening them,
// and a picture from outside may take long to decode.
class TemplateEntry {
public:
    TemplateEntry(QString name, QString path, std::optional<bool> editable)
        : name(std::move(name)), path(std::move(path)), editable(editable)
    {
    }

    QString name;                 // n
    QString path;                 // p: the template file
    std::optional<bool> editable; // e: true for the user's own; absent for the empty database

    bool isEditable() const { return editable.value_or(false); }
    // c: null for the null marker, and until the pictures have been read
    QImage icon() const { return look_ ? look_->icon : QImage(); }
    // i: likewise
    QImage background() const { return look_ ? look_->background : QImage(); }
    QVariantMap toMap() const;
    bool hasLook() const { return look_.has_value(); }

private:
    friend class TemplateLibrary;

    std::optional<TemplateFile::Look> look_;
};

// The template library: the empty database "None", the built-in templates in their fixed order,
// then the user's templates of `Models` in the order the folder lists them. Free of widgets.
class TemplateLibrary {
public:
    // The built-in templates, in the order the chooser shows them.
    static const QStringList& builtInNames();
    // The program's "db models" (FolderPaths::builtInTemplatesPath), unless set (tests).
    static QString builtInFolder();
    static void setBuiltInFolder(const QString& folder);
    // The empty database, also the start of every database made from a CSV file.
    static QString emptyDatabasePath();
    static QString builtInPath(const QString& name);
    // The template files of `Models`: files whose extension is "cardexotemplate" in any case.
    static QStringList userTemplatePaths();

    // Lists the whole library again; each template's pictures are read when first asked for.
    void load();
    const QList<TemplateEntry>& entries() const { return entries_; }
    int count() const { return int(entries_.size()); }
    const TemplateEntry& at(int index) const { return entries_.at(index); }
    QStringList names() const;
    // The template files whose pictures have not been read yet.
    QStringList pathsWithoutLook() const;
    // Pictures read elsewhere, by path, for the entries that still have none.
    void takeLooks(const QHash<QString, TemplateFile::Look>& looks);

    // Whether an entry has that name in any letter case; built-in ones and "None" count.
    bool templateExists(const QString& name) const;
    // Appends a user entry for a template file already in `Models`; answers its index.
    int addTemplate(const QString& path);
    // Drops the user entries and lists `Models` again.
    void reloadCustomTemplates();

    enum class RenameResult {
        Renamed,   // the file moved; the entry has the new name and path
        Unchanged, // the name is the entry's own
        Unusable,  // the name cannot be a file name
        TooLong,   // the file name would pass the file system's limit
        Taken,     // `Models` already holds a user template of that name
        Failed,    // the move failed
    };
    // Renames a user template's file beside itself.
    RenameResult renameTemplate(int index, const QString& newName);
    // Removes the entry and its file (a failure to remove the file is not reported).
    void removeTemplate(int index);

private:
    bool userTemplateNamed(const QString& name, int except) const;

    QList<TemplateEntry> entries_;
};
