// The levels an author starts from, played by the real program with an engine.cfg that names them:
// the example level from its folder and from an archive packed by the 7z tool's defaults, and the
// guide's hello world from the files the guide shows. After 200 of the game's frames the window, on
// an X server of the test's own, shows the level's own colour where the level puts it: the
// example's lantern hangs above the horizon, held there by its gravity map; the hello world's cube
// stands in the middle.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "GameWindow.h"
#include "RunningProgram.h"
#include "support/TempDir.h"
#include "tests/input/ChildProcess.h"

using tolva::test::onceGameClassIsMade;
using tolva::test::GameWindow;
using tolva::test::OwnXServer;
using tolva::test::Picture;
using tolva::test::readFile;
using tolva::test::replaced;
using tolva::test::RunningProgram;
using tolva::test::shippedFile;
using tolva::test::TempDir;
using tolva::test::xClient;

namespace {

const int PlayedFrames = 200;
const std::string Played = "played " + std::to_string(PlayedFrames) + " frames";
// Starting, building the level and playing the frames, with room for a busy machine (a quiet run
// takes a few seconds).
#if defined(__SANITIZE_ADDRESS__)
const double RunSeconds = 400.0;
#else
const double RunSeconds = 120.0;
#endif
const std::string Example = std::string(TOLVA_SOURCE_DIR) + "/examples/lantern";

/// Python run at the interpreter's start: once the game script's module is made, its Game class
/// says in the log when it has played the frames.
std::string sayWhenPlayed()
{
    return "import builtins, sys\n"
           "def countFrames(cls):\n"
           "    frame = cls.frame\n"
           "    def counted(self, seconds):\n"
           "        frame(self, seconds)\n"
           "        self.framesPlayed = getattr(self, 'framesPlayed', 0) + 1\n"
           "        if self.framesPlayed == " + std::to_string(PlayedFrames) + ":\n"
           "            print('" + Played + "')\n"
           "    cls.frame = counted\n"
           + onceGameClassIsMade("countFrames");
}

/// The files the guide's hello world shows (each a line "`~/hello/<path>`:" over a fenced block),
/// written below the folder, with the game's loader copied beside them as the guide says.
/// @return how many files the guide shows
int writeHelloWorld(const TempDir& folder)
{
    const std::string guide = readFile(TOLVA_SOURCE_DIR "/docs/authoring.md");
    const std::size_t start = guide.find("## Hello world");
    std::istringstream lines(guide.substr(start, guide.find("\n## ", start + 1) - start));
    const std::string prefix = "`~/hello/";
    std::string line;
    std::string path;
    int written = 0;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + 2 && line.substr(line.size() - 2) == "`:") {
            path = line.substr(prefix.size(), line.size() - prefix.size() - 2);
        } else if (!path.empty() && line.rfind("```", 0) == 0) {
            std::string content;
            while (std::getline(lines, line) && line.rfind("```", 0) != 0) {
                content += line + "\n";
            }
            folder.write(path, content);
            path.clear();
            ++written;
        }
    }
    folder.write("scripts/game/OgreLoader.py", readFile(TOLVA_SOURCE_DIR "/data/media/scripts/game/OgreLoader.py"));
    return written;
}

bool isLanternGlow(const std::uint8_t* p)
{
    return p[0] > 150 && p[2] > 150 && p[1] < 100;
}

bool isHelloRed(const std::uint8_t* p)
{
    return p[0] > 120 && p[1] < 60 && p[2] < 60;
}

/// Where the pixels of a colour lie in a picture: their share of it and their centre, as fractions
/// of the width and height.
struct Spot {
    double share = 0.0;
    double x = -1.0;
    double y = -1.0;
};

Spot spotOf(const Picture& picture, bool (*colour)(const std::uint8_t*))
{
    double count = 0.0;
    double sumX = 0.0;
    double sumY = 0.0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (colour(picture.at(x, y))) {
                ++count;
                sumX += x;
                sumY += y;
            }
        }
    }
    Spot spot;
    if (count > 0) {
        spot.share = count / (static_cast<double>(picture.width) * picture.height);
        spot.x = sumX / count / picture.width;
        spot.y = sumY / count / picture.height;
    }
    return spot;
}

struct AuthorsLevel {
    const char* name;
    const char* what;
    /// The engine.cfg that names the level, which the function puts in the folder when needed.
    std::function<std::string(const TempDir& folder)> engineConfig;
    bool (*colour)(const std::uint8_t*);
    double minimumShare;
    double left, right, top, bottom;
};

