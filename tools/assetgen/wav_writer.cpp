/*
 * Builds a whole WAV file in memory: a 44-byte header, then the samples as little-endian integers.
 */
#include "wav_writer.h"

#include <algorithm>
#include <cmath>

Bytes encode_wav(const std::vector<double> &samples, int rate)
{
    const unsigned channels = 1, bits = 16;
    const unsigned block = channels * bits / 8;
    const std::uint32_t data_size = samples.size() * block;

    Bytes out;
    for (char c : {'R', 'I', 'F', 'F'})
        out.push_back(c);
    // Bytes after this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data chunk's header,
    // then the samples.
    put_u32le(out, 36 + data_size);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
        out.push_back(c);
    put_u32le(out, 16);
    put_u16le(out, 1);  // PCM
    put_u16le(out, channels);
    put_u32le(out, rate);
    put_u32le(out, rate * block);
    put_u16le(out, block);
    put_u16le(out, bits);
    for (char c : {'d', 'a', 't', 'a'})
        out.push_back(c);
    put_u32le(out, data_size);
    for (double s : samples) {
        long v = std::lround(std::clamp(s, -1.0, 1.0) * 32767.0);
        // The mask keeps the low two's complement half: -1.0 gives -32767, stored as 0x8001.
        put_u16le(out, static_cast<unsigned>(v) & 0xffff);
    }
    return out;
}
