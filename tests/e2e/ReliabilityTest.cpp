// The real program on the shipped data when things go wrong: a damaged archive among its
// resources, configuration files damaged by hand, and Ctrl-C or SIGTERM while it runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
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

// Every fatal message begins with this text on standard error. Tests either compare whole lines
// built from it or require that it is absent.
const std::string FatalPrefix = "Brindlemoor: Fatal Error: ";
// Written once the console's window exists: the engine is built and about to run.
const std::string EngineBuilt = "Successfully completed loading of GUI layout from 'gui/layouts/ConsoleWindow.layout'";
// How long waitForText polls engine.log for the built-engine line before the start counts as
// failed.
const double StartSeconds = 60.0;
// Passed to waitForExit. When it runs out, the program is killed and -1 is returned, so a hang
// fails a test instead of blocking it.
const double EndSeconds = 60.0;

/// Runs the program until the engine is built, then ends it with the signal.
/// @return the exit status
int runUntilSignal(const TestHome& home, int signal)
{
    // Started at construction with no extra environment; the TestHome built before it holds the
    // data folder whose files are read below.
    RunningProgram program;
    // If the program ends before the line appears, waitForText returns at once, so a start that
    // dies early fails fast rather than after 60 seconds.
    if (!program.waitForText(home.dataFile("engine.log"), EngineBuilt, StartSeconds)) {
        ADD_FAILURE() << "the engine was not built; standard error: " << program.standardError();
        // Still reaps the program, so the status is its real one (or -1 after a kill) and the
        // destructor has nothing left to kill.
        return program.waitForExit(EndSeconds);
    }
    program.sendSignal(signal);
    const int status = program.waitForExit(EndSeconds);
    // An orderly stop prints no fatal message. Without this check, a shutdown that failed on the
    // way but still exited 0 would pass.
    EXPECT_EQ(program.standardError().find(FatalPrefix), std::string::npos) << program.standardError();
    return status;
}

} // namespace

// Each row replaces the archive that the shipped engine.cfg names with damaged content in a
// temporary folder. The start must end with status 1 and one exact fatal line, the same message
// must appear as an error line in the log, and engine.cfg must be left byte for byte.
TEST(DamagedArchive, EndsTheStartWithAFatalMessageNamingTheArchive)
{
    const std::string shipped = readFile(std::string(TOLVA_TREE_DIR) + "/media/spindlewake.7z");
    // The rows take bytes from offset 32 onward and half the file, so the archive must be longer
    // than that; substr(32) would throw on a shorter one.
    ASSERT_GT(shipped.size(), 100u);
    // The unfinished row keeps the file's size: 8 original bytes, 24 zero bytes covering offsets 8
    // to 31, then the original bytes from 32 on.
    const std::vector<std::pair<std::string, std::string>> damages = {
        {"not an archive", "This is a text file, not a 7z archive.\n"},
        {"cut short", shipped.substr(0, shipped.size() / 2)},
        {"empty", ""},
        // What 7z leaves while it packs, or when it is stopped: the start header comes last.
        {"unfinished", shipped.substr(0, 8) + std::string(24, '\0') + shipped.substr(32)},
    };
    // Each row gets its own folders and home, so nothing one run writes is seen by the next.
    for (const auto& [damage, content] : damages) {
        TempDir media;
        const std::string archive = media.write("spindlewake.7z", content);
        // If the shipped LZMA line ever differs, replaced leaves the config unchanged and the
        // intact archive loads; the status check then fails instead of testing nothing.
        const std::string config
            = replaced(shippedFile("engine.cfg"), "LZMA=../media/spindlewake.7z", "LZMA=" + archive);
        TestHome home(config, shippedFile("controls.cfg"));
        RunningProgram program;
        // Status 1 is the program's own exit. A signal end would give 128 plus the signal, and a
        // hang would give -1.
        EXPECT_EQ(program.waitForExit(EndSeconds), 1) << damage;
        const std::string error = program.standardError();
        const std::string message
            = "Failed to open resource location " + archive + " (LZMA): " + archive + " is not a valid LZMA archive.";
        EXPECT_EQ(error, FatalPrefix + message + "\n") << damage;
        // The log line carries text before ": Error: ", so only from there on is matched.
        EXPECT_NE(home.readEngineLog().find(": Error: " + message + "\n"), std::string::npos) << damage;
        // A refused start must not write its configuration back.
        EXPECT_EQ(home.readEngineConfig(), config) << damage;
    }
}

