#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Little- and big-endian appenders shared by the BMP, WAV and MIDI writers.
void put_u16le(Bytes &out, unsigned v);
void put_u32le(Bytes &out, std::uint32_t v);
void put_u16be(Bytes &out, unsigned v);
void put_u32be(Bytes &out, std::uint32_t v);

// Creates a folder and its parents; on failure fills error and returns false.
bool make_dirs(const std::string &path, std::string &error);

// Writes the whole file or fills error and returns false.
bool write_file(const std::string &path, const Bytes &data, std::string &error);
