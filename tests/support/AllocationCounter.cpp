#include "AllocationCounter.h"

#include <cstdlib>
#include <pthread.h>

// The test binary interposes the C allocator (operator new and delete and the framework's heap blocks all
// end up here) and counts calls made by a thread while it is inside a ScopedCount. glibc exports its own
// implementations under these names.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);
    // The test binary is linked with --wrap for these two, so every call from code linked into it (our code,
    // the framework, the standard library's inline mutexes) comes here first.
    int __real_pthread_mutex_lock(pthread_mutex_t*);
    int __real_pthread_mutex_trylock(pthread_mutex_t*);
}

namespace
{
thread_local int countingDepth = 0;
thread_local std::size_t count = 0;
thread_local std::size_t freeCount = 0;
thread_local std::size_t lockCount = 0;

inline void note()
{
    if (countingDepth > 0)
        ++count;
}

inline void noteFree()
{
    if (countingDepth > 0)
        ++freeCount;
}

inline void noteLock()
{
    if (countingDepth > 0)
        ++lockCount;
}
} // namespace

extern "C"
{
    void* malloc(std::size_t size)
    {
        note();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t n, std::size_t size)
    {
        note();
        return __libc_calloc(n, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        note();
        return __libc_realloc(p, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }

    // Freeing a null pointer does nothing and is not counted.
    void free(void* p)
    {
        if (p != nullptr)
            noteFree();
        __libc_free(p);
    }

    int __wrap_pthread_mutex_lock(pthread_mutex_t* m)
    {
        noteLock();
        return __real_pthread_mutex_lock(m);
    }

    int __wrap_pthread_mutex_trylock(pthread_mutex_t* m)
    {
        noteLock();
        return __real_pthread_mutex_trylock(m);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        note();
        *out = __libc_memalign(alignment, size);
        return *out == nullptr ? 12 /* ENOMEM */ : 0;
    }
}

namespace alloc
{
ScopedCount::ScopedCount() : start(count), startFrees(freeCount), startLocks(lockCount)
{
    ++countingDepth;
}
ScopedCount::~ScopedCount()
{
    --countingDepth;
}
std::size_t ScopedCount::allocations() const
{
    return count - start;
}
std::size_t ScopedCount::frees() const
{
    return freeCount - startFrees;
}
std::size_t ScopedCount::locks() const
{
    return lockCount - startLocks;
}
} // namespace alloc