// The damaged block lets the archive open but no entry in it be read. The start must end with
// status 1 and one line naming the unreadable entries in order, after the graphics module has shut
// down.
TEST(DamagedArchive, DataThatCannotBeReadIsNamedAndTheProgramEndsInOrder)
{
    // The headers are intact, so the archive opens; its one solid block of packed data is not.
    std::string damaged = readFile(std::string(TOLVA_TREE_DIR) + "/media/spindlewake.7z");
    // Bytes 1000 to 1063 are changed below, so the file must reach well past them.
    ASSERT_GT(damaged.size(), 4000u);
    for (std::size_t at = 1000; at < 1064; ++at) {
        // XOR with a nonzero constant changes each of the 64 bytes while keeping the file's size
        // and every other byte.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
    }
    TempDir media;
    const std::string archive = media.write("spindlewake.7z", damaged);
    const std::string config = replaced(shippedFile("engine.cfg"), "LZMA=../media/spindlewake.7z", "LZMA=" + archive);
    TestHome home(config, shippedFile("controls.cfg"));
    RunningProgram program;
    EXPECT_EQ(program.waitForExit(EndSeconds), 1);
    // One line, and nothing the sound library says about a device left open at exit. The scripts
    // of the block that were skipped at the start are named first.
    const auto entry = [&](const std::string& name) {
        return "The entry '" + name + "' of '" + archive + "' (LZMA) could not be read.";
    };
    // Exact text: the two skipped entries joined by spaces, then the loader's failure and the
    // entry it could not read, all on one line with one newline.
    EXPECT_EQ(program.standardError(),
        FatalPrefix + entry("Level.material") + " " + entry("Level.particle")
            + " Failed to install python OGRE resource loader. " + entry("scripts/game/OgreLoader.py") + "\n");
    // The shutdown of the graphics module writes this line, so finding it shows that the end ran
    // in order and not by an abrupt exit.
    EXPECT_NE(home.readEngineLog().find("Average FPS: "), std::string::npos) << "the graphics module was shut down";
    EXPECT_EQ(home.readEngineConfig(), config);
}

// Three locations that exist but are of the wrong kind. Each must end the start with status 1 and
// a fatal line naming the path and the location type, leaving engine.cfg as written.
TEST(ResourceLocation, OneThatIsNoArchiveFileOrNoFolderIsNamedAndRefused)
{
    struct Row {
        const char* what;
        const char* type;
        bool pipe; ///< a named pipe, else a plain file
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"archive that is a named pipe", "LZMA", true, " is not a valid LZMA archive."},
        {"folder that is a named pipe", "FileSystem", true, " is not a folder."},
        {"folder that is a file", "FileSystem", false, " is not a folder."},
    };
    for (const Row& row : rows) {
        TempDir media;
        // file() only names a path; the row then makes either a pipe or a plain file there.
        const std::string location = media.file("location");
        if (row.pipe) {
            // A FIFO nobody writes to: opening it for reading blocks until a writer comes, which
            // is what a start must not do.
            ASSERT_EQ(mkfifo(location.c_str(), 0600), 0);
        } else {
            media.write("location", "a file\n");
        }
        // Inserted right after the section header, so it is the first location [Resources] lists.
        const std::string config = replaced(
            shippedFile("engine.cfg"), "[Resources]\n", "[Resources]\n" + std::string(row.type) + "=" + location + "\n");
        TestHome home(config, shippedFile("controls.cfg"));
        RunningProgram program;
        // A start that waits on the pipe would not end, not even with a signal.
        if (!program.waitForText(program.errorFile(), FatalPrefix, 10.0)) {
            program.sendSignal(SIGTERM);
        }
        EXPECT_EQ(program.waitForExit(EndSeconds), 1) << row.what;
        EXPECT_EQ(program.standardError(),
            FatalPrefix + "Failed to open resource location " + location + " (" + row.type + "): " + location + row.reason
                + "\n")
            << row.what;
        EXPECT_EQ(home.readEngineConfig(), config) << row.what;
    }
}

