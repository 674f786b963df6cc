#include "effects.h"

#include "present/asset_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

const double two_pi = 2.0 * M_PI;

// Small fixed-seed generator so every run writes the same bytes.
struct Noise {
    std::uint32_t state = 0x2545f491u;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483647.5 - 1.0;
    }
};

int samples_for(double seconds)
{
    return static_cast<int>(std::lround(seconds * effect_rate));
}

double seconds_at(int i)
{
    return double(i) / effect_rate;
}

// Chamberlin state-variable filter, band-pass output; cutoff may change per sample.
struct BandPass {
    double low = 0.0, band = 0.0;
    double step(double in, double cutoff, double q)
    {
        double f = 2.0 * std::sin(M_PI * std::min(cutoff, effect_rate / 6.0) / effect_rate);
        double high = in - low - q * band;
        band += f * high;
        low += f * band;
        return band;
    }
};

struct LowPass {
    double y = 0.0;
    double step(double in, double cutoff)
    {
        double a = 1.0 - std::exp(-two_pi * cutoff / effect_rate);
        y += a * (in - y);
        return y;
    }
};

// Scales to the given peak and adds short fades so the sound starts and ends
// at exactly zero: no clicks, and no clipping.
void finish(std::vector<double> &s, double peak, double fade_in, double fade_out)
{
    double top = 0.0;
    for (double v : s)
        top = std::max(top, std::fabs(v));
    const double gain = top > 0.0 ? peak / top : 0.0;
    const int n = static_cast<int>(s.size());
    const int in = std::max(1, samples_for(fade_in));
    const int out = std::max(1, samples_for(fade_out));
    for (int i = 0; i < n; ++i) {
        double g = gain;
        if (i < in)
            g *= double(i) / in;
        if (i >= n - out)
            g *= 0.5 - 0.5 * std::cos(M_PI * double(n - 1 - i) / out);
        s[i] *= g;
    }
}

// A serve: a breathy sweep upwards with a bright chime gliding up an octave.
std::vector<double> launch_ball()
{
    std::vector<double> s(samples_for(0.36));
    Noise noise;
    BandPass whoosh;
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = seconds_at(i);
        double u = t / 0.36;
        double cutoff = 350.0 * std::pow(9.0, u);
        double swell = std::sin(M_PI * std::min(1.0, u * 1.25));
        double air = whoosh.step(noise.next(), cutoff, 0.3) * swell * 0.35;

        double pitch = 587.0 * std::pow(2.0, std::min(1.0, u * 1.6));
        phase += two_pi * pitch / effect_rate;
        double chime_env =
            t < 0.04 ? 0.0 : std::min(1.0, (t - 0.04) / 0.01) * std::exp(-(t - 0.04) / 0.12);
        double chime = (std::sin(phase) + 0.3 * std::sin(2.0 * phase)) * chime_env * 0.6;
        s[i] = air + chime;
    }
    finish(s, 0.6, 0.004, 0.05);
    return s;
}

// A lost ball: a soft tone sliding down an octave with a little vibrato.
std::vector<double> miss_ball()
{
    std::vector<double> s(samples_for(0.55));
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = seconds_at(i);
        double u = t / 0.55;
        double pitch = 440.0 * std::pow(0.5, u) * (1.0 + 0.015 * std::sin(two_pi * 5.5 * t));
        phase += two_pi * pitch / effect_rate;
        double env = std::min(1.0, t / 0.02) * (1.0 - 0.6 * u);
        s[i] =
            (std::sin(phase) + 0.25 * std::sin(2.0 * phase) + 0.12 * std::sin(3.0 * phase)) * env;
    }
    finish(s, 0.55, 0.005, 0.12);
    return s;
}

// The ball against a rail: a low thud with a muffled tap on top.
std::vector<double> hit_wall()
{
    std::vector<double> s(samples_for(0.09));
    Noise noise;
    LowPass muffle, muffle_more;
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = seconds_at(i);
        double pitch = 110.0 + 60.0 * std::exp(-t / 0.015);
        phase += two_pi * pitch / effect_rate;
        double body = std::sin(phase) * std::exp(-t / 0.028);
        double tap =
            muffle_more.step(muffle.step(noise.next(), 700.0), 900.0) * std::exp(-t / 0.006) * 4.0;
        s[i] = body + tap;
    }
    finish(s, 0.65, 0.001, 0.03);
    return s;
}

// The ball on a paddle: a few bright wooden modes that die away fast.
std::vector<double> hit_paddle()
{
    std::vector<double> s(samples_for(0.08));
    Noise noise;
    const double freq[] = {1120.0, 2730.0, 4210.0};
    const double decay[] = {0.020, 0.009, 0.005};
    const double level[] = {1.0, 0.55, 0.3};
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = seconds_at(i);
        double v = 0.0;
        for (int m = 0; m < 3; ++m)
            v += level[m] * std::sin(two_pi * freq[m] * t) * std::exp(-t / decay[m]);
        v += noise.next() * 0.4 * std::exp(-t / 0.0015);
        s[i] = v;
    }
    finish(s, 0.7, 0.0005, 0.02);
    return s;
}

// A menu tick: tiny, soft and high.
std::vector<double> hammer_once()
{
    std::vector<double> s(samples_for(0.05));
    Noise noise;
    LowPass soften;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = seconds_at(i);
        double tone = std::sin(two_pi * 1760.0 * t) * std::exp(-t / 0.007);
        double grit = soften.step(noise.next(), 3000.0) * std::exp(-t / 0.002);
        s[i] = tone + grit;
    }
    finish(s, 0.35, 0.0005, 0.015);
    return s;
}

}  // namespace

std::vector<Effect> make_effects()
{
    return {
        {launch_ball_sound, launch_ball()}, {miss_ball_sound, miss_ball()},
        {hit_wall_sound, hit_wall()},       {hit_paddle_sound, hit_paddle()},
        {menu_sound, hammer_once()},
    };
}
