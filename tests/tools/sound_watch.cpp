// Loaded into the game with LD_PRELOAD: watches how Allegro's ALSA driver
// drives the sound device, passing every call on unchanged. Allegro recovers
// from an underrun without a word (snd_pcm_prepare and on), so the benchmark
// and the tests count them here, from outside the game.
//
// When BOLVEX_SOUND_WATCH names a file, it is rewritten after every change
// with one "key value" line each:
//   device              the PCM's name, as ALSA gives it
//   rate, period_frames, periods, buffer_frames
//                       what snd_pcm_hw_params settled on
//   writes              snd_pcm_writei calls that went through
//   write_gaps          the times between two of them, counted in 5 ms bins
//                       (0-5, 5-10, ... 45-50, over 50 ms): how long the
//                       driver's thread went without feeding the device
//   longest_gap_us      the longest of them
//   restart             one line for each of the first restarts: when it
//                       came (CLOCK_MONOTONIC), how long before it a write
//                       last went through, and how long it took (all in us)
//   restarts            snd_pcm_prepare calls after the first write: the
//                       driver prepares the device once before it plays, so
//                       each later one is a recovery from an underrun
//   recovers            snd_pcm_recover calls (Allegro 4.4 makes none)
//   server_underflows   underflows a sound server reported on the game's
//                       playback stream (through ALSA's PulseAudio plugin)
//
// ALSA's drivers and plugins are loaded privately (dlopen without
// RTLD_GLOBAL), so the real functions are looked up in the libraries already
// loaded, not with RTLD_NEXT.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
// Only pointers to these cross the calls wrapped here.
struct _snd_pcm;
struct _snd_pcm_hw_params;
struct pa_stream;
struct pa_context;
struct pa_sample_spec;
struct pa_channel_map;
struct pa_buffer_attr;
struct pa_cvolume;
}

namespace {

using Pcm = _snd_pcm;
using HwParams = _snd_pcm_hw_params;
using Frames = unsigned long;  // snd_pcm_uframes_t
using PaNotify = void (*)(pa_stream *, void *);

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
int out_fd = -1;
bool started = false;

struct State {
    char device[128];
    unsigned rate, periods;
    Frames period_frames, buffer_frames;
    unsigned long writes, restarts, recovers, server_underflows;
    unsigned long gaps[11];
    uint64_t longest_gap_ns, last_write_ns;
    struct Restart {
        uint64_t at_ns, since_write_ns, took_ns;
    } restart_log[16];
} state;
const unsigned restarts_logged = sizeof state.restart_log / sizeof state.restart_log[0];

uint64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void write_state()
{
    if (out_fd < 0)
        return;
    char text[3072];
    const unsigned long *g = state.gaps;
    int n = std::snprintf(text, sizeof text,
                          "device %s\nrate %u\nperiod_frames %lu\nperiods %u\nbuffer_frames %lu\n"
                          "writes %lu\nrestarts %lu\nrecovers %lu\nserver_underflows %lu\n"
                          "write_gaps %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu\n"
                          "longest_gap_us %lu\n",
                          state.device[0] ? state.device : "-", state.rate, state.period_frames,
                          state.periods, state.buffer_frames, state.writes, state.restarts,
                          state.recovers, state.server_underflows, g[0], g[1], g[2], g[3], g[4],
                          g[5], g[6], g[7], g[8], g[9], g[10],
                          (unsigned long)(state.longest_gap_ns / 1000));
    for (unsigned i = 0; i < state.restarts && i < restarts_logged && n > 0 &&
                         n < int(sizeof text);
         i++)
        n += std::snprintf(text + n, sizeof text - size_t(n), "restart %lu %lu %lu\n",
                           (unsigned long)(state.restart_log[i].at_ns / 1000),
                           (unsigned long)(state.restart_log[i].since_write_ns / 1000),
                           (unsigned long)(state.restart_log[i].took_ns / 1000));
    if (n < 0 || n >= int(sizeof text) || pwrite(out_fd, text, size_t(n), 0) != n ||
        ftruncate(out_fd, n) != 0) {
        close(out_fd);  // a full disk: stop telling, keep playing
        out_fd = -1;
    }
}

// Writes are counted in memory and told with the other figures; one file
// write a period would cost more than the write it counts.
const unsigned long writes_told_every = 100;

pthread_once_t once = PTHREAD_ONCE_INIT;

void open_output()
{
    const char *path = std::getenv("BOLVEX_SOUND_WATCH");
    if (path && *path)
        out_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    write_state();
}

template <typename F> F real(const char *library, const char *name, const char *version)
{
    void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    void *found = nullptr;
    if (handle) {
        found = version ? dlvsym(handle, name, version) : dlsym(handle, name);
        dlclose(handle);  // only drops the count RTLD_NOLOAD added
    }
    if (!found)
        found = version ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name);
    return reinterpret_cast<F>(found);
}

