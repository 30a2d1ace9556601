#include "Printing.h"

#include "ProgramModule.h"

namespace Printing {
namespace {

const Module*& builtIn()
{
    static const Module* provided = nullptr;
    return provided;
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
    return static_cast<const Module*>(
        ProgramModule::open(QStringLiteral("cardexo-print.so"), CARDEXO_PRINT_ENTRY, error));
}

std::shared_ptr<QPrinter> makePrinter(QPrinter::PrinterMode mode, QString* error)
{
    const Module* print = module(error);
    if (!print)
        return {};
    return std::shared_ptr<QPrinter>(print->makePrinter(mode), print->destroyPrinter);
}

} // namespace Printing