void PrintTo(const AuthorsLevel& level, std::ostream* out)
{
    *out << level.what;
}

std::string exampleFromFolder(const TempDir&)
{
    return replaced(readFile(Example + "/engine.cfg"), "FileSystem=../../examples/lantern/level",
        "FileSystem=" + Example + "/level");
}

std::string exampleFromDefaultArchive(const TempDir& folder)
{
    const std::string archive = folder.file("lantern.7z");
    const std::string pack = "cd '" + Example + "/level' && 7z a -bd -bso0 '" + archive + "' .";
    if (std::system(pack.c_str()) != 0) {
        return std::string();
    }
    return replaced(readFile(Example + "/engine.cfg"), "FileSystem=../../examples/lantern/level", "LZMA=" + archive);
}

std::string helloWorldAsTheGuideShows(const TempDir& folder)
{
    if (writeHelloWorld(folder) != 4) {
        return std::string();
    }
    return replaced(shippedFile("engine.cfg"), "LZMA=../media/spindlewake.7z", "FileSystem=" + folder.path());
}

class AuthorsLevelPlayed : public testing::TestWithParam<AuthorsLevel> { };

TEST_P(AuthorsLevelPlayed, ShowsItsOwnColourWhereTheLevelPutsItAfter200Frames)
{
    const AuthorsLevel& level = GetParam();
    const TempDir folder;
    const std::string config = level.engineConfig(folder);
    ASSERT_NE(config.find("[Resources]"), std::string::npos) << "the level's engine.cfg is made";
    TempDir home;
    home.write(".spindlewake/engine.cfg", config);
    TempDir scripts;
    scripts.write("sitecustomize.py", sayWhenPlayed());

    const OwnXServer server;
    ASSERT_FALSE(server.display().empty()) << "the test's X server starts";
    setenv("DISPLAY", server.display().c_str(), 1);
    // A window manager, so that the window can be found and raised as a player's desktop does.
    xClient("(openbox >/dev/null 2>&1 &)");
    RunningProgram program({{"HOME", home.path()}, {"PYTHONPATH", scripts.path()}});
    const std::string log = home.file(".spindlewake/engine.log");
    ASSERT_TRUE(program.waitForText(log, Played, RunSeconds)) << program.standardError() << readFile(log);
    const GameWindow window(home.file("shot.ppm"));
    ASSERT_TRUE(window.isFound());
    const Picture picture = window.screenshot();
    ASSERT_FALSE(picture.rgb.empty()) << "the window's pixels are read";
    program.sendSignal(SIGTERM);
    EXPECT_EQ(program.waitForExit(RunSeconds), 0) << program.standardError();

    const Spot spot = spotOf(picture, level.colour);
    EXPECT_GE(spot.share, level.minimumShare) << "the level's colour is seen";
    EXPECT_TRUE(spot.x >= level.left && spot.x <= level.right && spot.y >= level.top && spot.y <= level.bottom)
        << "the level's colour is centred at (" << spot.x << ", " << spot.y << ") of the window";
    EXPECT_EQ(readFile(log).find("Traceback"), std::string::npos) << "the scripts run without an error\n"
                                                                  << readFile(log);
    EXPECT_EQ(readFile(log).find("which places no game objects"), std::string::npos) << "every child is placed";
}

// The lantern (a 1-unit cube 14 units from the camera) covers over 0.6% of the window above the
// horizon; fallen to the floor it is behind the sphere. The cube of the hello world fills the middle.
INSTANTIATE_TEST_SUITE_P(Levels, AuthorsLevelPlayed,
    testing::Values(AuthorsLevel {"ExampleFromFolder", "the example from its folder", exampleFromFolder, isLanternGlow,
                        0.003, 0.4, 0.65, 0.08, 0.3},
        AuthorsLevel {"ExampleFromDefaultArchive", "the example from a 7z archive packed with the tool's defaults",
            exampleFromDefaultArchive, isLanternGlow, 0.003, 0.4, 0.65, 0.08, 0.3},
        AuthorsLevel {"HelloWorldOfTheGuide", "the guide's hello world", helloWorldAsTheGuideShows, isHelloRed, 0.05,
            0.35, 0.65, 0.35, 0.65}),
    [](const testing::TestParamInfo<AuthorsLevel>& info) { return std::string(info.param.name); });

} // namespace
