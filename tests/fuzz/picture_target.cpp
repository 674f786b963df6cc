// Fuzz target: a picture file as the game reads it, checked and decoded by
// Allegro's BMP reader in both ways the game calls it (ball and paddle in the
// screen's 16 bits; the table kept 8-bit with its palette), then drawn as the
// match frame draws them.
#include "allocation_watch.h"
#include "present/picture_file.h"

#include <allegro.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// An accepted picture holds at most 128 pixels per byte of its file; decoding
// holds it in 8 bits and in 16 at once, plus Allegro's line tables.
size_t picture_budget(size_t file_size)
{
    return 3 * 128 * file_size + (256u << 10);
}

BITMAP *frame = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        std::abort();
    set_color_depth(16);
    frame = create_bitmap(64, 64);
    install_allocation_watch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FileBytes file(data, data + size);

    watch_allocations(picture_budget(size));
    BITMAP *sprite = picture_from_bytes(file);
    stop_watching();
    if (sprite) {
        masked_stretch_blit(sprite, frame, 0, 0, sprite->w, sprite->h, 3, 5, 15, 15);
        destroy_bitmap(sprite);
    }

    PALETTE pal;
    watch_allocations(picture_budget(size));
    BITMAP *table = paletted_picture_from_bytes(file, pal);
    stop_watching();
    if (table) {
        select_palette(pal);
        blit(table, frame, 0, 0, 0, 0, table->w, table->h);
        unselect_palette();
        destroy_bitmap(table);
    }
    return 0;
}
