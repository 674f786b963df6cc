/*
 * Gathers the events of MIDI tracks and encodes them as a standard MIDI file. The MidiTrack
 * methods store complete messages at absolute ticks, in any order; encode_track sorts a copy and
 * turns the ticks into the gaps the format wants. encode_midi puts the file header before the
 * finished tracks. Channels must be 0..15, because they are or-ed into the status byte.
 */
#include "midi_writer.h"

#include <algorithm>
#include <cmath>

namespace {

// Sort keys within one tick. Note-offs go first so that a key struck again at once isn't silenced
// by the end of its previous note.
enum Order { order_setup = 0, order_note_off = 1, order_note_on = 2 };

// Seven bits per byte, highest group first, with the top bit set on all but the last: 200 becomes
// 0x81 0x48.
void put_varlen(Bytes &out, std::uint32_t v)
{
    // Five groups of 7 bits hold any 32-bit value.
    std::uint8_t groups[5];
    int n = 0;
    // Runs at least once, so that 0 still gives one byte.
    do {
        groups[n++] = v & 0x7f;
        v >>= 7;
    } while (v);
    while (n > 1)
        out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
}

Bytes meta(int type, const Bytes &payload)
{
    Bytes b = {0xff, static_cast<std::uint8_t>(type)};
    put_varlen(b, payload.size());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes encode_track(const MidiTrack &track)
{
    std::vector<MidiEvent> events = track.events;
    // Stable, so setup events at the same tick stay in the order they were added.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent &a, const MidiEvent &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    Bytes body;
    std::uint32_t now = 0;
    for (const MidiEvent &e : events) {
        put_varlen(body, e.tick - now);
        now = e.tick;
        body.insert(body.end(), e.data.begin(), e.data.end());
    }
    // An end_tick before the last event gives a gap of 0 instead of wrapping round to a huge one.
    put_varlen(body, std::max(track.end_tick, now) - now);
    Bytes end = meta(0x2f, {});
    body.insert(body.end(), end.begin(), end.end());

    Bytes out = {'M', 'T', 'r', 'k'};
    put_u32be(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

void MidiTrack::name(const std::string &text)
{
    events.push_back({0, order_setup, meta(0x03, Bytes(text.begin(), text.end()))});
}

void MidiTrack::tempo(std::uint32_t tick, double bpm)
{
    // Microseconds per quarter note, stored in three bytes: 120 bpm gives 500000, or 07 A1 20.
    // Tempos below about 3.6 bpm would not fit.
    std::uint32_t us = static_cast<std::uint32_t>(std::lround(60000000.0 / bpm));
    events.push_back(
        {tick, order_setup,
         meta(0x51, {static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
                     static_cast<std::uint8_t>(us)})});
}

void MidiTrack::time_signature(std::uint32_t tick, int beats, int beat_unit_log2)
{
    // The unit is a power of two, so 4 and 2 mean 4/4. The fixed bytes are 24 MIDI clocks per
    // metronome click and 8 thirty-second notes per quarter.
    events.push_back({tick, order_setup,
                      meta(0x58, {static_cast<std::uint8_t>(beats),
                                  static_cast<std::uint8_t>(beat_unit_log2), 24, 8})});
}

void MidiTrack::program(std::uint32_t tick, int channel, int program)
{
    events.push_back(
        {tick,
         order_setup,
         {static_cast<std::uint8_t>(0xc0 | channel), static_cast<std::uint8_t>(program)}});
}

void MidiTrack::control(std::uint32_t tick, int channel, int controller, int value)
{
    events.push_back({tick,
                      order_setup,
                      {static_cast<std::uint8_t>(0xb0 | channel),
                       static_cast<std::uint8_t>(controller), static_cast<std::uint8_t>(value)}});
}

void MidiTrack::note(std::uint32_t start, std::uint32_t length, int channel, int key, int velocity)
{
    const std::uint8_t k = static_cast<std::uint8_t>(key);
    events.push_back(
        {start,
         order_note_on,
         {static_cast<std::uint8_t>(0x90 | channel), k, static_cast<std::uint8_t>(velocity)}});
    events.push_back(
        {start + length, order_note_off, {static_cast<std::uint8_t>(0x80 | channel), k, 0x40}});
    // Only ever moves the end later; a caller may still set end_tick itself after the last note.
    end_tick = std::max(end_tick, start + length);
}

Bytes encode_midi(const std::vector<MidiTrack> &tracks, int ticks_per_quarter)
{
    Bytes out = {'M', 'T', 'h', 'd'};
    put_u32be(out, 6);
    put_u16be(out, 1);  // format 1: a tempo track plus one track per instrument
    put_u16be(out, tracks.size());
    // Must stay below 0x8000, as the top bit would select SMPTE timing.
    put_u16be(out, ticks_per_quarter);
    for (const MidiTrack &t : tracks) {
        Bytes b = encode_track(t);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}
