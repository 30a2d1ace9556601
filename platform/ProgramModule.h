#pragma once

#include <QString>

// A module of the program: a shared object of its own, beside the program in the build tree and
// in the program's library folder once installed, which the program opens where it is first
// needed, so that a start that never uses it loads none of the libraries it brings. A module
// sees only the plain interface its entry point returns and holds no state of the program.
namespace ProgramModule {
// Calls the entry point `entry` of the module `fileName` ("cardexo-network.so") and returns what
// it gives; null, with `error` saying why for a person to read, when the module cannot be
// opened. Each module is opened once per run.
const void* open(const QString& fileName, const char* entry, QString* error);
} // namespace ProgramModule
