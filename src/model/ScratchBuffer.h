#pragma once
// Large working arrays of plain items, left uninitialised, for the passes over
// whole tables. Fresh memory is faulted in by the system a page at a time on
// first use; a buffer of several megabytes asks for 2 MiB pages where the
// system offers them, so that costs a few hundred faults instead of
// thousands, and the later random accesses into it miss the address cache
// less often.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ScratchMemory {
inline constexpr std::size_t kLargePage = std::size_t(2) << 20;

// size bytes, aligned to a large page and advised to use large pages when
// size is at least two of them; freed with std::free.
inline void* Allocate(std::size_t size) {
    void* p = nullptr;
    if (size >= 2 * kLargePage) {
        const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
        p = std::aligned_alloc(kLargePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (p) madvise(p, rounded, MADV_HUGEPAGE);
#endif
    } else {
        p = std::malloc(size ? size : 1);
    }
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace ScratchMemory

template <typename T>
class ScratchBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ScratchBuffer() = default;
    explicit ScratchBuffer(std::size_t n)
        : m_items(n ? static_cast<T*>(ScratchMemory::Allocate(n * sizeof(T))) : nullptr), m_size(n) {}
    ~ScratchBuffer() { std::free(m_items); }
    ScratchBuffer(ScratchBuffer&& other) noexcept
        : m_items(std::exchange(other.m_items, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    ScratchBuffer& operator=(ScratchBuffer&& other) noexcept {
        std::swap(m_items, other.m_items);
        std::swap(m_size, other.m_size);
        return *this;
    }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_items; }
    const T* data() const { return m_items; }
    T& operator[](std::size_t i) { return m_items[i]; }
    const T& operator[](std::size_t i) const { return m_items[i]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_size; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_size; }

private:
    T* m_items = nullptr;
    std::size_t m_size = 0;
};