TEST(StopSignal, ShutsTheProgramDownInOrderAndWritesTheConfigurationBack)
{
    // Each stop signal must end the run with status 0 and the configuration written back from the
    // engine's settings.
    for (const int signal : {SIGINT, SIGTERM}) {
        TestHome home;
        // Written back from the engine's own settings, the file loses this comment.
        const std::string config = "# placed by the test\n" + shippedFile("engine.cfg");
        home.writeEngineConfig(config);
        EXPECT_EQ(runUntilSignal(home, signal), 0) << strsignal(signal);
        const std::string written = home.readEngineConfig();
        // The comment gone shows that the file was rewritten. [Resources] still being there shows
        // the rewrite kept the sections, and the plugin line in the log shows the plugins were
        // unloaded.
        EXPECT_EQ(written.find("# placed by the test"), std::string::npos) << strsignal(signal);
        EXPECT_NE(written.find("[Resources]"), std::string::npos) << strsignal(signal);
        EXPECT_NE(home.readEngineLog().find("Uninstalling plugin: LZMA"), std::string::npos) << strsignal(signal);
    }
}

// Each row is a damaged engine.cfg. The fatal line must start as given, be one line, quote
// engine.cfg's path exactly when namesTheFile is set, and leave the file untouched. When a log
// line is given, it must appear exactly once.
TEST(DamagedConfiguration, EngineFileEndsTheStartWithAFatalMessageAndStaysAsItWas)
{
    const std::string shipped = shippedFile("engine.cfg");
    const std::string plugins = "Failed to load engine plugins. ";
    struct Damage {
        const char* name;
        std::string content;
        std::string message; ///< the start of the fatal message
        // Whether the fatal line holds engine.cfg's full path in single quotes.
        bool namesTheFile;
        std::string logLine = ""; ///< a line the log holds once, '<file>' standing for engine.cfg's path
    };
    // The cut rows stop a few characters into a match. For example, find("PluginFolder=") + 5
    // keeps "Plugi", and find("RenderSystem_GL") + 10 keeps "RenderSyst", the name the expected
    // message quotes. The two rows from the same literal differ only in length: the 12-byte one
    // takes in the literal's terminating NUL.
    const std::vector<Damage> damages = {
        {"cut short", shipped.substr(0, shipped.find("PluginFolder=") + 5), plugins + "There is no 'PluginFolder'",
            true},
        {"cut in a value", shipped.substr(0, shipped.find("RenderSystem_GL") + 10),
            plugins + "Could not load plug-in '../lib/plugins/RenderSyst' (RenderPlugin", true},
        {"not text", std::string("\x89\x03\xfe[\x7f]\n\xc3=\xff\x01", 11),
            plugins + "There is no section [Plugins Linux]", true},
        {"not text, with a NUL byte", std::string("\x89\x03\xfe[\x7f]\n\xc3=\xff\x01", 12),
            "Failed to load engine configuration file. Failed to open configuration file: Line 2 ", true},
        {"emptied", "", plugins + "There is no section [Plugins Linux]", true},
        {"section bracket lost", replaced(shipped, "[Resources]", "[Resources"),
            "Failed to load resource configurations.", false,
            "Warning: Line 12 of '<file>', '[Resources', lacks the ']' that ends a section header: it starts no "
            "section, "
            "and the lines below it stay in the section above it."},
        // The GUI's font folder is among the locations lost; the start fails on what needed it.
        {"cut off in [Resources]", shipped.substr(0, 300),
            "layout loading has been aborted since no WindowFactory is available for 'Tolva2/FrameWindow'", false,
            "Error: The GUI file 'DejaVuSans.ttf' is in none of the resource locations that section [Resources] of "
            "'<file>' names."},
        {"the level's archive lost from [Resources]", replaced(shipped, "LZMA=../media/spindlewake.7z\n", ""),
            "Failed to install python OGRE resource loader.", false,
            "Error: The game script 'scripts/game/OgreLoader.py' is in none of the resource locations that section "
            "[Resources] of '<file>' names."},
        {"NUL byte", replaced(shipped, "[OpenGL]", std::string("[Open\0GL]", 9)),
            "Failed to load engine configuration file. Failed to open configuration file: Line ", true},
    };
    for (const Damage& damage : damages) {
        // Only engine.cfg is damaged; the controls are the shipped ones.
        TestHome home(damage.content, shippedFile("controls.cfg"));
        RunningProgram program;
        EXPECT_EQ(program.waitForExit(EndSeconds), 1) << damage.name;
        // One line: the reason is part of it, not a line of its own.
        const std::string error = program.standardError();
        // rfind with position 0 can only match at the start, so this is a starts-with test.
        EXPECT_EQ(error.rfind(FatalPrefix + damage.message, 0), 0u) << damage.name << ": " << error;
        // The first newline must be the last character: the reason shares the fatal line.
        EXPECT_EQ(error.find('\n'), error.size() - 1) << damage.name << ": " << error;
        EXPECT_EQ(error.find("'" + home.dataFile("engine.cfg") + "'") != std::string::npos, damage.namesTheFile)
            << damage.name << ": " << error;
        EXPECT_EQ(home.readEngineConfig(), damage.content) << damage.name;
        if (!damage.logLine.empty()) {
            const std::string line = replaced(damage.logLine, "<file>", home.dataFile("engine.cfg")) + "\n";
            const std::string log = home.readEngineLog();
            const std::size_t at = log.find(line);
            // Found, and no second copy after the first, so the warning or error was logged only
            // once.
            EXPECT_TRUE(at != std::string::npos && log.find(line, at + 1) == std::string::npos)
                << damage.name << ": " << line;
        }
    }
}

