#pragma once

#include "Printing.h"

// The inside of the print module: Qt Print Support's printer, dialog and preview.
namespace PrintModule {
const Printing::Module* module();
} // namespace PrintModule
