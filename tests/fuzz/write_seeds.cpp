// write_seeds OUTDIR: writes the good and damaged asset cases as files, one
// folder per kind (picture, sound, music), for the fuzz targets to start from.
#include "asset_cases.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

bool write_cases(const std::string &dir, const std::vector<AssetCase> &cases, const char *prefix)
{
    // Each folder is used twice, for good and then damaged cases, so the second call finds it
    // already there; the result is therefore not checked.
    mkdir(dir.c_str(), 0755);
    for (const AssetCase &c : cases) {
        std::string path = dir + "/" + prefix + c.name;
        FILE *f = std::fopen(path.c_str(), "wb");
        // An empty case counts as written once its file is open, without passing fwrite the data
        // pointer of an empty vector.
        bool written = f && (c.file.empty() ||
                             std::fwrite(c.file.data(), 1, c.file.size(), f) == c.file.size());
        if (!written) {
            std::fprintf(stderr, "write_seeds: cannot write %s\n", path.c_str());
            if (f)
                std::fclose(f);
            return false;
        }
        std::fclose(f);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds OUTDIR\n");
        return 2;
    }
    std::string out = argv[1];
    // Must come before write_cases, because mkdir makes one level only and the kind folders go
    // inside this one.
    mkdir(out.c_str(), 0755);
    // The prefixes keep a good and a damaged case of the same name apart in their shared folder.
    bool ok = write_cases(out + "/picture", good_pictures(), "good_") &&
              write_cases(out + "/picture", damaged_pictures(), "damaged_") &&
              write_cases(out + "/sound", good_sounds(), "good_") &&
              write_cases(out + "/sound", damaged_sounds(), "damaged_") &&
              write_cases(out + "/music", good_music(), "good_") &&
              write_cases(out + "/music", damaged_music(), "damaged_");
    return ok ? 0 : 1;
}