// Each row appends a [View] section to the shipped engine.cfg. The start must end with status 1
// and a fatal line naming the setting, with defaults marked when a default takes part, and the
// file path.
TEST(DamagedConfiguration, AWorldSettingTheCameraCannotTakeEndsTheStartNamingIt)
{
    struct Setting {
        const char* section;
        const char* line;
        std::string named; ///< the setting the message names
    };
    const std::vector<Setting> settings = {
        {"View", "FOVy=180", "[View] FOVy=180"},
        {"View", "FOVy=1e30", "[View] FOVy=1e30"},
        {"View", "FOVy=0", "[View] FOVy=0"},
        {"View", "NearZ=-1", "[View] NearZ=-1"},
        {"View", "NearZ=1e30\nFarZ=0", "[View] NearZ=1e30"},
        {"View", "FarZ=0.5", "[View] FarZ=0.5"},
        {"View", "NearZ=1000", "[View] FarZ=600 (the default)"},
        {"View", "Aspect=0", "[View] Aspect=0"},
        // Too small for the view's depth (which the level's shadows make endless).
        {"View", "NearZ=1e-35", "[View] NearZ=1e-35, FarZ=600 (the default)"},
        {"View", "NearZ=1e-38\nFarZ=1000", "[View] NearZ=1e-38, FarZ=1000"},
        // A near far plane does not make that depth any shorter.
        {"View", "NearZ=1e-35\nFarZ=1", "[View] NearZ=1e-35, FarZ=1"},
        // The camera's collision sphere would reach the near plane's corners beyond 1e15.
        {"View", "NearZ=1e15\nFarZ=0", "[View] NearZ=1e15, FOVy=45 (the default), Aspect=1.33333 (the default)"},
        {"View", "NearZ=1e14\nFarZ=0\nFOVy=179", "[View] NearZ=1e14, FOVy=179, Aspect=1.33333 (the default)"},
    };
    for (const Setting& setting : settings) {
        // A row with two lines sets both values in the same appended section.
        const std::string config = shippedFile("engine.cfg") + "[" + setting.section + "]\n" + setting.line + "\n";
        TestHome home(config, shippedFile("controls.cfg"));
        RunningProgram program;
        EXPECT_EQ(program.waitForExit(EndSeconds), 1) << setting.line;
        const std::string error = program.standardError();
        // Only the part up to the file path and ": " is fixed; the reason after it is not checked.
        EXPECT_EQ(error.rfind(FatalPrefix + "Failed to load world configurations. " + setting.named + " in '"
                      + home.dataFile("engine.cfg") + "': ",
                      0),
            0u)
            << error;
        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
        // A refused world setting must not cause a write-back either.
        EXPECT_EQ(home.readEngineConfig(), config) << setting.line;
    }
}

