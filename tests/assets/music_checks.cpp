/*
 * Parses the background tune as a standard MIDI file and tests the result. read_song checks the
 * header, walks the chunks and hands each track to read_track, which adds notes, tempos and levels
 * to one shared Song. A problem lands in Song::error and stops the parse, so the other fields can
 * be relied on only while it is empty. The fixture reads the file afresh for each test, and the
 * instrument test compares it with the lists from read_freepats.
 */
#include "check_paths.h"

#include "present/asset_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

const int drum_channel = 9;  // "channel 10"

// on and off are absolute ticks from the start of the track. off starts equal to on, so a note
// that is never released has length zero.
struct Note {
    int channel, key, velocity;
    std::uint32_t on, off;
};

struct Song {
    std::string error;  // empty when the file parsed
    int format = -1, declared_tracks = 0, division = 0;
    // One entry for each track that reached its end event.
    std::vector<std::uint32_t> track_ends;
    std::map<std::uint32_t, std::uint32_t> tempos;  // tick -> microseconds per quarter
    int bar_beats = 4, beat_unit = 4;
    std::vector<Note> notes;
    int stray_note_offs = 0, notes_left_on = 0;
    std::map<int, std::set<int>> programs;    // channel -> programs
    std::map<int, std::vector<int>> volumes;  // channel -> CC7 values

    // Adds up the stretches between tempo changes, starting from MIDI's default of 500000
    // microseconds per quarter. With 480 ticks per quarter and a change to 250000 at tick 480,
    // tick 960 falls at 0.5 + 0.25 = 0.75 seconds. The map's order by tick is what lets one pass
    // do it, and division must not be 0.
    double seconds_at(std::uint32_t tick) const
    {
        double s = 0.0;
        std::uint32_t at = 0, us = 500000;
        for (const auto &t : tempos) {
            if (t.first >= tick)
                break;
            s += double(t.first - at) * us / division / 1e6;
            at = t.first;
            us = t.second;
        }
        return s + double(tick - at) * us / division / 1e6;
    }

    std::uint32_t end() const
    {
        return track_ends.empty() ? 0 : *std::max_element(track_ends.begin(), track_ends.end());
    }
};

// A cursor over one chunk: d is a reference, so the bytes must outlive it, and end keeps byte()
// from running into the next chunk. byte() gives -1 there, as 0 to 255 are real values.
struct Reader {
    const std::vector<std::uint8_t> &d;
    std::size_t at, end;

    bool more() const { return at < end; }
    int byte() { return at < end ? d[at++] : -1; }
    // Seven bits a byte, high bit set while more follow, four bytes at most: 0x81 0x48 gives 1 *
    // 128 + 72 = 200.
    std::uint32_t varlen()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            int b = byte();
            if (b < 0)
                return v;
            v = (v << 7) | (b & 0x7f);
            if (!(b & 0x80))
                break;
        }
        return v;
    }
};

