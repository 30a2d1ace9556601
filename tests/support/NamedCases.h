#pragma once

#include <ostream>

// The cases of a parameterised test print as their names in failure messages. It stands in an
// anonymous namespace so that GoogleTest finds it beside the test file's own case types.
namespace {

template <typename Case>
requires requires(const Case& c)
{
    c.name;
}
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace
