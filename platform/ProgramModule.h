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

// Where the program finds one module's interface: one linked into the program (as the tests
// are) is used instead of opening the file.
template <typename Interface> class Slot {
public:
    constexpr Slot(const char* fileName, const char* entry) : fileName_(fileName), entry_(entry) {}

    void provideBuiltIn(const Interface* builtIn) { builtIn_ = builtIn; }
    const Interface* get(QString* error) const
    {
        if (builtIn_)
            return builtIn_;
        return static_cast<const Interface*>(open(QString::fromLatin1(fileName_), entry_, error));
    }

private:
    const char* fileName_;
    const char* entry_;
    const Interface* builtIn_ = nullptr;
};
} // namespace ProgramModule