// Most significant byte first; the caller must make sure four bytes are there.
std::uint32_t be32(const std::vector<std::uint8_t> &d, std::size_t at)
{
    return std::uint32_t(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
}

void read_track(Song &song, Reader r)
{
    std::uint32_t tick = 0;
    int status = 0;
    bool ended = false;
    // Indexes into song.notes, not pointers, because the vector may move its elements as it grows.
    // A key can be struck again before its release, hence a queue for each channel and key.
    std::map<std::pair<int, int>, std::deque<std::size_t>> sounding;
    while (r.more() && !ended) {
        tick += r.varlen();
        int b = r.byte();
        // A byte without the high bit is data for the previous status, so it is put back. At the
        // end of the data b is -1, which becomes the status and is caught by the check for values
        // below 0x80.
        if (b & 0x80)
            status = b;
        else
            --r.at;  // running status
        if (status == 0xff) {
            int type = r.byte();
            std::uint32_t len = r.varlen();
            std::size_t body = r.at;
            // Jumps past the body whatever the type, so meta events not handled below are skipped.
            r.at += len;
            if (type == 0x2f) {
                ended = true;
                song.track_ends.push_back(tick);
            } else if (type == 0x51 && len == 3) {
                // The bytes 07 A1 20 make 500000. Tempos from all tracks share one map, since
                // every track counts from tick 0.
                song.tempos[tick] = r.d[body] << 16 | r.d[body + 1] << 8 | r.d[body + 2];
            } else if (type == 0x58 && len >= 2) {
                song.bar_beats = r.d[body];
                // The file stores the beat unit as a power of two: 3 means eighth notes.
                song.beat_unit = 1 << r.d[body + 1];
            }
            // Meta and system exclusive events cancel running status, so a data byte right after
            // one is an error.
            status = 0;
            continue;
        }
        if (status < 0x80) {
            song.error = "data byte without a status";
            return;
        }
        if (status == 0xf0 || status == 0xf7) {
            r.at += r.varlen();
            status = 0;
            continue;
        }
        int kind = status & 0xf0, channel = status & 0x0f;
        // Program change and channel pressure carry one data byte; reading a second would eat the
        // next event's delta time.
        int a = r.byte(), c = (kind == 0xc0 || kind == 0xd0) ? 0 : r.byte();
        if (a < 0 || c < 0) {
            song.error = "event cut short";
            return;
        }
        auto key = std::make_pair(channel, a);
        if (kind == 0x90 && c > 0) {
            sounding[key].push_back(song.notes.size());
            song.notes.push_back({channel, a, c, tick, tick});
        } else if (kind == 0x80 || kind == 0x90) {
            // A note-on with velocity 0 also comes here, as MIDI treats it as a release.
            if (sounding[key].empty()) {
                ++song.stray_note_offs;
            } else {
                // The oldest sounding note of this key is released first.
                song.notes[sounding[key].front()].off = tick;
                sounding[key].pop_front();
            }
        } else if (kind == 0xc0) {
            song.programs[channel].insert(a);
        } else if (kind == 0xb0 && a == 7) {
            song.volumes[channel].push_back(c);
        }
    }
    if (!ended)
        song.error = "a track has no end-of-track event";
    else if (r.more())
        song.error = "events after end-of-track";
    for (const auto &s : sounding)
        song.notes_left_on += s.second.size();
}

Song read_song(const std::string &path)
{
    Song song;
    auto d = read_bytes(path);
    // Eight bytes of chunk header plus the six of MThd data make the 14.
    if (d.size() < 14 || std::memcmp(d.data(), "MThd", 4) != 0 || be32(d, 4) != 6) {
        song.error = "no MThd header";
        return song;
    }
    song.format = d[8] << 8 | d[9];
    song.declared_tracks = d[10] << 8 | d[11];
    song.division = d[12] << 8 | d[13];
    // The high bit marks SMPTE time, which seconds_at cannot convert.
    if (song.division == 0 || song.division & 0x8000) {
        song.error = "division must be ticks per quarter note";
        return song;
    }
    std::size_t at = 14;
    int found = 0;
    while (at + 8 <= d.size() && song.error.empty()) {
        std::uint32_t len = be32(d, at + 4);
        // The Reader indexes up to its end, so the declared length has to fit the file first.
        if (at + 8 + len > d.size()) {
            song.error = "chunk runs past the end of the file";
            break;
        }
        if (std::memcmp(&d[at], "MTrk", 4) == 0) {
            ++found;
            read_track(song, Reader{d, at + 8, at + 8 + len});
        }
        at += 8 + len;
    }
    if (song.error.empty() && found != song.declared_tracks)
        song.error = "header declares " + std::to_string(song.declared_tracks) +
                     " tracks, file has " + std::to_string(found);
    return song;
}

// Programs (0-based) and drum keys that Debian's freepats provides.
struct Freepats {
    std::set<int> programs, drums;
};

Freepats read_freepats(const std::string &path)
{
    Freepats f;
    std::ifstream in(path);
    std::string line;
    // The set that the next numbers go to; numbers before the first section line are ignored.
    std::set<int> *section = nullptr;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first))
            continue;
        if (first == "drumset")
            section = &f.drums;
        else if (first == "bank")
            section = &f.programs;
        else if (section && std::isdigit(static_cast<unsigned char>(first[0])))
            section->insert(std::stoi(first));
    }
    return f;
}

