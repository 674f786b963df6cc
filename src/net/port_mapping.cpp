#include "net/port_mapping.h"

#include "net/worker_thread.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a waiting worker looks whether it is to stop.
const int look_every_ms = 20;
// How long stop_port_mapping waits for the router to delete the mapping.
const int stop_wait_ms = 900;
// A renewal the router did not answer is tried again this soon.
const int retry_ms = 5000;

// What the main thread and one worker share, behind its mutex. The worker
// holds it too, so that a worker the game stopped waiting for can still
// finish and delete its late mapping.
struct Shared {
    Mutex mutex;
    MappingStatus status;
    Clock::time_point deadline;
    bool stop = false;     // the game stopped hosting
    bool gave_up = false;  // the bound passed before the router answered
    bool holding = false;  // the router holds a mapping of this worker's
    bool done = false;     // the worker has nothing more to do with the router
    bool deleted = false;
    std::shared_ptr<Shared> before;  // an earlier worker, still busy with the same port
};

std::shared_ptr<Shared> current;
// The worker of the hosting before, which may still be busy with the router.
std::shared_ptr<Shared> last;

bool stop_asked(Shared &s)
{
    Held held(s.mutex);
    return s.stop;
}

// Sleeps until then; true as soon as the game asks the worker to stop.
bool stopped_before(Shared &s, Clock::time_point then)
{
    for (;;) {
        if (stop_asked(s))
            return true;
        const Clock::time_point now = Clock::now();
        if (now >= then)
            return false;
        const auto left = std::chrono::duration_cast<milliseconds>(then - now).count() + 1;
        sleep_ms(static_cast<int>(std::min<long long>(look_every_ms, left)));
    }
}

bool finished(Shared &s)
{
    Held held(s.mutex);
    return s.done;
}

void finish(Shared &s, bool deleted)
{
    Held held(s.mutex);
    s.holding = false;
    s.deleted = deleted;
    s.done = true;
}

struct Job {
    std::shared_ptr<Shared> s;
    int port;
    RouterCalls calls;
    MappingTimes times;
};

void work(const std::shared_ptr<Shared> &s, int port, const RouterCalls &calls,
          const MappingTimes &times)
{
    // An earlier worker's late mapping of this same port is deleted first, or
    // its deleting would take this one's away.
    if (s->before) {
        while (!finished(*s->before) && Clock::now() < s->deadline && !stop_asked(*s))
            sleep_ms(look_every_ms);
        s->before.reset();
    }
    RouterLink *link = nullptr;
    const RouterAnswer answer = calls.ask(port, times.lease_s, link);
    bool late;
    {
        Held held(s->mutex);
        late = s->stop || s->gave_up;
        if (!late) {
            MappingStatus &st = s->status;
            st.state = answer.state;
            st.way = answer.way;
            st.public_address = answer.public_address;
            st.public_port = answer.public_port;
            st.lease_s = answer.lease_s;
            st.permanent_only = answer.permanent_only;
            s->holding = link != nullptr;
        }
    }
    if (!link) {
        finish(*s, false);
        return;
    }
    if (late) {
        calls.remove(link);
        finish(*s, true);
        return;
    }
    // Asked again at half of what the router granted, or at the check if
    // that is sooner, until hosting ends; a mapping granted for good is only
    // deleted.
    int lease_ms = answer.lease_s * 1000;
    for (;;) {
        const Clock::time_point then =
            lease_ms > 0 ? Clock::now() + milliseconds(std::min(lease_ms / 2, times.check_ms))
                         : Clock::time_point::max();
        if (stopped_before(*s, then))
            break;
        const RouterAnswer again = calls.renew(link, times.lease_s);
        Held held(s->mutex);
        if (again.state == MappingState::Open) {
            lease_ms = again.lease_s * 1000;
            s->status.public_port = again.public_port;
            s->status.lease_s = again.lease_s;
            s->status.renewals++;
        } else {
            lease_ms = 2 * retry_ms;
        }
    }
    calls.remove(link);
    finish(*s, true);
}

void run_job(void *given)
{
    Job *job = static_cast<Job *>(given);
    work(job->s, job->port, job->calls, job->times);
    delete job;
}

}  // namespace

void start_port_mapping(int port)
{
    MappingTimes times;
    times.lease_s = lease_to_ask();
    start_port_mapping_with(port, router_calls(), times);
}

void start_port_mapping_with(int port, const RouterCalls &calls, const MappingTimes &times)
{
    if (current)
        stop_port_mapping();
    auto s = std::make_shared<Shared>();
    s->status.state = MappingState::Asking;
    s->deadline = Clock::now() + milliseconds(times.bound_ms);
    if (last && !finished(*last))
        s->before = last;
    last = s;
    Job *job = new Job{s, port, calls, times};
    if (!start_detached(run_job, job)) {
        delete job;
        return;  // no thread: no mapping, and the screen says nothing of one
    }
    current = s;
}

MappingStatus port_mapping_status()
{
    if (!current)
        return MappingStatus();
    Shared &s = *current;
    Held held(s.mutex);
    if (s.status.state == MappingState::Asking && Clock::now() >= s.deadline) {
        s.gave_up = true;
        s.status.state = MappingState::NoRouter;
    }
    return s.status;
}

MappingStopped stop_port_mapping()
{
    if (!current)
        return MappingStopped::NothingMapped;
    std::shared_ptr<Shared> s = current;
    current.reset();
    {
        Held held(s->mutex);
        s->stop = true;
        // Still asking: nothing to wait for here, the worker deletes what it
        // may yet be granted.
        if (!s->holding)
            return s->done ? MappingStopped::NothingMapped : MappingStopped::LeftToWorker;
    }
    const Clock::time_point until = Clock::now() + milliseconds(stop_wait_ms);
    while (Clock::now() < until) {
        {
            Held held(s->mutex);
            if (s->done)
                return s->deleted ? MappingStopped::Deleted : MappingStopped::NothingMapped;
        }
        sleep_ms(5);
    }
    return MappingStopped::LeftToWorker;
}