// Values just inside the limits the previous test refuses: 1e-30 lies above the 1e-35 refused
// there, and 1e7 with FarZ=0 lies below the refused 1e14 and 1e15. The level must be built and
// keep running until SIGTERM, and then end with status 0 and no fatal line.
TEST(DamagedConfiguration, NearClipDistancesAtTheEdgesOfTheCheckStillPlay)
{
    for (const char* view : {"NearZ=1e-30", "NearZ=1e7\nFarZ=0"}) {
        const std::string config = shippedFile("engine.cfg") + "[View]\n" + view + "\n";
        TestHome home(config, shippedFile("controls.cfg"));
        RunningProgram program;
        // The level's frames go by: a view the scene cannot bound ends the program in the first.
        EXPECT_TRUE(program.waitForText(home.dataFile("engine.log"), "Level: built", StartSeconds))
            << view << ": " << program.standardError();
        // Two seconds of frames, so a check that fails only once frames are drawn would have ended
        // the program with status 1.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        program.sendSignal(SIGTERM);
        EXPECT_EQ(program.waitForExit(EndSeconds), 0) << view << ": " << program.standardError();
        EXPECT_EQ(program.standardError().find(FatalPrefix), std::string::npos) << program.standardError();
    }
}

// HOME itself holds a comma. The game must build its engine with its data folder under that path,
// then stop with status 0.
TEST(DataDirectory, AHomeFolderWithCommasInItsPathStartsTheGame)
{
    for (const char* folder : {"a,b", "x,true"}) {
        TempDir parent;
        const std::string home = parent.path() + "/" + folder;
        fs::create_directories(home);
        // The only extra variable is HOME, so the data folder, and with it the log polled below,
        // sits under the new home.
        RunningProgram program({{"HOME", home}});
        EXPECT_TRUE(program.waitForText(home + "/.spindlewake/engine.log", EngineBuilt, StartSeconds))
            << folder << ": " << program.standardError();
        program.sendSignal(SIGTERM);
        EXPECT_EQ(program.waitForExit(EndSeconds), 0) << folder << ": " << program.standardError();
        EXPECT_EQ(program.standardError().find(FatalPrefix), std::string::npos) << program.standardError();
    }
}

// Each damaged controls.cfg must still let the game start and end in order on SIGTERM, writing
// engine.cfg back.
TEST(DamagedConfiguration, ControlsFileLeavesTheGameRunning)
{
    const std::string shipped = shippedFile("controls.cfg");
    const std::vector<std::pair<std::string, std::string>> damages = {
        {"cut short", shipped.substr(0, shipped.size() / 2)},
        {"not a pickle", "Forward = W\n"},
        {"emptied", ""},
    };
    for (const auto& [damage, content] : damages) {
        TestHome home(shippedFile("engine.cfg"), content);
        EXPECT_EQ(runUntilSignal(home, SIGTERM), 0) << damage;
        // Checks that engine.cfg still holds [Resources] after the run, so a damaged controls file
        // left the engine's configuration whole.
        EXPECT_NE(home.readEngineConfig().find("[Resources]"), std::string::npos) << damage;
    }
}
