// The remote-support console's stand-in, installed by the run's home
// as the executable of a console bundle: it records each start's arguments,
// a line per start that begins with its process number, in the suite's
// temporary folder ($TESSERA_HOME/tmp/console-started.txt), and then runs,
// as the console does, until it is ended (at most ten minutes).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (const char* home = std::getenv("TESSERA_HOME")) {
        const std::string record = std::string(home) + "/tmp/console-started.txt";
        if (std::FILE* file = std::fopen(record.c_str(), "a")) {
            std::fprintf(file, "%ld", long(::getpid()));
            for (int i = 1; i < argc; ++i)
                std::fprintf(file, " %s", argv[i]);
            std::fputc('\n', file);
            std::fclose(file);
        }
    }
    std::this_thread::sleep_for(std::chrono::minutes(10));
    return 0;
}
