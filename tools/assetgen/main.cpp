#include <cstdio>

#include "generator.h"

// zoo_assetgen <animals.json> <assets folder>: regenerates the placeholder assets.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <animals.json> <assets folder>\n", argv[0]);
        return 2;
    }
    return zoo::assetgen::GenerateAssets(argv[1], argv[2]) ? 0 : 1;
}
