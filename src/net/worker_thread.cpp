#include "net/worker_thread.h"

#ifndef _WIN32
#include <chrono>
#include <system_error>
#include <thread>
#endif

#ifdef _WIN32

void lock(Mutex &m)
{
    AcquireSRWLockExclusive(&m.lock);
}

void unlock(Mutex &m)
{
    ReleaseSRWLockExclusive(&m.lock);
}

void sleep_ms(int ms)
{
    Sleep(static_cast<DWORD>(ms));
}

namespace {

struct Start {
    void (*run)(void *);
    void *arg;
};

DWORD WINAPI thread_main(LPVOID given)
{
    const Start start = *static_cast<Start *>(given);
    delete static_cast<Start *>(given);
    start.run(start.arg);
    return 0;
}

}  // namespace

bool start_detached(void (*run)(void *), void *arg)
{
    Start *start = new Start{run, arg};
    HANDLE thread = CreateThread(nullptr, 0, thread_main, start, 0, nullptr);
    if (!thread) {
        delete start;
        return false;
    }
    CloseHandle(thread);
    return true;
}

#else

void lock(Mutex &m)
{
    m.lock.lock();
}

void unlock(Mutex &m)
{
    m.lock.unlock();
}

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool start_detached(void (*run)(void *), void *arg)
{
    try {
        std::thread(run, arg).detach();
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

#endif
