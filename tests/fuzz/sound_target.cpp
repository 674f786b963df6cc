// Fuzz target: a sound effect file as the game reads it, checked and decoded
// by Allegro's WAV reader.
#include "allocation_watch.h"
#include "present/sound_file.h"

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
    // Samples are kept as the file stores them: about the file's own size.
    watch_allocations(2 * size + (64u << 10));
    SAMPLE *sound = sound_from_bytes(file);
    stop_watching();
    if (sound)
        destroy_sample(sound);
    return 0;
}
