#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

#include <sys/mman.h>

// Room for a list of a million records asked for in large pages before it is first written:
// written in small pages, each would cost a trip to the kernel, which takes longer than filling
// the list itself.
namespace LargePages {

inline void advise(const void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr quintptr kLargePage = quintptr(2) << 20;
    const auto first = (quintptr(data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto last = (quintptr(data) + bytes) & ~(kLargePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), size_t(last - first), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

// `count` values, value-initialised, in large pages where they fill some.
template <typename T> std::vector<T> vector(size_t count)
{
    std::vector<T> values;
    values.reserve(count);
    advise(values.data(), count * sizeof(T));
    values.resize(count);
    return values;
}

// A list (QList) of `count` values, value-initialised, the same way.
template <typename List> List list(qsizetype count)
{
    List values;
    values.reserve(count);
    advise(values.constData(), size_t(count) * sizeof(typename List::value_type));
    values.resize(count);
    return values;
}

} // namespace LargePages
