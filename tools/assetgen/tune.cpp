/*
 * Composes a 16-bar tune in 4/4 that can loop, as MIDI tracks ready for encoding. The melody and
 * chords tables are indexed by bar, so both need an entry for each of the bars. One function per
 * track turns bar and eighth positions into ticks, with the bass and keys sharing the chords.
 * make_tune collects the tracks and gives them a common end.
 */
#include "tune.h"

#include <cstdint>

namespace {

const std::uint32_t eighth = tune_ticks_per_quarter / 2;
const std::uint32_t bar = 8 * eighth;
const int bars = 16;

// General MIDI channels and programs (0-based), all in Debian's freepats.
const int melody_channel = 0, bass_channel = 1, keys_channel = 2, drum_channel = 9;
const int flute = 73, finger_bass = 33, electric_piano = 4;

// General MIDI percussion keys: on the drum channel the note number picks the instrument.
enum Drum { kick = 36, snare = 38, closed_hat = 42, open_hat = 46, crash = 49 };

// Negative, so it can't be mistaken for a MIDI key.
const int rest = -1;

struct Step {
    int key;      // MIDI note, or rest
    int eighths;  // length
};

// Every bar adds up to eight eighths.
const std::vector<std::vector<Step>> melody = {
    // A: C Am F G | C Am Dm G
    {{76, 2}, {79, 1}, {84, 1}, {83, 2}, {79, 2}},
    {{81, 2}, {84, 1}, {83, 1}, {81, 2}, {76, 2}},
    {{77, 2}, {81, 1}, {84, 1}, {86, 2}, {84, 1}, {81, 1}},
    {{83, 2}, {79, 2}, {74, 2}, {rest, 2}},
    {{76, 1}, {79, 1}, {84, 2}, {88, 2}, {86, 1}, {84, 1}},
    {{84, 2}, {81, 1}, {76, 1}, {81, 2}, {84, 2}},
    {{86, 2}, {84, 1}, {81, 1}, {77, 2}, {81, 2}},
    {{79, 3}, {81, 1}, {83, 2}, {rest, 2}},
    // B: F G Em Am | Dm G C G
    {{81, 1}, {84, 1}, {81, 1}, {77, 1}, {84, 2}, {81, 2}},
    {{83, 1}, {86, 1}, {83, 1}, {79, 1}, {86, 2}, {83, 2}},
    {{79, 2}, {83, 2}, {88, 3}, {86, 1}},
    {{84, 2}, {83, 1}, {81, 1}, {76, 2}, {rest, 2}},
    {{77, 1}, {81, 1}, {86, 2}, {84, 1}, {81, 1}, {77, 2}},
    {{79, 1}, {83, 1}, {86, 2}, {83, 1}, {79, 1}, {74, 2}},
    {{76, 2}, {79, 2}, {84, 4}},
    {{86, 1}, {84, 1}, {83, 1}, {81, 1}, {79, 2}, {77, 1}, {74, 1}},
};

struct Chord {
    int root;               // bass note
    std::vector<int> keys;  // voicing around middle C
};

// The voicings are inverted to stay within keys 59..69, so the hands move little between chords.
const Chord c_major{36, {60, 64, 67}}, a_minor{45, {60, 64, 69}}, f_major{41, {60, 65, 69}},
    g_major{43, {59, 62, 67}}, d_minor{38, {62, 65, 69}}, e_minor{40, {59, 64, 67}},
    g_seventh{43, {59, 65, 67}};

// One chord per bar, in step with melody; the closing G seventh leads back to the opening C.
const std::vector<Chord> chords = {
    c_major, a_minor, f_major, g_major, c_major, a_minor, d_minor, g_major,
    f_major, g_major, e_minor, a_minor, d_minor, g_major, c_major, g_seventh,
};

// Everything lands on tick 0 and keeps this order through the encoder's stable sort, so the reset
// precedes volume and pan. A negative program sends no program change.
void setup(MidiTrack &t, const char *name, int channel, int program, int volume, int pan)
{
    t.name(name);
    t.control(0, channel, 121, 0);  // reset controllers, so a loop starts clean
    if (program >= 0)
        t.program(0, channel, program);
    t.control(0, channel, 7, volume);
    t.control(0, channel, 10, pan);
}

// Holds no notes: in a format 1 file the tempo and time signature belong in the first track.
MidiTrack conductor()
{
    MidiTrack t;
    t.name("Bolvex theme");
    t.tempo(0, 120.0);
    t.time_signature(0, 4, 2);
    return t;
}

MidiTrack melody_track()
{
    MidiTrack t;
    setup(t, "Flute", melody_channel, flute, 80, 72);
    for (int b = 0; b < bars; ++b) {
        // Counted afresh for each bar, so a bar of the wrong length can't shift the ones after it.
        std::uint32_t at = b * bar;
        for (const Step &s : melody[b]) {
            std::uint32_t len = s.eighths * eighth;
            // Stops a sixth of an eighth early so that repeated notes stay apart; notes longer
            // than an eighth are a little louder.
            if (s.key != rest)
                t.note(at, len - eighth / 6, melody_channel, s.key, s.eighths > 1 ? 92 : 84);
            // Rests move the time on too.
            at += len;
        }
    }
    return t;
}

MidiTrack bass_track()
{
    MidiTrack t;
    setup(t, "Bass", bass_channel, finger_bass, 76, 64);
    // Root, octave and fifth, bouncing on the eighths.
    const int offsets[] = {0, 12, 0, 7, 0, 12, 7, 12};
    // In eighths, adding up to 8. The offsets are picked by position in the bar, not by note: the
    // notes fall on 0, 2, 3, 4, 6 and 7, so C major plays 36, 36, 43, 36, 43, 48.
    const int lengths[] = {2, 1, 1, 2, 1, 1};
    for (int b = 0; b < bars; ++b) {
        std::uint32_t at = b * bar;
        int step = 0;
        for (int len : lengths) {
            int key = chords[b].root + offsets[step];
            // The first note of each bar is accented.
            t.note(at, len * eighth - eighth / 4, bass_channel, key, step == 0 ? 96 : 80);
            at += len * eighth;
            step += len;
        }
    }
    return t;
}

// Each chord tone is a note of its own with the same start, on eighths 1, 3, 5 and 7 counted from
// 0.
MidiTrack keys_track()
{
    MidiTrack t;
    setup(t, "Keys", keys_channel, electric_piano, 60, 44);
    // Short chords on the off-beats.
    for (int b = 0; b < bars; ++b)
        for (int e = 1; e < 8; e += 2)
            for (int key : chords[b].keys)
                t.note(b * bar + e * eighth, eighth - eighth / 4, keys_channel, key, 58);
    return t;
}

MidiTrack drum_track()
{
    MidiTrack t;
    setup(t, "Drums", drum_channel, -1, 70, 64);
    const std::uint32_t hit = eighth / 2;
    for (int b = 0; b < bars; ++b) {
        std::uint32_t at = b * bar;
        // Bars 7 and 15, counted from 0: the last of each half.
        bool fill = (b % 8) == 7;
        if (b % 8 == 0)
            t.note(at, eighth, drum_channel, crash, 60);
        for (int e = 0; e < 8; ++e) {
            std::uint32_t when = at + e * eighth;
            // Kick on beats one and three, with an extra one after beat three in every second bar.
            if (e == 0 || e == 4 || (e == 5 && b % 2 == 1))
                t.note(when, hit, drum_channel, kick, 92);
            // Snare on beats two and four; a fill adds a softer one on the last eighth.
            if (e == 2 || e == 6 || (fill && e == 7))
                t.note(when, hit, drum_channel, snare, e == 7 ? 70 : 82);
            // A fill drops the hats from its last two eighths, so the open hat below sounds only
            // in bars 3 and 11.
            if (fill && e >= 6)
                continue;
            if (e == 7 && b % 4 == 3)
                t.note(when, hit, drum_channel, open_hat, 56);
            else
                t.note(when, hit, drum_channel, closed_hat, e % 2 == 0 ? 60 : 46);
        }
    }
    return t;
}

}  // namespace

std::vector<MidiTrack> make_tune()
{
    // The conductor has to stay first, where players look for the tempo.
    std::vector<MidiTrack> tracks = {conductor(), melody_track(), bass_track(), keys_track(),
                                     drum_track()};
    // Every track ends exactly on the last bar line, so the loop is seamless.
    for (MidiTrack &t : tracks)
        t.end_tick = bars * bar;
    return tracks;
}
