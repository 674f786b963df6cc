/*
 * Gives a test its own folder under /tmp, with img and snd inside, and makes it the working
 * directory, so relative paths of pictures and sounds lead there until the object is destroyed.
 */
#include "picture_fixture.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

AssetFolder::AssetFolder()
{
    char name[] = "/tmp/bolvex-assets-XXXXXX";
    // mkdtemp replaces the X characters in place, so name has to be a writable array.
    folder_ = mkdtemp(name);
    previous_ = std::filesystem::current_path();
    std::filesystem::create_directory(folder_ + "/img");
    std::filesystem::create_directory(folder_ + "/snd");
    std::filesystem::current_path(folder_);
}

AssetFolder::~AssetFolder()
{
    // Goes back first, so that the process is not left in a deleted folder.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
}

void AssetFolder::save_picture(const char *path, BITMAP *picture)
{
    ASSERT_EQ(save_bitmap(path, picture, nullptr), 0) << path;
}

// A plain 8-bit mono WAV with a square wave, enough for Allegro's loader.
void AssetFolder::save_sound(const char *path, int samples)
{
    FILE *f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr) << path;
    auto u32 = [f](unsigned v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](unsigned short v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // 36 counts what follows this field before the samples: 4 for WAVE, 24 for the format chunk
    // and 8 for the head of the data chunk.
    u32(36 + samples);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(11025);
    u32(11025);
    u16(1);
    u16(8);
    std::fwrite("data", 1, 4, f);
    u32(samples);
    for (int i = 0; i < samples; i++)
        std::fputc((i / 20) % 2 ? 200 : 56, f);
    std::fclose(f);
}

void AssetFolder::remove(const char *path)
{
    std::filesystem::remove(path);
}
