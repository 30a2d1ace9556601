/*
 * Exports the print module's table under a plain C symbol name.
 */
#include "PrintModule.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const void* cardexo_print_module()
{
    return PrintModule::module();
}
