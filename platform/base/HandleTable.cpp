/*
 * Maps opaque HANDLE values to shared kernel objects and lets threads wait on those objects.
 * InsertHandle, LookupHandle and RemoveHandle share one process-wide table guarded by its own
 * mutex; handle numbers start at 0x100 and grow by 4. Waiting uses a second global mutex,
 * WaitLock(). Under that lock, signaled state, each object's waiter list and OnWaitSatisfied are
 * read and changed. Each wait registers a Waiter with every object it watches, so a
 * KernelObject::Signal made under WaitLock() can wake it. The Win32 entry points at the end turn
 * handles into objects and forward them to WaitForObjects.
 */
#include "platform/base/HandleTable.h"

#include "platform/WinBase.h"
#include "platform/base/BlockingCheck.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <unordered_map>

namespace platform {

// One per wait call; its condition variable always waits with WaitLock() as the mutex.
class Waiter {
public:
    std::condition_variable wake;
};

// Registers a waiter with every object for the time of one wait; the caller holds WaitLock().
class WaitRegistration {
public:
    // An object listed twice gets the pointer twice; the destructor erases one occurrence per
    // listing, so the two stay balanced.
    WaitRegistration(const std::vector<std::shared_ptr<KernelObject>>& objects, Waiter& waiter)
        : m_objects(objects), m_waiter(waiter)
    {
        for (const auto& object : m_objects)
            object->m_waiters.push_back(&m_waiter);
    }
    ~WaitRegistration()
    {
        for (const auto& object : m_objects) {
            auto& list = object->m_waiters;
            list.erase(std::find(list.begin(), list.end(), &m_waiter));
        }
    }
    WaitRegistration(const WaitRegistration&) = delete;
    WaitRegistration& operator=(const WaitRegistration&) = delete;

private:
    // A reference: the vector must outlive the registration, which in WaitForObjects is the
    // caller's argument.
    const std::vector<std::shared_ptr<KernelObject>>& m_objects;
    Waiter& m_waiter;
};

namespace {

// The first handle handed out is 0x100, the next 0x104, and so on.
struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> entries;
    uintptr_t next = 0x100;
};

Table& Handles()
{
    static Table* table = new Table;  // never destroyed: threads may close handles during exit
    return *table;
}

// Under WaitLock(): the index of the object that satisfies the wait, or -1.
int SatisfiedIndex(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll)
{
    // Wait-any: the lowest signaled index wins, so with objects 1 and 2 both signaled the result
    // is 1.
    if (!waitAll) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->IsSignaled())
                return static_cast<int>(i);
        return -1;
    }
    // Wait-all reports index 0 only when every object is signaled at the same check.
    for (const auto& object : objects)
        if (!object->IsSignaled())
            return -1;
    return 0;
}

// Must run under the same WaitLock() hold as SatisfiedIndex, so no other waiter can take the same
// signal between the check and this call.
void Consume(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll, int index)
{
    if (!waitAll) {
        objects[index]->OnWaitSatisfied();
        return;
    }
    for (const auto& object : objects)
        object->OnWaitSatisfied();
}

}  // namespace

// Callers hold WaitLock(), since WaitRegistration changes m_waiters under that lock.
void KernelObject::Signal()
{
    for (Waiter* waiter : m_waiters)
        waiter->wake.notify_one();
}

std::mutex& WaitLock()
{
    static std::mutex* lock = new std::mutex;  // never destroyed, like the table
    return *lock;
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object)
{
    // A null object gets no number and no entry.
    if (!object)
        return nullptr;
    Table& table = Handles();
    std::lock_guard lock(table.lock);
    const uintptr_t value = table.next;
    table.next += 4;
    table.entries.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle)
{
    Table& table = Handles();
    std::lock_guard lock(table.lock);
    auto found = table.entries.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.entries.end())
        return nullptr;
    return found->second;
}

// Holding the entry in `removed` delays the object's destructor until after the table lock is
// released, so a destructor that reenters the table cannot block on the non-recursive mutex.
bool RemoveHandle(HANDLE handle)
{
    std::shared_ptr<KernelObject> removed;  // destroyed outside the table lock
    Table& table = Handles();
    {
        std::lock_guard lock(table.lock);
        auto found = table.entries.find(reinterpret_cast<uintptr_t>(handle));
        if (found == table.entries.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        removed = std::move(found->second);
        table.entries.erase(found);
    }
    return true;
}

DWORD WaitForObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll, DWORD milliseconds)
{
    if (objects.empty() || objects.size() > MAXIMUM_WAIT_OBJECTS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Unknown handles arrive here as null from LookupHandle and fail with ERROR_INVALID_HANDLE.
    for (const auto& object : objects) {
        if (!object || !object->IsWaitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    // Objects whose state can change without a Signal call make the loop wake every 10 ms to look
    // again.
    const bool polls = std::any_of(objects.begin(), objects.end(), [](const auto& o) { return o->NeedsPolling(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Registration and the first check happen under one hold of the lock, so a Signal cannot fall
    // between the check and the sleep.
    std::unique_lock lock(WaitLock());
    Waiter waiter;
    WaitRegistration registration(objects, waiter);
    for (;;) {
        const int index = SatisfiedIndex(objects, waitAll);
        if (index >= 0) {
            Consume(objects, waitAll, index);
            return WAIT_OBJECT_0 + static_cast<DWORD>(index);
        }
        // The timeout is tested after the satisfaction check, so a zero timeout still returns an
        // object that is already signaled.
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline)
            return WAIT_TIMEOUT;
        auto until = milliseconds == INFINITE ? std::chrono::steady_clock::time_point::max() : deadline;
        // For example, a 500 ms wait that includes a polling object sleeps at most 10 ms per pass.
        if (polls)
            until = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        if (until == std::chrono::steady_clock::time_point::max())
            waiter.wake.wait(lock);
        else
            waiter.wake.wait_until(lock, until);
    }
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle)
{
    // Pseudo-handles are not in the table; closing one always succeeds.
    if (handle == GetCurrentThread() || handle == GetCurrentProcess())
        return TRUE;
    return platform::RemoveHandle(handle) ? TRUE : FALSE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    // A zero timeout only polls, so it skips the blocking check.
    if (milliseconds != 0)
        QUILL_CHECK_BLOCKING_ALLOWED("WaitForSingleObject");
    return platform::WaitForObjects({ platform::LookupHandle(handle) }, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    // Bad arguments fail before the blocking check runs.
    if (handles == nullptr || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (milliseconds != 0)
        QUILL_CHECK_BLOCKING_ALLOWED("WaitForMultipleObjects");
    std::vector<std::shared_ptr<platform::KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i)
        objects.push_back(platform::LookupHandle(handles[i]));
    return platform::WaitForObjects(objects, waitAll != FALSE, milliseconds);
}
