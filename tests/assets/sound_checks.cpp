/*
 * Reads the game's sound effects with a small WAV parser and measures their length, loudness and
 * brightness. read_wav walks the RIFF chunks and fills a Wav with samples scaled to -1 to 1, or
 * sets its error; rms, peak and crossings_per_second then work on those samples. Check the error
 * before trusting a measurement, since a file that did not parse can leave the samples empty or
 * partial.
 */
#include "check_paths.h"

#include "present/asset_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

struct Wav {
    std::string error;  // empty when the file parsed
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<double> samples;

    // Channels would lie interleaved in samples, so this length holds for mono. A rate of 0 gives
    // 0 and avoids a division by zero.
    double seconds() const { return rate ? double(samples.size()) / rate : 0.0; }
};

// Low byte first: 0x44 0xAC gives 0xAC44, or 44100. There is no bounds check, so the caller must
// know that both bytes exist.
unsigned u16(const std::vector<std::uint8_t> &d, std::size_t at)
{
    return d[at] | d[at + 1] << 8;
}

std::uint32_t u32(const std::vector<std::uint8_t> &d, std::size_t at)
{
    return u16(d, at) | std::uint32_t(u16(d, at + 2)) << 16;
}

bool tag(const std::vector<std::uint8_t> &d, std::size_t at, const char *name)
{
    return std::memcmp(&d[at], name, 4) == 0;
}

Wav read_wav(const std::string &path)
{
    Wav w;
    auto d = read_bytes(path);
    if (d.size() < 12 || !tag(d, 0, "RIFF") || !tag(d, 8, "WAVE")) {
        w.error = "not a RIFF WAVE file";
        return w;
    }
    // The field leaves out the tag and itself, 8 bytes: a file of 1000 bytes must say 992.
    if (u32(d, 4) + 8 != d.size())
        w.error = "RIFF size does not match the file";
    bool have_fmt = false, have_data = false;
    for (std::size_t at = 12; at + 8 <= d.size();) {
        std::uint32_t size = u32(d, at + 4);
        std::size_t body = at + 8;
        if (body + size > d.size()) {
            w.error = "chunk runs past the end of the file";
            break;
        }
        // Sixteen bytes are needed because the sample width is read from bytes 14 and 15 of the
        // body.
        if (tag(d, at, "fmt ") && size >= 16) {
            have_fmt = true;
            w.format = u16(d, body);
            w.channels = u16(d, body + 2);
            w.rate = u32(d, body + 4);
            w.bits = u16(d, body + 14);
        } else if (tag(d, at, "data") && have_fmt && w.bits == 16) {
            // Reached only for 16-bit data after a format chunk. An 8-bit file therefore ends with
            // the "missing fmt or data chunk" error.
            have_data = true;
            // The signed cast comes before the division: 0x8000 becomes -1.0 and 0xFFFF just below
            // 0. An odd last byte is dropped.
            for (std::size_t i = 0; i + 1 < size; i += 2)
                w.samples.push_back(static_cast<std::int16_t>(u16(d, body + i)) / 32768.0);
        }
        // Chunks start on even offsets: a body of 3 bytes at 20 is followed by a pad byte, and the
        // next chunk starts at 24.
        at = body + size + (size & 1);
    }
    if (w.error.empty() && (!have_fmt || !have_data))
        w.error = "missing fmt or data chunk";
    return w;
}

double rms(const std::vector<double> &s)
{
    double sum = 0.0;
    for (double v : s)
        sum += v * v;
    return s.empty() ? 0.0 : std::sqrt(sum / s.size());
}

double peak(const std::vector<double> &s)
{
    double p = 0.0;
    for (double v : s)
        p = std::max(p, std::fabs(v));
    return p;
}

// Sign changes per second: a rough measure of how bright a sound is.
double crossings_per_second(const Wav &w)
{
    int n = 0;
    // Zero counts as positive, so -0.1, 0, 0.1 is one crossing. A pure 440 Hz tone gives about 880
    // a second.
    for (std::size_t i = 1; i < w.samples.size(); ++i)
        n += (w.samples[i - 1] < 0.0) != (w.samples[i] < 0.0);
    return n / w.seconds();
}

const char *const effects[] = {launch_ball_sound, miss_ball_sound, hit_wall_sound, hit_paddle_sound,
                               menu_sound};

Wav load(const char *file)
{
    return read_wav(paths.run_dir + "/" + file);
}

TEST(Sounds, AreShortCleanMonoPcm)
{
    for (const char *name : effects) {
        Wav w = load(name);
        ASSERT_EQ(w.error, "") << name;
        EXPECT_EQ(w.format, 1) << name << " is not PCM";
        EXPECT_EQ(w.channels, 1) << name;
        EXPECT_EQ(w.bits, 16) << name;
        EXPECT_TRUE(w.rate == 22050 || w.rate == 44100) << name << " rate " << w.rate;
        EXPECT_GE(w.seconds(), 0.05) << name;
        EXPECT_LE(w.seconds(), 0.6) << name;
        EXPECT_GT(rms(w.samples), 0.03) << name << " is nearly silent";
        EXPECT_LT(peak(w.samples), 0.95) << name << " is at risk of clipping";
        // Must stand before front() and back(), which are undefined on an empty vector.
        ASSERT_FALSE(w.samples.empty());
        EXPECT_LT(std::fabs(w.samples.front()), 0.01) << name << " starts with a click";
        EXPECT_LT(std::fabs(w.samples.back()), 0.01) << name << " ends with a click";
    }
}

TEST(Sounds, EachSoundsDifferent)
{
    std::map<std::string, Wav> waves;
    for (const char *name : effects)
        waves[name] = load(name);
    // Starting b after a compares each pair once: five names give ten pairs.
    for (auto a = waves.begin(); a != waves.end(); ++a) {
        for (auto b = std::next(a); b != waves.end(); ++b) {
            double da = a->second.seconds(), db = b->second.seconds();
            double ca = crossings_per_second(a->second), cb = crossings_per_second(b->second);
            // Measured against the longer of the two: 0.10 s and 0.13 s differ enough, as 0.03 is
            // over 0.026. Either this or the brightness is enough to tell two sounds apart.
            bool length_differs = std::fabs(da - db) > 0.2 * std::max(da, db);
            bool colour_differs = std::fabs(ca - cb) > 0.3 * std::max(ca, cb);
            EXPECT_TRUE(length_differs || colour_differs)
                << a->first << " and " << b->first << " are too alike (" << da << " s, " << ca
                << "/s vs " << db << " s, " << cb << "/s)";
        }
    }
}

TEST(Sounds, PaddleHitIsBrighterThanWallHit)
{
    Wav paddle = load(hit_paddle_sound), wall = load(hit_wall_sound);
    ASSERT_EQ(paddle.error, "");
    ASSERT_EQ(wall.error, "");
    EXPECT_GT(crossings_per_second(paddle), 2.0 * crossings_per_second(wall));
}

}  // namespace
