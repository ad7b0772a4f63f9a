// The real program and the player's own files: a home given relative to the working folder or
// empty.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunningProgram.h"
#include "support/TempDir.h"
#include "support/TestHome.h"

namespace fs = std::filesystem;
using tolva::test::readFile;
using tolva::test::RunningProgram;
using tolva::test::TempDir;
using tolva::test::TestHome;

namespace {

const std::string FatalPrefix = "Brindlemoor: Fatal Error: ";
// Written once the level's scripts have run: the game plays.
const std::string LevelBuilt = "Level: built";
const double StartSeconds = 90.0;
const double EndSeconds = 60.0;

std::string shippedFile(const std::string& name)
{
    return readFile(std::string(TOLVA_TREE_DIR) + "/cfg/" + name);
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::string::size_type at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

std::string asanOptions(const std::string& more)
{
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string(options ? options : "") + ":" + more;
}

/// Lets the program play until its level is built, then asks it to end with SIGTERM.
/// @return the exit status
int playThenStop(RunningProgram& program, const std::string& log)
{
    if (!program.waitForText(log, LevelBuilt, StartSeconds)) {
        ADD_FAILURE() << "the level was not built; standard error: " << program.standardError();
    }
    program.sendSignal(SIGTERM);
    return program.waitForExit(EndSeconds);
}

} // namespace

TEST(DataDirectory, ARelativeOrEmptyHomeLiesInTheWorkingFolderAndThePlayersFilesAreUsed)
{
    for (const std::string home : {"home", ""}) {
        // A working folder of the test's own, beside the build's cfg, lib and media.
        TempDir tree;
        fs::create_directories(tree.file("bin"));
        for (const char* folder : {"cfg", "lib", "media"}) {
            fs::create_directory_symlink(std::string(TOLVA_TREE_DIR) + "/" + folder, tree.file(folder));
        }
        const std::string data = tree.file("bin/" + (home.empty() ? std::string() : home + "/") + ".spindlewake");
        RunningProgram program({{"HOME", home}}, {"/bin/sh", "-c", "cd '" + tree.file("bin") + "' && exec \"$0\""});
        EXPECT_EQ(playThenStop(program, data + "/engine.log"), 0) << "HOME=" << home;
        EXPECT_EQ(program.standardError(), "") << "HOME=" << home;
        const std::string log = readFile(data + "/engine.log");
        EXPECT_EQ(log.find("Failed to read controls configuration"), std::string::npos) << "HOME=" << home;
        // Both files were written back where they were read: engine.cfg from the engine's own
        // settings, which begin with the unnamed section.
        EXPECT_EQ(readFile(data + "/engine.cfg").rfind("[]\n", 0), 0u) << "HOME=" << home;
        EXPECT_NE(readFile(data + "/controls.cfg"), "") << "HOME=" << home;
    }
}
