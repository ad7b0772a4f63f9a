// The real program and the player's own files: a home given relative to the working folder or
// empty, write-backs the system refuses, settings in engine.cfg the game cannot use, and a
// controls file built to overflow the reader.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "RunningProgram.h"
#include "support/TempDir.h"
#include "support/TestHome.h"

namespace fs = std::filesystem;
using tolva::test::readFile;
using tolva::test::RunningProgram;
using tolva::test::shippedFile;
using tolva::test::replaced;
using tolva::test::TempDir;
using tolva::test::TestHome;

namespace {

const std::string FatalPrefix = "Brindlemoor: Fatal Error: ";
// Written once the level's scripts have run: the game plays.
const std::string LevelBuilt = "Level: built";
const double StartSeconds = 90.0;
const double EndSeconds = 60.0;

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

TEST(WriteBack, RefusedBySystemNamesTheFileAndReasonAndKeepsThePlayersFile)
{
    struct Refusal {
        const char* what;
        const char* step; ///< of the preloaded library
        int error;
        bool link; ///< engine.cfg is a link to a file in another folder
        std::string reason;
    };
    const std::vector<Refusal> refusals = {
        {"a read-only file", "open", EACCES, false, "Permission denied"},
        {"a read-only folder", "create", EACCES, false, "no new file can be made in '<folder>': Permission denied"},
        {"a full disk", "write", ENOSPC, false, "No space left on device"},
        {"a link to a file on a full disk", "write", ENOSPC, true, "No space left on device"},
    };
    for (const Refusal& refusal : refusals) {
        TestHome home;
        const std::string config = "# the player's own\n" + shippedFile("engine.cfg");
        const std::string link = home.dataFile("engine.cfg");
        const std::string file = refusal.link ? home.path() + "/elsewhere/engine.cfg" : link;
        fs::create_directories(fs::path(file).parent_path());
        fs::create_directories(home.dataDirectory());
        std::ofstream(file, std::ios::binary) << config;
        if (refusal.link) {
            fs::create_symlink(file, link);
        }
        home.writeDataFile("controls.cfg", shippedFile("controls.cfg"));

        RunningProgram program({{"LD_PRELOAD", TOLVA_REFUSED_WRITE}, {"TOLVA_REFUSED_PATH", "/.engine.cfg."},
            {"TOLVA_REFUSED_STEP", refusal.step}, {"TOLVA_REFUSED_ERROR", std::to_string(refusal.error)},
            {"ASAN_OPTIONS", asanOptions("verify_asan_link_order=0")}});
        EXPECT_EQ(playThenStop(program, home.dataFile("engine.log")), 1) << refusal.what;
        const std::string reason = "Cannot write '" + link + "'"
            + (refusal.link ? ", a link to '" + file + "'" : std::string()) + ": "
            + replaced(refusal.reason, "<folder>", fs::path(file).parent_path().string()) + ".";
        EXPECT_EQ(
            program.standardError(), FatalPrefix + "Failed to open configuration file for output. " + reason + "\n")
            << refusal.what;
        const std::string line = "Error: " + reason;
        EXPECT_EQ(count(home.readEngineLog(), line + "\n"), 1u) << refusal.what << ": " << line;
        EXPECT_EQ(count(program.standardOutput(), line), 1u) << refusal.what << ": the console's echo";

        EXPECT_EQ(readFile(file), config) << refusal.what;
        EXPECT_EQ(fs::is_symlink(link), refusal.link) << refusal.what;
        // No ".engine.cfg.<pid>.<n>.tmp" is left where the copy was written, nor beside the link.
        for (const fs::path& folder : std::set<fs::path>{fs::path(file).parent_path(), fs::path(link).parent_path()}) {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                EXPECT_NE(entry.path().filename().string().rfind(".engine.cfg.", 0), 0u)
                    << refusal.what << ": " << entry.path() << " left behind";
            }
        }
    }
}

TEST(UnusableSetting, IsReplacedByItsDefaultWithAWarningNamingItAndTheFile)
{
    struct Setting {
        const char* sensitivity;
        const char* volume;
        const char* volumeProblem;
    };
    const std::vector<Setting> settings = {
        {"nan", "-1", "is below zero"},
        {"1e39", "loud", "cannot be read as a finite number"},
        {"inf", "-0.5", "is below zero"},
        {"-inf", "-inf", "cannot be read as a finite number"},
    };
    for (const Setting& setting : settings) {
        const std::string config = replaced(replaced(shippedFile("engine.cfg"), "Mouse Sensitivity=1\n",
                                                "Mouse Sensitivity=" + std::string(setting.sensitivity) + "\n"),
            "Volume Master=1\n", "Volume Master=" + std::string(setting.volume) + "\n");
        ASSERT_NE(config, shippedFile("engine.cfg"));
        TestHome home(config, shippedFile("controls.cfg"));
        RunningProgram program;
        EXPECT_EQ(playThenStop(program, home.dataFile("engine.log")), 0) << setting.sensitivity;
        const std::string in = " in '" + home.dataFile("engine.cfg") + "' ";
        const std::string log = home.readEngineLog();
        EXPECT_EQ(count(log,
                      "Warning: [Game] Mouse Sensitivity=" + std::string(setting.sensitivity) + in
                          + "cannot be read as a finite number; 1 is used instead.\n"),
            1u)
            << setting.sensitivity;
        EXPECT_EQ(count(log,
                      "Warning: [Audio] Volume Master=" + std::string(setting.volume) + in + setting.volumeProblem
                          + "; 1 is used instead.\n"),
            1u)
            << setting.volume;
        EXPECT_EQ(count(log, "The listener's gain must be zero or more."), 0u) << setting.volume;
        // The sensitivity is never written back unless set; the listener stores the gain it took.
        const std::string written = home.readEngineConfig();
        EXPECT_NE(written.find("\nMouse Sensitivity=" + std::string(setting.sensitivity) + "\n"), std::string::npos)
            << written;
        EXPECT_NE(written.find("\nVolume Master=1\n"), std::string::npos) << written;
    }
}

TEST(ControlsFile, NestedDeeperThanAnyRealFileIsKeptAsideAndNamed)
{
    // ({key: 1},), the key a tuple nested 500000 deep: an empty dictionary, an empty tuple
    // wrapped again and again, the value, the item stored, the whole wrapped in a tuple.
    const std::string nested = std::string("\x80\x02})") + std::string(499999, '\x85') + "K\x01s\x85.";
    TestHome home(shippedFile("engine.cfg"), nested);
    const std::string controls = home.dataFile("controls.cfg");
    RunningProgram program;
    EXPECT_EQ(playThenStop(program, home.dataFile("engine.log")), 0);
    EXPECT_EQ(program.standardError(), "");
    const std::string log = home.readEngineLog();
    EXPECT_EQ(count(log,
                  "Warning: Failed to read controls configuration: '" + controls + "' is kept as '" + controls
                      + ".damaged' and the default bindings are used: "),
        1u)
        << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_NE(log.find("UnpicklingError: refused: a key or set element nests tuples more than 100 deep"),
        std::string::npos);
    EXPECT_TRUE(readFile(controls + ".damaged") == nested) << "the player's file, kept whole";
}