class Music : public ::testing::Test {
  protected:
    void SetUp() override
    {
        song = read_song(paths.run_dir + "/" + background_music_file);
        // A fatal failure here keeps the test body from running on a half-read song.
        ASSERT_EQ(song.error, "") << "mhending.mid does not parse";
    }
    Song song;
};

TEST_F(Music, IsFormatOneWithSeveralTracks)
{
    EXPECT_EQ(song.format, 1);
    EXPECT_GE(song.declared_tracks, 2);
    EXPECT_FALSE(song.tempos.empty()) << "sets no tempo";
}

TEST_F(Music, LastsAtLeastThirtySeconds)
{
    EXPECT_GE(song.seconds_at(song.end()), 30.0);
}

TEST_F(Music, HasDrumsAndAtLeastThreeParts)
{
    std::set<int> channels;
    for (const Note &n : song.notes)
        channels.insert(n.channel);
    EXPECT_EQ(channels.count(drum_channel), 1u) << "no notes on the drum channel";
    EXPECT_GE(channels.size(), 3u);
}

TEST_F(Music, EveryNoteEndsAndTheLoopIsClean)
{
    EXPECT_EQ(song.stray_note_offs, 0);
    EXPECT_EQ(song.notes_left_on, 0) << "notes still sounding when the tune loops";
    // Ticks per bar: at 480 ticks a quarter, 4/4 gives 480 * 4 / 4 * 4 = 1920 and 6/8 gives 480 *
    // 4 / 8 * 6 = 1440.
    const std::uint32_t bar = song.division * 4 / song.beat_unit * song.bar_beats;
    for (std::uint32_t end : song.track_ends) {
        EXPECT_EQ(end, song.end()) << "tracks end at different ticks";
        EXPECT_EQ(end % bar, 0u) << "the tune does not end on a bar line";
    }
    for (const Note &n : song.notes) {
        EXPECT_GT(n.off, n.on) << "zero-length note " << n.key << " on channel " << n.channel + 1;
        EXPECT_LE(n.off, song.end());
    }
}

TEST_F(Music, UsesOnlyInstrumentsInFreepats)
{
    Freepats f = read_freepats(paths.freepats_cfg);
    ASSERT_FALSE(f.programs.empty()) << "cannot read " << paths.freepats_cfg;
    ASSERT_FALSE(f.drums.empty()) << "no drumset in " << paths.freepats_cfg;
    for (const auto &ch : song.programs) {
        // Drum sounds are chosen by key, not by program, and are checked in the loop below.
        if (ch.first == drum_channel)
            continue;
        for (int p : ch.second)
            EXPECT_EQ(f.programs.count(p), 1u) << "program " << p << " on channel " << ch.first + 1;
    }
    for (const Note &n : song.notes) {
        if (n.channel == drum_channel) {
            ASSERT_EQ(f.drums.count(n.key), 1u) << "drum note " << n.key;
        }
    }
}

TEST_F(Music, LevelsAreModest)
{
    std::set<int> channels;
    for (const Note &n : song.notes) {
        channels.insert(n.channel);
        ASSERT_LE(n.velocity, 110) << "channel " << n.channel + 1 << " at tick " << n.on;
    }
    // Goes by the channels that play notes, so one without a volume is noticed: operator[] then
    // makes an empty list.
    for (int ch : channels) {
        ASSERT_FALSE(song.volumes[ch].empty()) << "channel " << ch + 1 << " sets no volume";
        for (int v : song.volumes[ch])
            EXPECT_LE(v, 110) << "channel " << ch + 1;
    }
}

}  // namespace
