/*
 * Opens a library with dlopen, looks up its functions with dlsym, and keeps only the first error.
 */
#include "OnDemandLibrary.h"

#include <dlfcn.h>

OnDemandLibrary::OnDemandLibrary(const char* fileName)
    : handle_(dlopen(fileName, RTLD_NOW | RTLD_LOCAL)), fileName_(QString::fromUtf8(fileName))
{
    if (!handle_)
        error_ = QStringLiteral("%1 cannot be loaded: %2")
                     .arg(fileName_, QString::fromLocal8Bit(dlerror()));
}

void* OnDemandLibrary::symbol(const char* name)
{
    void* function = handle_ ? dlsym(handle_, name) : nullptr;
    // Only the first failure is kept, so a failed open is not hidden by a missing-function
    // message.
    if (!function && error_.isEmpty())
        error_ = QStringLiteral("%1 has no function %2").arg(fileName_, QString::fromUtf8(name));
    return function;
}
