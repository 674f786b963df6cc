// The little of threads the port mapping needs, the same on both systems:
// mingw's win32 thread model, which the Windows build uses, has no
// std::thread or std::mutex.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
struct Mutex {
    SRWLOCK lock = SRWLOCK_INIT;
};
#else
#include <mutex>
struct Mutex {
    std::mutex lock;
};
#endif

void lock(Mutex &m);
void unlock(Mutex &m);

// The mutex held for as long as this lives.
struct Held {
    Mutex &m;
    explicit Held(Mutex &held) : m(held) { lock(m); }
    ~Held() { unlock(m); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

void sleep_ms(int ms);

// Runs run(arg) on a thread of its own, which nobody waits for; false when no
// thread could be started.
bool start_detached(void (*run)(void *), void *arg);
