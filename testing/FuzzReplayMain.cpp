// Replays a fuzz target's corpus through its entry point, once per file, so that
// the normal build and ctest keep every input that ever found a fault.
// Arguments: files or folders (searched recursively), and "--shared <folder>"
// for seeds that lie beside the checkout rather than in it: a clone without
// them says so and replays the rest, and the project's own CI run, which sets
// TESSERA_REQUIRE_SHARED_FIXTURES where it finds them beside its clone, fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

int replayFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Named first, so that an input that aborts the process is known.
    std::fprintf(stderr, "%s\n", path.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int failures = 0;
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shared") == 0) {
            if (++i == argc) {
                std::fprintf(stderr, "--shared needs a folder\n");
                return 1;
            }
            if (!std::filesystem::is_directory(argv[i])) {
                const char* required = std::getenv("TESSERA_REQUIRE_SHARED_FIXTURES");
                if (required && *required) {
                    std::fprintf(stderr, "the shared seeds are expected in %s\n", argv[i]);
                    ++failures;
                } else {
                    std::printf("the shared seeds were left out: none in %s\n", argv[i]);
                }
                continue;
            }
        }
        const std::filesystem::path root(argv[i]);
        if (std::filesystem::is_directory(root)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (!entry.is_regular_file())
                    continue;
                failures += replayFile(entry.path());
                ++replayed;
            }
        } else {
            failures += replayFile(root);
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no corpus files given\n");
        return 1;
    }
    std::printf("replayed %d inputs\n", replayed);
    return failures == 0 ? 0 : 1;
}
