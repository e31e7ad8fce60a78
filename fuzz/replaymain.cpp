// Runs a fuzz target without libFuzzer: every argument is an input file or a folder whose
// files (in name order) are each handed to the target once. Arguments starting with '-' are
// libFuzzer options and are skipped, so a fuzzing command line replays its corpus as is.
// An argument that names nothing, or no input at all, fails: a lost seed set must not pass.
// Progress goes to standard error, as libFuzzer's does: some targets silence standard output.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, error)) return false;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        if (entry.is_regular_file(error)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return !error;
}

// The input in a buffer of exactly its size, so that a sanitizer sees reads past its end.
bool Replay(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (!in || error) return false;
    std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    if (!in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size))) return false;
    std::fprintf(stderr, "Replaying %s (%ju bytes)\n", path.c_str(), size);
    LLVMFuzzerTestOneInput(data.get(), static_cast<size_t>(size));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        if (!CollectInputs(argv[i], inputs)) {
            std::fprintf(stderr, "No input file or folder at %s\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "Usage: %s FILE-OR-FOLDER... (at least one input)\n", argv[0]);
        return 2;
    }
    for (const fs::path& input : inputs) {
        if (!Replay(input)) {
            std::fprintf(stderr, "Could not read %s\n", input.c_str());
            return 2;
        }
    }
    std::fprintf(stderr, "Replayed %zu inputs\n", inputs.size());
    return 0;
}