template <typename F> F alsa(const char *name, const char *version = "ALSA_0.9")
{
    return real<F>("libasound.so.2", name, version);
}

template <typename F> F pulse(const char *name)
{
    return real<F>("libpulse.so.0", name, nullptr);
}

// The callback the plugin (or nobody) set for each playback stream, so that
// the count can be taken in between. Streams are made anew at every prepare;
// the table's oldest entry makes room.
struct Chain {
    pa_stream *stream;
    PaNotify callback;
    void *userdata;
};
Chain chains[16];
unsigned next_chain = 0;

Chain *chain_of(pa_stream *stream, bool make)
{
    for (Chain &c : chains)
        if (c.stream == stream)
            return &c;
    if (!make)
        return nullptr;
    Chain &c = chains[next_chain++ % (sizeof chains / sizeof chains[0])];
    c = {stream, nullptr, nullptr};
    return &c;
}

void counted_underflow(pa_stream *stream, void *userdata)
{
    Chain *c = static_cast<Chain *>(userdata);
    PaNotify callback = nullptr;
    void *their_data = nullptr;
    pthread_mutex_lock(&lock);
    state.server_underflows++;
    write_state();
    if (c && c->stream == stream) {
        callback = c->callback;
        their_data = c->userdata;
    }
    pthread_mutex_unlock(&lock);
    if (callback)
        callback(stream, their_data);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int snd_pcm_hw_params(Pcm *pcm, HwParams *params)
{
    pthread_once(&once, open_output);
    static auto call = alsa<int (*)(Pcm *, HwParams *)>("snd_pcm_hw_params");
    if (!call)
        return -38;  // -ENOSYS
    int result = call(pcm, params);
    if (result < 0)
        return result;
    static auto name = alsa<const char *(*)(Pcm *)>("snd_pcm_name");
    static auto rate = alsa<int (*)(const HwParams *, unsigned *, int *)>(
        "snd_pcm_hw_params_get_rate", "ALSA_0.9.0rc4");
    static auto period = alsa<int (*)(const HwParams *, Frames *, int *)>(
        "snd_pcm_hw_params_get_period_size", "ALSA_0.9.0rc4");
    static auto periods = alsa<int (*)(const HwParams *, unsigned *, int *)>(
        "snd_pcm_hw_params_get_periods", "ALSA_0.9.0rc4");
    static auto buffer = alsa<int (*)(const HwParams *, Frames *)>(
        "snd_pcm_hw_params_get_buffer_size", "ALSA_0.9.0rc4");
    pthread_mutex_lock(&lock);
    const char *device = name ? name(pcm) : nullptr;
    std::snprintf(state.device, sizeof state.device, "%s", device ? device : "-");
    for (char &c : state.device)
        if (c == '\n' || c == ' ')
            c = '_';
    int dir = 0;
    if (rate)
        rate(params, &state.rate, &dir);
    if (period)
        period(params, &state.period_frames, &dir);
    if (periods)
        periods(params, &state.periods, &dir);
    if (buffer)
        buffer(params, &state.buffer_frames);
    write_state();
    pthread_mutex_unlock(&lock);
    return result;
}

__attribute__((visibility("default"))) long snd_pcm_writei(Pcm *pcm, const void *buffer,
                                                           Frames size)
{
    static auto call = alsa<long (*)(Pcm *, const void *, Frames)>("snd_pcm_writei");
    if (!call)
        return -38;
    // The write that finds the device run dry fails (-EPIPE) and leads to
    // the restart: the gaps are those between writes that went through.
    const long result = call(pcm, buffer, size);
    const uint64_t now = now_ns();
    pthread_mutex_lock(&lock);
    if (result >= 0) {
        if (started) {
            const uint64_t gap = now - state.last_write_ns;
            const uint64_t bin = gap / 5000000u;
            state.gaps[bin < 10 ? bin : 10]++;
            if (gap > state.longest_gap_ns)
                state.longest_gap_ns = gap;
        }
        started = true;
        state.last_write_ns = now;
        if (++state.writes % writes_told_every == 1)
            write_state();
    }
    pthread_mutex_unlock(&lock);
    return result;
}

__attribute__((visibility("default"))) int snd_pcm_prepare(Pcm *pcm)
{
    pthread_once(&once, open_output);
    static auto call = alsa<int (*)(Pcm *)>("snd_pcm_prepare");
    if (!call)
        return -38;
    const uint64_t start = now_ns();
    int result = call(pcm);
    const uint64_t end = now_ns();
    pthread_mutex_lock(&lock);
    if (started) {
        if (state.restarts < restarts_logged)
            state.restart_log[state.restarts] = {start, start - state.last_write_ns, end - start};
        state.restarts++;
        write_state();
    }
    pthread_mutex_unlock(&lock);
    return result;
}

__attribute__((visibility("default"))) int snd_pcm_recover(Pcm *pcm, int err, int silent)
{
    pthread_once(&once, open_output);
    static auto call = alsa<int (*)(Pcm *, int, int)>("snd_pcm_recover");
    if (!call)
        return -38;
    pthread_mutex_lock(&lock);
    state.recovers++;
    write_state();
    pthread_mutex_unlock(&lock);
    return call(pcm, err, silent);
}

// A new stream may take the address of one gone before: it starts with no callback.
__attribute__((visibility("default"))) pa_stream *pa_stream_new(pa_context *context,
                                                                const char *name,
                                                                const pa_sample_spec *format,
                                                                const pa_channel_map *map)
{
    static auto call =
        pulse<pa_stream *(*)(pa_context *, const char *, const pa_sample_spec *,
                             const pa_channel_map *)>("pa_stream_new");
    if (!call)
        return nullptr;
    pa_stream *stream = call(context, name, format, map);
    pthread_mutex_lock(&lock);
    if (Chain *c = chain_of(stream, false))
        *c = {nullptr, nullptr, nullptr};
    pthread_mutex_unlock(&lock);
    return stream;
}

__attribute__((visibility("default"))) void pa_stream_set_underflow_callback(pa_stream *stream,
                                                                             PaNotify callback,
                                                                             void *userdata)
{
    pthread_once(&once, open_output);
    static auto call = pulse<void (*)(pa_stream *, PaNotify, void *)>(
        "pa_stream_set_underflow_callback");
    if (!call)
        return;
    pthread_mutex_lock(&lock);
    Chain *c = chain_of(stream, true);
    c->callback = callback;
    c->userdata = userdata;
    pthread_mutex_unlock(&lock);
    call(stream, counted_underflow, c);
}

// The plugin may leave the underflow callback unset: the count needs one.
__attribute__((visibility("default"))) int pa_stream_connect_playback(
    pa_stream *stream, const char *device, const pa_buffer_attr *attr, int flags,
    const pa_cvolume *volume, pa_stream *sync_stream)
{
    pthread_once(&once, open_output);
    static auto call =
        pulse<int (*)(pa_stream *, const char *, const pa_buffer_attr *, int, const pa_cvolume *,
                      pa_stream *)>("pa_stream_connect_playback");
    static auto set_underflow = pulse<void (*)(pa_stream *, PaNotify, void *)>(
        "pa_stream_set_underflow_callback");
    if (!call)
        return -1;
    pthread_mutex_lock(&lock);
    Chain *c = chain_of(stream, false);
    const bool unset = !c;
    if (unset)
        c = chain_of(stream, true);
    pthread_mutex_unlock(&lock);
    if (unset && set_underflow)
        set_underflow(stream, counted_underflow, c);
    return call(stream, device, attr, flags, volume, sync_stream);
}

}  // extern "C"
