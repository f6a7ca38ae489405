// replay_main.cpp - runs a fuzz target over every file of a corpus folder,
// so the saved corpus is replayed by ctest without libFuzzer.
// Prints one line per folder; returns 1 when the folder cannot be read.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    size_t count = 0;
    for (int i = 1; i < argc; i++) {
        std::error_code ec;
        fs::directory_iterator it(argv[i], ec);
        if (ec) {
            std::fprintf(stderr, "cannot read corpus %s\n", argv[i]);
            return 1;
        }
        for (const auto &entry : it) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            count++;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
