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

// Room about to be written whole is asked for at once: one trip to the kernel for all of its
// pages rather than one for each page as it is first written. Where the kernel cannot, the pages
// come as they are written.
inline void populate(const void* data, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr size_t kFewPages = size_t(64) << 10;
    if (bytes < kFewPages)
        return;
    constexpr quintptr kPage = 4096; // the smallest page: the pages the room lies in are mapped
    const auto first = quintptr(data) & ~(kPage - 1);
    const auto end = (quintptr(data) + bytes + kPage - 1) & ~(kPage - 1);
    ::madvise(reinterpret_cast<void*>(first), size_t(end - first), MADV_POPULATE_WRITE);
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
    populate(values.data(), count * sizeof(T));
    values.resize(count);
    return values;
}

// A list (QList) of `count` values, value-initialised, the same way.
template <typename List> List list(qsizetype count)
{
    List values;
    values.reserve(count);
    const size_t bytes = size_t(count) * sizeof(typename List::value_type);
    advise(values.constData(), bytes);
    populate(values.constData(), bytes);
    values.resize(count);
    return values;
}

} // namespace LargePages
