#pragma once
#include "out_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct MidiEvent {
    std::uint32_t tick;
    int order;   // at the same tick: setup, then note-offs, then note-ons
    Bytes data;  // status byte and data, or FF type len data for meta events
};

// One track of a format 1 file; end_tick is where its end-of-track goes.
struct MidiTrack {
    std::vector<MidiEvent> events;
    std::uint32_t end_tick = 0;

    void name(const std::string &text);
    void tempo(std::uint32_t tick, double bpm);
    void time_signature(std::uint32_t tick, int beats, int beat_unit_log2);
    void program(std::uint32_t tick, int channel, int program);
    void control(std::uint32_t tick, int channel, int controller, int value);
    void note(std::uint32_t start, std::uint32_t length, int channel, int key, int velocity);
};

Bytes encode_midi(const std::vector<MidiTrack> &tracks, int ticks_per_quarter);
