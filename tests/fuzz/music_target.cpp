// Fuzz target: the music file as the game reads it, checked and decoded by
// Allegro's MIDI reader.
#include "allocation_watch.h"
#include "present/music_file.h"

#include <allegro.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        std::abort();
    install_allocation_watch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FileBytes file(data, data + size);
    // The tracks are copied once by Allegro, once out of a RIFF wrapper here.
    watch_allocations(3 * size + (64u << 10));
    MIDI *music = music_from_bytes(file);
    stop_watching();
    destroy_midi(music);
    return 0;
}
