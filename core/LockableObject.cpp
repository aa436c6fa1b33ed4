/*
 * Lock and Unlock forward to one recursive mutex; each Lock needs a matching Unlock.
 */
#include "core/LockableObject.h"

TLockableObject::TLockableObject() = default;

TLockableObject::~TLockableObject() = default;

void TLockableObject::Lock() { FCriticalSection.lock(); }

void TLockableObject::Unlock() { FCriticalSection.unlock(); }
