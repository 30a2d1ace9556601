#pragma once

#include <QString>

// A shared library the program opens itself where one of its functions is first needed (the
// program is not linked with it), so that a start that never uses it does not pay for loading
// it. It stays open for the rest of the run.
class OnDemandLibrary {
public:
    // `fileName` as the dynamic loader finds it (the library's SONAME).
    explicit OnDemandLibrary(const char* fileName);

    // Whether the library opened and every function asked for was found.
    bool usable() const { return error_.isEmpty(); }
    // Why it is not usable, naming the library.
    const QString& error() const { return error_; }

    // Points `function` at the library's function `name` (typed as the library's header declares
    // it); when it is missing, the library is not usable.
    template <typename Function> void resolve(const char* name, Function*& function)
    {
        function = reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    QString fileName_;
    QString error_;
};
