#pragma once

#include <cstddef>

// Counts heap allocations, frees (delete included) and mutex locks made by the current thread while a
// ScopedCount is alive. The test binary interposes the C allocator and the pthread mutex calls to do this;
// nothing else changes.
namespace alloc
{
class ScopedCount
{
public:
    ScopedCount();
    ~ScopedCount();
    std::size_t allocations() const;
    std::size_t frees() const;
    std::size_t locks() const;

private:
    std::size_t start, startFrees, startLocks;
};
} // namespace alloc
