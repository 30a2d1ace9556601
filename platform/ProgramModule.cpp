/*
 * Opens program modules on first use: open keeps one result per file name, behind a mutex, so
 * concurrent first calls load once. load tries the file beside the program and then under
 * CARDEXO_MODULES_FROM_PROGRAM relative to the program's folder, opens it with dlopen and calls
 * its entry function. Failures are cached too and never retried, and the entry name of a later
 * call for the same file is not used.
 */
#include "ProgramModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>

namespace {

struct Opened {
    const void* entry = nullptr;
    QString error;
};

Opened load(const QString& fileName, const char* entryName)
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QStringList paths{programFolder.filePath(fileName),
                            QDir::cleanPath(programFolder.filePath(
                                QStringLiteral(CARDEXO_MODULES_FROM_PROGRAM "/") + fileName))};
    // why holds the reason from the last attempt, and stays "missing" when neither path exists.
    QString why = QCoreApplication::translate("ProgramModule", "%1 is missing").arg(fileName);
    for (const QString& path : paths) {
        if (!QFile::exists(path))
            continue;
        // RTLD_NOW resolves every symbol at open, so an unresolved one fails here. The handle is
        // never closed, so the pointer returned stays usable for the run.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            why = QString::fromLocal8Bit(dlerror());
            continue;
        }
        using Entry = const void* (*)();
        // The entry function is called once, and the pointer it returns is what open hands out.
        if (auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName)))
            return {entry(), {}};
        why = QCoreApplication::translate("ProgramModule", "%1 has no entry point").arg(path);
    }
    return {nullptr,
            QCoreApplication::translate("ProgramModule", "A part of Cardexo cannot be loaded (%1).")
                .arg(why)};
}

} // namespace

const void* ProgramModule::open(const QString& fileName, const char* entry, QString* error)
{
    static QMutex mutex;
    static QHash<QString, Opened> opened;
    const QMutexLocker lock(&mutex);
    auto it = opened.find(fileName);
    if (it == opened.end())
        it = opened.insert(fileName, load(fileName, entry));
    if (!it->entry && error)
        *error = it->error;
    return it->entry;
}
