// An allocator for large pixel buffers.
//
// Buffers of 2 MB and more are aligned to 2 MB and marked for transparent huge pages, so a
// freshly allocated camera-size picture takes a few hundred page faults instead of tens of
// thousands (on virtual machines each fault is expensive, and they dominated decoding).
// Smaller buffers use the ordinary heap.
#pragma once

#include "base/errors.h"

#include <cstddef>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace fringel {

template <typename T> struct LargeBufferAllocator {
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    LargeBufferAllocator() = default;
    template <typename U> LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

    // Raises OutOfMemoryError with the size when the memory cannot be had.
    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePage) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = ::operator new (rounded, std::align_val_t{kHugePage}, std::nothrow);
        if (!p) throw OutOfMemoryError(bytes, "a picture or layer");
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(p, rounded, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kHugePage)
            ::operator delete(p);
        else
            ::operator delete (p, std::align_val_t{kHugePage});
    }

    template <typename U> bool operator==(const LargeBufferAllocator<U>&) const noexcept {
        return true;
    }
};

// The same for buffers that are written whole before they are read: resize() leaves their
// elements uninitialised instead of writing zeros over hundreds of megabytes first.
template <typename T> struct UninitialisedBufferAllocator : LargeBufferAllocator<T> {
    template <typename U> struct rebind { using other = UninitialisedBufferAllocator<U>; };
    UninitialisedBufferAllocator() = default;
    template <typename U>
    UninitialisedBufferAllocator(const UninitialisedBufferAllocator<U>&) noexcept {}

    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

} // namespace fringel
