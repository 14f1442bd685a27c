// DynamicArray<T>: the checked, reference-counted array that holds every array of a document.
//
// - It is moved, never copied by accident: copy() makes an array of its own (nested arrays and
//   planes copied too), share() a second handle on the same storage, for the few places that
//   mean a write through one to be seen through the other.
// - The length is set as a whole with setLength; elements that still fit keep their values,
//   new elements are value-initialised (zero for numbers, empty for nested arrays).
//   setLength on an array that shares its storage gives this handle storage of its own first
//   (its elements shared with the old one's), so resizing one handle never changes the length
//   seen through another.
// - Every index is checked: an index below 0 or not below the length raises
//   DynArrayOutOfRange carrying the index and the length.
// - data() gives the raw elements for kernels that have checked their bounds up front.
// - Large sample arrays pass an allocator for big buffers (base/large_buffer_allocator.h).
#pragma once

#include "base/errors.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace fringel {

// An element as a copy of its own, or as a second handle on the same storage, for element
// types that tell the two apart (arrays, planes); other types are copied.
template <typename T> T copiedElement(const T& element) {
    if constexpr (requires { element.copy(); })
        return element.copy();
    else
        return element;
}
template <typename T> T sharedElement(const T& element) {
    if constexpr (requires { element.share(); })
        return element.share();
    else
        return element;
}

template <typename T, typename Allocator = std::allocator<T>> class DynamicArray {
public:
    DynamicArray() = default;
    explicit DynamicArray(std::int64_t length) { setLength(length); }
    DynamicArray(const DynamicArray&) = delete;
    DynamicArray& operator=(const DynamicArray&) = delete;
    DynamicArray(DynamicArray&&) noexcept = default;
    DynamicArray& operator=(DynamicArray&&) noexcept = default;

    // An array of its own with a copy of every element.
    DynamicArray copy() const {
        DynamicArray out;
        if (store_) {
            out.store_ = std::make_shared<std::vector<T, Allocator>>();
            out.store_->reserve(store_->size());
            for (const T& element : *store_)
                out.store_->push_back(copiedElement(element));
        }
        return out;
    }
    // A second handle on this array's storage: writes through either are seen through both.
    DynamicArray share() const {
        DynamicArray out;
        out.store_ = store_;
        return out;
    }

    std::int64_t length() const { return store_ ? static_cast<std::int64_t>(store_->size()) : 0; }
    bool empty() const { return length() == 0; }

    void setLength(std::int64_t length) {
        if (length < 0) throw DynArrayOutOfRange(length, this->length());
        if (length == 0) {
            store_.reset();
            return;
        }
        if (!store_) {
            store_ = std::make_shared<std::vector<T, Allocator>>(static_cast<std::size_t>(length));
            return;
        }
        if (store_.use_count() > 1) {
            auto own =
                std::make_shared<std::vector<T, Allocator>>(static_cast<std::size_t>(length));
            const std::size_t keep = std::min(store_->size(), own->size());
            for (std::size_t i = 0; i < keep; ++i)
                (*own)[i] = sharedElement((*store_)[i]);
            store_ = std::move(own);
            return;
        }
        store_->resize(static_cast<std::size_t>(length));
    }

    T& operator[](std::int64_t i) {
        check(i);
        return (*store_)[static_cast<std::size_t>(i)];
    }
    const T& operator[](std::int64_t i) const {
        check(i);
        return (*store_)[static_cast<std::size_t>(i)];
    }

    T* data() { return store_ ? store_->data() : nullptr; }
    const T* data() const { return store_ ? store_->data() : nullptr; }

    T* begin() { return data(); }
    T* end() { return data() + length(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + length(); }

    // True when both arrays are the same storage (copies of one another).
    bool sharesWith(const DynamicArray& other) const { return store_ && store_ == other.store_; }

private:
    void check(std::int64_t i) const {
        if (i < 0 || i >= length()) throw DynArrayOutOfRange(i, length());
    }

    std::shared_ptr<std::vector<T, Allocator>> store_;
};

} // namespace fringel
