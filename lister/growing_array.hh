#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

// Values of a trivially copyable type in one block grown with realloc. The
// block is large from the start, so that the C library maps it on its own
// and grows it where it stands, its pages moved rather than copied: each
// page is touched once, and only when a value goes there. A vector copies
// every value at each growth, into pages the process has to fault in
// again.
template <class T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;
    ~GrowingArray() { std::free(data_); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

    // `n` more values, left as they are, at the end.
    T* grow(size_t n) {
        if (capacity_ - size_ < n)
            reserve(std::max({2 * capacity_, size_ + n, FirstCapacity}));
        size_ += n;
        return data_ + size_ - n;
    }

private:
    // Above the size from which the C library maps a block of its own.
    static constexpr size_t FirstCapacity = (size_t(256) << 10) / sizeof(T);

    void reserve(size_t n) {
        void* p = std::realloc(data_, n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        capacity_ = n;
    }

    T* data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};
