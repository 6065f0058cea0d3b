// The CPU lock: what keeps an interrupt one indivisible step with respect to the main flow
// when a host delivers interrupts on a thread of its own (the desktop player's live mode).
// Interrupt delivery, cli/sti, the shared-word access and every device a host thread also
// reaches (the card, the keyboard) take it. A machine driven from one thread has no lock
// at all, so the machine itself needs no threads.
#pragma once

namespace gloamwick::pc {

// Supplied by a host that runs the machine on two threads. The thread that holds the lock
// may take it again (an interrupt's port accesses, or cli inside a locked step).
class CpuLock {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;

protected:
    ~CpuLock() = default;
};

// The lock as the machine and its devices take it: nothing at all until a host hands one in.
class CpuLockSlot {
public:
    void use(CpuLock* lock) { lock_ = lock; }
    void lock() const {
        if (lock_) lock_->lock();
    }
    void unlock() const {
        if (lock_) lock_->unlock();
    }

private:
    CpuLock* lock_ = nullptr;
};

// Holds the lock for one scope.
class CpuLockScope {
public:
    explicit CpuLockScope(const CpuLockSlot& slot) : slot_(slot) { slot_.lock(); }
    ~CpuLockScope() { slot_.unlock(); }
    CpuLockScope(const CpuLockScope&) = delete;
    CpuLockScope& operator=(const CpuLockScope&) = delete;

private:
    const CpuLockSlot& slot_;
};

}  // namespace gloamwick::pc
