/*
 * Tests reading a file whole into memory, refusing paths that are no reasonable asset, and serving
 * bytes from memory to Allegro as a PACKFILE.
 */
#include "picture_fixture.h"
#include "present/memory_file.h"

#include <allegro.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class MemoryFile : public testing::Test {
  protected:
    AssetFolder assets;
};

TEST_F(MemoryFile, ReadsAWholeFile)
{
    FILE *f = std::fopen("img/some.bin", "wb");
    for (int i = 0; i < 40000; i++)
        std::fputc(i * 7 & 255, f);
    std::fclose(f);
    FileBytes bytes;
    ASSERT_TRUE(read_whole_file("img/some.bin", bytes));
    ASSERT_EQ(bytes.size(), 40000u);
    EXPECT_EQ(bytes[39999], 39999 * 7 & 255);
}

TEST_F(MemoryFile, TurnsAwayWhatNoAssetCanBe)
{
    // A sparse file: no disk space, but a size past the limit.
    FILE *f = std::fopen("img/huge.bmp", "wb");
    std::fclose(f);
    ASSERT_EQ(truncate("img/huge.bmp", largest_asset_file + 1), 0);
    // A device that never ends, so reading until the end of the file would not return.
    ASSERT_EQ(symlink("/dev/zero", "img/endless.bmp"), 0);
    // Filled beforehand, so the checks below show that a failed read empties the buffer.
    FileBytes bytes = {1, 2, 3};
    for (const char *path : {"img/huge.bmp", "img/endless.bmp", "img", "img/missing.bmp"}) {
        EXPECT_FALSE(read_whole_file(path, bytes)) << path;
        EXPECT_TRUE(bytes.empty()) << path;
    }
}

TEST_F(MemoryFile, AllegroReadsTheBytesAsAFile)
{
    const FileBytes bytes = {'a', 'b', 'c', 'd', 'e', 'f'};
    MemoryReader reader = {bytes.data(), bytes.size(), 0};
    PACKFILE *f = open_memory_file(reader);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(pack_getc(f), 'a');
    // Seeks forward from the current position: past 'a', skipping 'b' and 'c' leaves three bytes.
    EXPECT_EQ(pack_fseek(f, 2), 0);
    char rest[8] = {};
    EXPECT_EQ(pack_fread(rest, 8, f), 3);  // only what is there
    // The zero-filled array supplies the terminator after the three bytes read.
    EXPECT_STREQ(rest, "def");
    EXPECT_NE(pack_feof(f), 0);
    EXPECT_EQ(pack_getc(f), EOF);
    pack_fclose(f);
}

}  // namespace
