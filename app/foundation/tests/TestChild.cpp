// A child program for the foundation's tests, copied under whatever name a
// test needs (a console application's executable, say). When
// FOUNDATION_TEST_CHILD_RECORD names a file, it first writes its arguments
// there, one per line (written aside, then renamed, so that the file appears
// whole). Then it waits to be ended, for a minute at most; SIGTERM ends it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (const char* record = std::getenv("FOUNDATION_TEST_CHILD_RECORD")) {
        const std::string aside = std::string(record) + ".part";
        if (std::FILE* file = std::fopen(aside.c_str(), "w")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(file, "%s\n", argv[i]);
            std::fclose(file);
            std::rename(aside.c_str(), record);
        }
    }
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}
