#pragma once
// An object that carries one re-entrant lock; its descendant decides what the
// lock covers. lock()/unlock() let std::lock_guard take it.

#include <mutex>

class TLockableObject {
public:
    TLockableObject();
    virtual ~TLockableObject();

    TLockableObject(const TLockableObject&) = delete;
    TLockableObject& operator=(const TLockableObject&) = delete;

    void Lock();
    void Unlock();
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex FCriticalSection;
};
