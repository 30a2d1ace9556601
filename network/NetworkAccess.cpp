/*
 * Finds the network module. One handed over by provideBuiltIn() wins; otherwise module() loads a
 * shared library from beside the program or from its library folder, and calls its entry point.
 * The loading is tried at most once per process, and its error text is kept for every later
 * caller.
 */
#include "NetworkAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace Network {
namespace {

// Set only by provideBuiltIn(); null means the module has to be loaded from a file.
const Module*& builtIn()
{
    static const Module* provided = nullptr;
    return provided;
}

struct Opened {
    const Module* module = nullptr;
    QString error;
};

// Beside the program in the build tree, in its library folder once installed.
QStringList candidates()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("cardexo-network.so");
    return {programFolder.filePath(name),
            QDir::cleanPath(programFolder.filePath(
                QStringLiteral(CARDEXO_MODULES_FROM_PROGRAM "/") + name))};
}

// Tries the candidates in order, and the first one whose entry point resolves gives the module.
// Each failure's text replaces the one before, so only the last reaches the error; when no
// candidate file exists, the error says the library is missing.
Opened open()
{
    Opened opened;
    QString tried;
    for (const QString& path : candidates()) {
        if (!QFile::exists(path))
            continue;
        // RTLD_NOW resolves every symbol here, so a library with unresolved symbols fails now
        // rather than at a later call.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried = QString::fromLocal8Bit(dlerror());
            continue;
        }
        using Entry = const Module* (*)();
        if (auto entry = reinterpret_cast<Entry>(dlsym(handle, CARDEXO_NETWORK_ENTRY))) {
            opened.module = entry();
            return opened;
        }
        tried = QStringLiteral("%1 has no entry point").arg(path);
    }
    opened.error =
        QCoreApplication::translate("Network", "The network part of Cardexo cannot be loaded (%1).")
            .arg(tried.isEmpty() ? QCoreApplication::translate("Network", "cardexo-network.so "
                                                                          "is missing")
                                 : tried);
    return opened;
}

} // namespace

void provideBuiltIn(const Module* module)
{
    builtIn() = module;
}

const Module* module(QString* error)
{
    if (const Module* provided = builtIn())
        return provided;
    // Opened once; a module that cannot be opened is not looked for again.
    static const Opened opened = open();
    if (!opened.module && error)
        *error = opened.error;
    return opened.module;
}

} // namespace Network
