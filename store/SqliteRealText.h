#pragma once

#include <cstddef>

// The text SQLite gives a real column read as text (15 significant digits, trailing zeros
// dropped, ".0" kept), written without asking SQLite: the load reads many numbers, and SQLite's
// own formatting is slow. Only numbers whose shortest round-trip form has at most 15 significant
// digits and no exponent in SQLite's form are written; for the others this answers 0 and the
// caller asks SQLite. `out` needs kSqliteRealTextRoom bytes; the answer is the length written.
inline constexpr std::size_t kSqliteRealTextRoom = 32;
std::size_t sqliteRealText(double value, char* out);
