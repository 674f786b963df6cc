// A private working folder with small pictures and sounds, for drawing and sound tests.
#pragma once

#include <string>

struct BITMAP;

class AssetFolder {
  public:
    AssetFolder();   // makes a temporary folder with img/ and snd/ and enters it
    ~AssetFolder();  // goes back and removes it
    void save_picture(const char *path, BITMAP *picture);
    void save_sound(const char *path, int samples);
    void remove(const char *path);

  private:
    std::string folder_;
    std::string previous_;
};
