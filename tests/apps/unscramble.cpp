// qv_unscramble FILE: prints a metrics file as the engine reads it, unscrambled with the key
// in force (QVISTOR_METRICS_KEY or the default).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_unscramble FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "qv_unscramble: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Metrics);
    KZ::Scramble(text.data(), text.size(), key.c_str());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
