// Memory across engine restarts: the default level played by the real program in one process,
// each engine stopped with a restart after a number of frames, as a script's Engine.stop(True)
// does. After each engine is gone the resident set and the C library's heap in use are printed;
// a summary gives the growth per restart over the later lives.
//   restart_bench [--lives N] [--frames N]   (defaults: 100 lives of 150 frames)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "Rounds.h"
#include "core/Engine.h"

namespace {

struct Sample {
    double residentMB;
    double heapInUseMB;
};

// The resident set is read once the C library's heap has given back the free pages it keeps for
// later allocations: where those lie from one life to the next moves the figure by megabytes
// either way and says nothing about what the program holds.
Sample sample()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0;
    unsigned long long resident = 0;
    statm >> size >> resident;
    const struct mallinfo2 heap = mallinfo2();
    const double megabyte = 1024.0 * 1024.0;
    return {static_cast<double>(resident) * 4096.0 / megabyte,
        static_cast<double>(heap.uordblks + heap.hblkhd) / megabyte};
}

double perLife(const std::vector<Sample>& samples, int from, int to)
{
    if (to > static_cast<int>(samples.size()) || from >= to) {
        return 0.0;
    }
    return (samples[to - 1].residentMB - samples[from - 1].residentMB) / (to - from);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const int lives = tolva::bench::takeOption(arguments, "--lives", 100);
    const int framesPerLife = tolva::bench::takeOption(arguments, "--frames", 150);
    tolva::bench::prepareProcess(argc, argv, TOLVA_TREE_DIR);
    tolva::bench::FreshHome home;
    setenv("HOME", home.path().c_str(), 1);

    std::vector<Sample> afterLife;
    int life = 0;
    int frame = 0;
    const int saved = tolva::bench::silenceOutput();
    const int status = tolva::bench::runGame(1, argv, [&](const char* step, const char* module) {
        // The configuration is the first thing an engine makes: the engine before it is gone.
        if (std::strcmp(step, "create") == 0 && std::strcmp(module, "config") == 0) {
            if (life > 0) {
                afterLife.push_back(sample());
            }
            ++life;
            frame = 0;
        }
        if (std::strcmp(step, "frame") == 0 && std::strcmp(module, "graphics") == 0 && ++frame == framesPerLife) {
            tolva::Engine::getInstance()->stop(life < lives);
        }
    });
    afterLife.push_back(sample());
    tolva::bench::restoreOutput(saved);

    if (status != 0 || life != lives) {
        std::printf("the program ended with status %d after %d of %d lives; see the run's engine.log\n", status,
            life, lives);
        return 1;
    }
    for (int i = 0; i < lives; ++i) {
        std::printf("after life %d: resident %.2f MB, heap in use %.2f MB\n", i + 1, afterLife[i].residentMB,
            afterLife[i].heapInUseMB);
    }
    std::printf("resident growth per restart: lives 5-%d %.3f MB, 10-50 %.3f MB, 50-100 %.3f MB\n", lives,
        perLife(afterLife, 5, lives), perLife(afterLife, 10, 50), perLife(afterLife, 50, 100));
    return 0;
}
