// Small asset files built byte by byte: good ones in every form the game
// accepts, and damaged ones that it must refuse. The unit tests check them;
// the fuzz targets start from them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

using CaseBytes = std::vector<unsigned char>;

struct AssetCase {
    std::string name;
    CaseBytes file;
};

// Pictures: Windows form (40-byte header) plain, with bit fields and
// run-length 8-bit; the older OS/2 form (12-byte header).
std::vector<AssetCase> good_pictures();
std::vector<AssetCase> damaged_pictures();

// WAV sound effects.
std::vector<AssetCase> good_sounds();
std::vector<AssetCase> damaged_sounds();

// Standard MIDI Files, plain or in a RIFF (RMID) wrapper.
std::vector<AssetCase> good_music();
std::vector<AssetCase> damaged_music();

// An 8-bit run-length BMP: palette entry i is (i, 255 - i, 0); the codes are
// given as they stand in the file.
CaseBytes rle8_bmp(int width, int height, const CaseBytes &codes, unsigned palette_size = 256);

// A 4x2 picture: bottom row 4 x colour 1; top row the literal colours 2, 3,
// 5 (padded to an even length), then 1 x colour 4.
extern const CaseBytes good_rle8_codes;

// A mono or stereo PCM WAV whose data chunk holds frames sample frames, with
// the format chunk first.
CaseBytes pcm_wav(int channels, int bits, int rate, unsigned frames);

// Test failures name the case, not its bytes.
inline void PrintTo(const AssetCase &c, std::ostream *os)
{
    *os << c.name;
}
