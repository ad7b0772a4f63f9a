// The whole program restarted in one process, as a script's Engine.stop(True) restarts it: the
// shipped game on the runnable tree's configuration, each engine stopped with a restart after a
// few frames. What one engine's life takes must be given back when it ends, so the resident
// memory levels off instead of growing with every restart.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/Application.h"
#include "core/Engine.h"
#include "support/TestHome.h"

namespace tolva::test {
namespace {

const int Lives = 20;
const int FramesPerLife = 10;
/// Lives before this one are not judged: what the first lives keep for the rest of the process
/// (libraries loaded once, the interpreter's library modules, caches that fill up) is no growth.
const int FirstJudgedLife = 5;
/// What a restart may cost: 0.2 MB of any kind, and what two libraries keep of each engine. The GUI
/// library's renderer for the rendering engine keeps a copy of every glyph page its fonts draw
/// (the shipped console draws four of 128 KB); the GL library keeps some 30 KB of the frame-buffer
/// configurations the rendering engine's GL render system asks for as it starts.
const double AllowedMBPerLife = 0.2 + 0.52 + 0.03;

/// The resident memory, once the C library's heap has given back the free pages it keeps for later
/// allocations: where those happen to lie from one life to the next says nothing about what the
/// program holds, and they would move the figure by megabytes either way.
double residentMB()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0;
    unsigned long long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

TEST(RestartMemory, ResidentMemoryLevelsOffOverManyRestarts)
{
    // A first start in a fresh home: the shipped engine.cfg and controls.cfg.
    TestHome home;
    std::vector<double> afterLife;
    int life = 0;
    int frame = 0;
    EngineOptions options;
    options.trace = [&](const char* step, const char* module) {
        // The configuration is the first thing an engine makes: the engine before it is gone.
        if (std::strcmp(step, "create") == 0 && std::strcmp(module, "config") == 0) {
            if (life > 0) {
                afterLife.push_back(residentMB());
            }
            ++life;
            frame = 0;
        }
        if (std::strcmp(step, "frame") == 0 && std::strcmp(module, "graphics") == 0 && ++frame == FramesPerLife) {
            Engine::getInstance()->stop(life < Lives);
        }
    };
    char program[] = "spindlewake";
    char* argv[] = {program, nullptr};
    testing::internal::CaptureStderr();
    const int status = Application(1, argv, options).run();
    const std::string err = testing::internal::GetCapturedStderr();
    afterLife.push_back(residentMB());

    const std::size_t fatal = err.find("Fatal Error");
    ASSERT_EQ(0, status) << (fatal == std::string::npos ? std::string() : err.substr(fatal));
    ASSERT_EQ(Lives, life);
    ASSERT_EQ(static_cast<std::size_t>(Lives), afterLife.size());
    const double growth = afterLife[Lives - 1] - afterLife[FirstJudgedLife - 1];
    std::string table;
    for (int i = 0; i < Lives; ++i) {
        table += "after life " + std::to_string(i + 1) + ": " + std::to_string(afterLife[i]) + " MB\n";
    }
    EXPECT_LT(growth / (Lives - FirstJudgedLife), AllowedMBPerLife) << table;
}

} // namespace
} // namespace tolva::test
