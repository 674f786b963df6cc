#include "present/sound_file.h"

#include "present/byte_fields.h"

#include <allegro.h>

namespace {

const size_t riff_header_size = 12;
const size_t chunk_header_size = 8;
const size_t format_size = 16;
const unsigned pcm = 1;
const unsigned lowest_rate = 1000, highest_rate = 192000;

}  // namespace

bool wav_is_safe_to_load(const FileBytes &b)
{
    if (!has_tag(b, 0, "RIFF") || !has_tag(b, 8, "WAVE"))
        return false;
    // Allegro walks the chunks to the end of the file, without the pad byte
    // after an odd length, and acts on every format and data chunk it meets;
    // the walk here is the same.
    unsigned frame_bytes = 0;  // set by the format chunk
    bool have_data = false;
    size_t at = riff_header_size;
    while (at < b.size()) {
        // Allegro reads a cut chunk header too, its length made up of the
        // end of the file; only a pad byte or two may follow the chunks.
        if (b.size() - at < chunk_header_size)
            return have_data && !has_tag(b, at, "fmt ") && !has_tag(b, at, "data");
        const size_t length = read_le32(b, at + 4);
        const size_t body = at + chunk_header_size;
        if (length > b.size() - body)
            return false;  // a chunk that runs past the end of the file
        if (has_tag(b, at, "fmt ")) {
            if (frame_bytes || have_data || length < format_size)
                return false;
            const unsigned format = read_le16(b, body), channels = read_le16(b, body + 2);
            const unsigned rate = read_le32(b, body + 4), bits = read_le16(b, body + 14);
            if (format != pcm || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
                rate < lowest_rate || rate > highest_rate)
                return false;
            frame_bytes = channels * bits / 8;
        } else if (has_tag(b, at, "data")) {
            // Allegro would take a data chunk before any format as 8-bit mono.
            // It reads whole sample frames only and goes on from there: a
            // part frame would make it read the next chunk from another place.
            if (!frame_bytes || have_data || length < frame_bytes || length % frame_bytes)
                return false;
            have_data = true;
        }
        at = body + length;
    }
    return have_data;
}

SAMPLE *sound_from_bytes(const FileBytes &file)
{
    return decode_checked<SAMPLE>(file, wav_is_safe_to_load, load_wav_pf);
}

SAMPLE *load_sound(const char *path)
{
    return load_asset(path, sound_from_bytes);
}
