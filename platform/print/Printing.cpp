#include "Printing.h"

#include "ProgramModule.h"

namespace Printing {
namespace {
// Constant-initialised: a built-in module is provided from other files' static initialisers.
constinit ProgramModule::Slot<Module> g_module{"cardexo-print.so", CARDEXO_PRINT_ENTRY};
} // namespace

void provideBuiltIn(const Module* module)
{
    g_module.provideBuiltIn(module);
}

const Module* module(QString* error)
{
    return g_module.get(error);
}

std::shared_ptr<QPrinter> makePrinter(QPrinter::PrinterMode mode, QString* error)
{
    const Module* print = module(error);
    if (!print)
        return {};
    return std::shared_ptr<QPrinter>(print->makePrinter(mode), print->destroyPrinter);
}

} // namespace Printing
