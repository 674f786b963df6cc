#include "present/music_file.h"

#include "present/byte_fields.h"

#include <allegro.h>

namespace {

const size_t header_size = 14;  // "MThd", length 6, format, tracks, division
const size_t chunk_header_size = 8;
const unsigned largest_track_count = MIDI_TRACKS;
const size_t riff_data_at = 20;  // "RIFF", length, "RMID", "data", length
const unsigned meta = 0xff, sysex = 0xf0, sysex_escape = 0xf7;
const unsigned end_of_track = 0x2f, tempo = 0x51;

// The events of one track still to be read.
struct Track {
    const unsigned char *p;
    const unsigned char *end;
};

bool read_byte(Track &t, unsigned &value)
{
    if (t.p == t.end)
        return false;
    value = *t.p++;
    return true;
}

// A variable-length number: at most four bytes.
bool read_number(Track &t, size_t &value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned byte;
        if (!read_byte(t, byte))
            return false;
        value = value << 7 | (byte & 0x7f);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool skip(Track &t, size_t count)
{
    if (count > static_cast<size_t>(t.end - t.p))
        return false;
    t.p += count;
    return true;
}

bool read_data_bytes(Track &t, int count)
{
    unsigned value = 0;
    for (int i = 0; i < count; ++i)
        if (!read_byte(t, value) || value >= 0x80)
            return false;
    return true;
}

// Every event lies inside the track and the track ends with its end-of-track
// event: Allegro's player stops reading a track only there. Running status
// carries only from one channel message to the next.
bool track_is_whole(Track t)
{
    unsigned running = 0;
    for (;;) {
        size_t delta, size;
        unsigned status;
        if (!read_number(t, delta))
            return false;
        if (t.p != t.end && *t.p >= 0x80)
            read_byte(t, status);
        else if (running)
            status = running;
        else
            return false;
        if (status < sysex) {
            unsigned kind = status & 0xf0;
            if (!read_data_bytes(t, kind == 0xc0 || kind == 0xd0 ? 1 : 2))
                return false;
            running = status;
            continue;
        }
        running = 0;
        if (status == meta) {
            unsigned type;
            if (!read_byte(t, type) || !read_number(t, size) || !skip(t, size))
                return false;
            if (type == end_of_track)
                return size == 0;
            if (type == tempo && size != 3)
                return false;
        } else if (status == sysex || status == sysex_escape) {
            if (!read_number(t, size) || !skip(t, size))
                return false;
        } else {
            return false;  // system messages have no place in a file
        }
    }
}

}  // namespace

bool unwrap_midi(const FileBytes &file, FileBytes &midi)
{
    if (!has_tag(file, 0, "RIFF")) {
        midi = file;
        return true;
    }
    if (file.size() < riff_data_at || !has_tag(file, 8, "RMID") || !has_tag(file, 12, "data"))
        return false;
    size_t length = read_le32(file, 16);
    if (length > file.size() - riff_data_at)
        return false;
    midi.assign(file.begin() + riff_data_at, file.begin() + riff_data_at + length);
    return true;
}

bool midi_is_safe_to_load(const FileBytes &b)
{
    if (b.size() < header_size || !has_tag(b, 0, "MThd"))
        return false;
    // Allegro reads only format 0 and 1 files with a six-byte header.
    unsigned format = read_be16(b, 8), tracks = read_be16(b, 10), division = read_be16(b, 12);
    if (read_be32(b, 4) != 6 || format > 1 || tracks < 1 || tracks > largest_track_count ||
        division == 0)
        return false;
    size_t at = header_size;
    for (unsigned i = 0; i < tracks; ++i) {
        if (b.size() - at < chunk_header_size || !has_tag(b, at, "MTrk"))
            return false;
        size_t length = read_be32(b, at + 4);
        at += chunk_header_size;
        if (length > b.size() - at || !track_is_whole({b.data() + at, b.data() + at + length}))
            return false;
        at += length;
    }
    return true;
}

MIDI *music_from_bytes(const FileBytes &file)
{
    // Allegro is given the checked file alone, without any wrapper around it.
    FileBytes midi;
    if (!unwrap_midi(file, midi))
        return nullptr;
    return decode_checked<MIDI>(midi, midi_is_safe_to_load, load_midi_pf);
}

MIDI *load_music(const char *path)
{
    return load_asset(path, music_from_bytes);
}
