// TEMPORARY, web build only: the WebAssembly C++ library has no threads, so it has no
// std::mutex, std::recursive_mutex, std::unique_lock or std::condition_variable, which the
// emulated PC still names today. The page runs the machine on one thread, so a lock that
// does nothing is exact there. Force-included (-include) by src/host/web/CMakeLists.txt;
// it goes away as soon as the machine builds without threads on its own.
#pragma once
#include <mutex>

#if defined(_LIBCPP_HAS_NO_THREADS)
namespace std {

class mutex {
public:
    void lock() {}
    void unlock() {}
    bool try_lock() { return true; }
};

class recursive_mutex {
public:
    void lock() {}
    void unlock() {}
    bool try_lock() { return true; }
};

template <class Mutex>
class unique_lock {
public:
    explicit unique_lock(Mutex& m) : mutex_(&m) { mutex_->lock(); }
    ~unique_lock() { mutex_->unlock(); }
    unique_lock(const unique_lock&) = delete;
    unique_lock& operator=(const unique_lock&) = delete;

private:
    Mutex* mutex_;
};

// With one thread nobody else can make the condition true: a wait that would block
// forever is a fault of the host, so it stops the program rather than hang the page.
class condition_variable {
public:
    template <class Lock, class Predicate>
    void wait(Lock&, Predicate ready) {
        if (!ready()) __builtin_trap();
    }
    void notify_all() {}
    void notify_one() {}
};

}  // namespace std
#endif
