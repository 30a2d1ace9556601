#include "PrintModule.h"

// Programs linked with printing inside (the tests, the print demo) use it without the module.
namespace {
const bool provided = (Printing::provideBuiltIn(PrintModule::module()), true);
} // namespace
