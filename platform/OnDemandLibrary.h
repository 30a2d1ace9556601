#pragma once

#include <QString>

// A shared library the program opens itself where one of its functions is first needed (the
// program is not linked with it), so that a start that never uses it does not pay for loading
// it. It stays open for the rest of the run (a library is opened once per process).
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

    // A `Table` of a library's functions (with a QString `error`), each pointed at by
    // `lookUp(library, table)`: empty, and its error set, when the library is not usable.
    template <typename Table, typename LookUp>
    static Table open(const char* fileName, LookUp lookUp)
    {
        OnDemandLibrary library(fileName);
        Table table;
        lookUp(library, table);
        if (!library.usable())
            table = Table();
        table.error = library.error();
        return table;
    }

private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    QString fileName_;
    QString error_;
};

// A table of a library's functions, `Table`, and `accessor()`, which opens the library the first
// time it is called. `FUNCTIONS(F)` names each function as F(name), as declared in the library's
// own header.
#define CARDEXO_ON_DEMAND_SLOT(name) decltype(&::name) name = nullptr;
#define CARDEXO_ON_DEMAND_RESOLVE(name) library.resolve(#name, table.name);
#define CARDEXO_ON_DEMAND_LIBRARY(Table, accessor, fileName, FUNCTIONS)                            \
    struct Table {                                                                                 \
        FUNCTIONS(CARDEXO_ON_DEMAND_SLOT)                                                          \
        QString error;                                                                             \
    };                                                                                             \
    const Table& accessor()                                                                        \
    {                                                                                              \
        static const Table functions =                                                             \
            OnDemandLibrary::open<Table>(fileName, [](OnDemandLibrary& library, Table& table) {    \
                FUNCTIONS(CARDEXO_ON_DEMAND_RESOLVE)                                               \
            });                                                                                    \
        return functions;                                                                          \
    }
