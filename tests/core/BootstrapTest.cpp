// The start-up before any engine exists: the data directory and the first-start copies of the
// default configuration files, in-process and through the real program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <fstream>
#include <functional>

#include "core/Bootstrap.h"
#include "core/Exceptions.h"
#include "support/TempDir.h"
#include "support/TestHome.h"

namespace fs = std::filesystem;
using tolva::test::readFile;
using tolva::test::TempDir;
using tolva::test::TestHome;

namespace {

// Every fatal report on stderr starts with this text, and expected lines are built from it.
const std::string FatalPrefix = "Brindlemoor: Fatal Error: ";

// status stays -1 unless the child exits normally.
struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs the built program in a child process, in the given working directory, with "HOME" set
/// to the given value or removed.
ProgramResult runProgram(const std::string& workingDirectory, const std::optional<std::string>& home)
{
    // The child's stdout and stderr go to files in this directory and are read back once the child
    // has finished.
    TempDir outputs;
    const std::string outPath = outputs.file("out.txt");
    const std::string errPath = outputs.file("err.txt");
    // The program is run from the built tree's bin folder, which is named by a macro fixed at
    // build time.
    const std::string program = std::string(TOLVA_TREE_DIR) + "/bin/spindlewake";

    // In the child, the working directory, the environment and the output streams are changed, and
    // then the program replaces the process.
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(workingDirectory.c_str()) != 0) {
            // _exit skips the atexit handlers and stdio flushing copied from the test process.
            // Status 120 marks a failed chdir, and 121 below marks an exec that returned.
            _exit(120);
        }
        if (home) {
            setenv("HOME", home->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Descriptors 1 and 2 are replaced, so the program's stdout and stderr both land in the
        // files.
        dup2(out, 1);
        dup2(err, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    ProgramResult result;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

std::string binDirectory()
{
    return std::string(TOLVA_TREE_DIR) + "/bin";
}

// A fixed sentinel text is returned when nothing is thrown, so a comparison with the expected
// message fails visibly.
std::string expectMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace

TEST(DataDirectory, IsHomeJoinedWithTheGamesFolder)
{
    TestHome home;
    // A trailing slash in HOME is not doubled, and an empty HOME gives a relative folder name.
    const std::map<std::string, std::string> cases = {
        {"/home/ann", "/home/ann/.spindlewake"},
        {"/home/ann/", "/home/ann/.spindlewake"},
        {"", ".spindlewake"},
    };
    for (const auto& [value, expected] : cases) {
        setenv("HOME", value.c_str(), 1);
        EXPECT_EQ(tolva::bootstrap::GetDataDirectory(), expected) << "HOME=" << value;
    }
}

TEST(DataDirectory, MissingHomeIsNamedInTheMessage)
{
    TestHome home;
    unsetenv("HOME");
    EXPECT_THROW(tolva::bootstrap::GetDataDirectory(), tolva::NotFoundException);
    EXPECT_EQ(expectMessage([] { tolva::bootstrap::GetDataDirectory(); }),
        "Value of environment variable HOME was not found.");
}

TEST(Bootstrap, FirstStartCopiesBothDefaultsAndASecondStartKeepsTheUsersFiles)
{
    TestHome home;
    // First start: both per-user files are missing, so both are copied from the defaults.
    tolva::bootstrap::Bootstrap(0, nullptr);

    // The tests run in the tree's bin/, so the defaults are ../cfg.
    for (const char* name : {"engine.cfg", "controls.cfg"}) {
        ASSERT_TRUE(fs::is_regular_file(home.dataFile(name))) << name;
        EXPECT_EQ(readFile(home.dataFile(name)), readFile(std::string("../cfg/") + name)) << name;
    }
    EXPECT_NE(readFile(home.dataFile("engine.cfg")).find("[Plugins Linux]"), std::string::npos);

    // With both files already present, a second start keeps the user's contents unchanged.
    home.writeDataFile("engine.cfg", "Console Enable=no\n[Edited]\nKey=Value\n");
    home.writeDataFile("controls.cfg", "mine");
    tolva::bootstrap::Bootstrap(0, nullptr);
    EXPECT_EQ(home.readEngineConfig(), "Console Enable=no\n[Edited]\nKey=Value\n");
    EXPECT_EQ(readFile(home.dataFile("controls.cfg")), "mine");
}

TEST(Bootstrap, MissingHomeDirectoryIsCreatedWithItsParents)
{
    TestHome home;
    // Neither folder exists yet, so creating the data directory must also create the folders above
    // it.
    const std::string deeper = home.path() + "/not/yet";
    setenv("HOME", deeper.c_str(), 1);
    tolva::bootstrap::Bootstrap(0, nullptr);
    EXPECT_TRUE(fs::is_regular_file(deeper + "/.spindlewake/engine.cfg"));
}

TEST(Bootstrap, DataDirectoryBlockedByAFileIsReported)
{
    TestHome home;
    const std::string blocked = home.path() + "/file";
    // HOME names a plain file, so no data directory can be made inside it.
    std::ofstream(blocked) << "not a folder";
    setenv("HOME", blocked.c_str(), 1);
    EXPECT_THROW(tolva::bootstrap::Bootstrap(0, nullptr), tolva::IOException);
    EXPECT_EQ(expectMessage([] { tolva::bootstrap::Bootstrap(0, nullptr); }),
        "Failed to create data directory " + blocked + "/.spindlewake.");
}

TEST(Bootstrap, PerUserPathThatIsAFolderIsNotAFile)
{
    TestHome home;
    // A folder where the per-user engine.cfg belongs is refused with InitialisationException
    // rather than copied over.
    fs::create_directories(home.dataFile("engine.cfg"));
    EXPECT_THROW(tolva::bootstrap::Bootstrap(0, nullptr), tolva::InitialisationException);
    EXPECT_EQ(expectMessage([] { tolva::bootstrap::Bootstrap(0, nullptr); }),
        "Configuration file " + home.dataFile("engine.cfg") + " is not a file.");
}

TEST(Bootstrap, FailedSecondCopyKeepsTheFirst)
{
    // A tree whose cfg folder lacks controls.cfg.
    TempDir tree;
    // Only engine.cfg is in the defaults, and bin is the working directory so that ../cfg resolves
    // into this tree.
    tree.write("cfg/engine.cfg", "[Resources]\n");
    fs::create_directories(tree.file("bin"));
    TestHome home;
    const fs::path previous = fs::current_path();
    fs::current_path(tree.file("bin"));

    const std::string message = expectMessage([] { tolva::bootstrap::Bootstrap(0, nullptr); });
    // The working directory is restored before any expectation, so a failure does not leave the
    // process inside the temporary tree.
    fs::current_path(previous);

    EXPECT_EQ(message, "Failed to copy config file controls.cfg.");
    // The copy of engine.cfg that already succeeded stays, and no partial controls.cfg is left
    // behind.
    EXPECT_EQ(home.readEngineConfig(), "[Resources]\n");
    EXPECT_FALSE(fs::exists(home.dataFile("controls.cfg")));
}

TEST(ProgramStart, MissingHomeGivesOneLineAndStatusOne)
{
    TempDir cwd;
    // Run from bin, where the defaults exist, but with HOME removed.
    const ProgramResult result = runProgram(binDirectory(), std::nullopt);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, FatalPrefix + "Value of environment variable HOME was not found.\n");
    EXPECT_EQ(result.out, "");
}

TEST(ProgramStart, NoDefaultsBesideTheWorkingDirectory)
{
    TempDir cwd;
    TempDir home;
    // From an empty working directory, ../cfg holds no defaults; the data directory is still
    // created before the first copy fails.
    const ProgramResult result = runProgram(cwd.path(), home.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, FatalPrefix + "Failed to copy config file engine.cfg.\n");
    EXPECT_TRUE(fs::is_directory(home.file(".spindlewake")));
    EXPECT_FALSE(fs::exists(home.file(".spindlewake/engine.cfg")));
}

TEST(ProgramStart, PerUserConfigurationThatIsAFolder)
{
    TempDir home;
    fs::create_directories(home.file(".spindlewake/engine.cfg"));
    const ProgramResult result = runProgram(binDirectory(), home.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.err, FatalPrefix + "Configuration file " + home.file(".spindlewake/engine.cfg") + " is not a file.\n");
}

TEST(ProgramStart, UnusableHomeIsReported)
{
    TempDir home;
    const std::string blocked = home.write("plain-file", "x");
    const ProgramResult result = runProgram(binDirectory(), blocked);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, FatalPrefix + "Failed to create data directory " + blocked + "/.spindlewake.\n");
}

TEST(ProgramStart, ALinkInPlaceOfTheConfigurationThatLeadsNowhereIsNamedWithWhereItLeads)
{
    TempDir home;
    const std::string link = home.file(".spindlewake/engine.cfg");
    const std::string target = home.file("gone/engine.cfg");
    fs::create_directories(home.file(".spindlewake"));
    // A link that leads to a missing file stands where the per-user engine.cfg belongs.
    fs::create_symlink(target, link);
    const ProgramResult result = runProgram(binDirectory(), home.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, FatalPrefix + "Failed to copy config file engine.cfg.\n");
    // stderr gets only the short fatal line; the detailed reason, naming the link's target, goes
    // to engine.log and to its console echo on stdout.
    const std::string line = "Error: Cannot copy '" + binDirectory() + "/../cfg/engine.cfg' to '" + link
        + "': it is a link to '" + target + "', which cannot be opened: No such file or directory.\n";
    EXPECT_EQ(readFile(home.file(".spindlewake/engine.log")), line);
    EXPECT_EQ(result.out, line) << "the console's echo";
    // The link is left as it was, and the folder it points into is not created.
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_FALSE(fs::exists(home.file("gone")));
}
