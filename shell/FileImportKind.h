#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// What a file handed to the program is imported as.
enum class FileImportKind { CsvText, Template, Database };

// "csv", "txt" and "text" compare with case (a ".CSV" file is offered as a database); the
// template extension compares without case; everything else is a database bundle.
inline FileImportKind fileImportKind(const QString& path)
{
    const QString suffix = QFileInfo(QDir::cleanPath(path)).suffix();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt") ||
        suffix == QLatin1String("text"))
        return FileImportKind::CsvText;
    if (suffix.toLower() == QLatin1String("cardexotemplate"))
        return FileImportKind::Template;
    return FileImportKind::Database;
}

// The name a file is offered under: its name without the extension, and without the whole
// ".cardexo.zip" of a mailed database.
inline QString importedName(const QString& path)
{
    const QString fileName = QFileInfo(QDir::cleanPath(path)).fileName();
    const QString zipped = QStringLiteral(".cardexo.zip");
    if (fileName.size() > zipped.size() && fileName.endsWith(zipped, Qt::CaseInsensitive))
        return fileName.left(fileName.size() - zipped.size());
    return QFileInfo(fileName).completeBaseName();
}
