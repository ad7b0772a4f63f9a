// The real program on the shipped archive repacked as a player or modder may, with one entry
// damaged: stored and not solid (every entry's bytes lie in the file as they are and only the
// damaged entry fails its check, 8 of its bytes flipped), or packed as `7z a` packs by default
// (one compressed solid block, where a flipped byte spoils every later entry of the block).
// Whatever the entry holds, the game either plays on, naming the damaged entry in one "Warning: "
// line of the log (an entry it can go without: music, materials), or ends with the fatal line
// naming the entry and its archive, in order, with the player's files kept. A game that plays
// takes the gem (the sphere is put at the updraft's foot), so that what the level reads only then
// is read too, and stops itself a number of its own frames later.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RunningProgram.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using tolva::test::onceGameClassIsMade;
using tolva::test::readFile;
using tolva::test::RunningProgram;
using tolva::test::shippedFile;
using tolva::test::replaced;
using tolva::test::TempDir;

namespace {

const std::string FatalPrefix = "Brindlemoor: Fatal Error: ";
// Dropped when the program writes engine.cfg back; kept when it leaves the player's file alone.
const std::string Comment = "# the player's own settings\n";
const int PlayedFrames = 20;
// Game seconds within which the updraft carries the sphere from its foot to the gem (about two).
const int GemSeconds = 30;
#if defined(__SANITIZE_ADDRESS__)
const double RunSeconds = 200.0;
#else
const double RunSeconds = 60.0;
#endif

/// The line of the log that names an entry of an archive that cannot be read.
std::string unreadable(const std::string& entry, const std::string& archive)
{
    return "The entry '" + entry + "' of '" + archive + "' (LZMA) could not be read.";
}

/// Python run at the interpreter's start: once the game script's module is made, its Game class
/// puts the sphere at the updraft's foot, and stops the engine once it has played the frames
/// after the gem was taken (or, without the gem, after the seconds the updraft takes). A statement
/// given runs in the tenth frame, after "playing on" is printed.
std::string stopAfterFrames(const std::string& inTenthFrame = "pass")
{
    return "import builtins, sys\n"
           "def countFrames(cls):\n"
           "    frame = cls.frame\n"
           "    def counted(self, seconds):\n"
           "        if getattr(self, 'framesPlayed', 0) == 0:\n"
           "            from TolvaValues.Ogre import Vector3\n"
           "            self.sphere.setPosition(Vector3(0, 1, -8))\n"
           "        frame(self, seconds)\n"
           "        self.framesPlayed = getattr(self, 'framesPlayed', 0) + 1\n"
           "        self.secondsPlayed = getattr(self, 'secondsPlayed', 0.0) + seconds\n"
           "        if self.framesPlayed == 10:\n"
           "            print('playing on')\n"
           "            " + inTenthFrame + "\n"
           "        if self.level.gemTaken and not hasattr(self, 'gemFrame'):\n"
           "            self.gemFrame = self.framesPlayed\n"
           "            print('took the gem')\n"
           "        afterGem = self.framesPlayed >= getattr(self, 'gemFrame', 10**9) + " + std::to_string(PlayedFrames) + "\n"
           "        if not hasattr(self, 'stopAsked') and (afterGem or self.secondsPlayed > " + std::to_string(GemSeconds) + "):\n"
           "            self.stopAsked = True\n"
           "            print('played the frames')\n"
           "            import TolvaEngine\n"
           "            TolvaEngine.TolvaSingleton.getInstance().stop(False)\n"
           "    cls.frame = counted\n"
           + onceGameClassIsMade("countFrames");
}

ino_t inode(const std::string& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

/// The shipped archive repacked stored and not solid, with the place of each entry's bytes.
class StoredArchive {
public:
    /// extra: files added to the shipped ones, name -> content.
    explicit StoredArchive(const std::map<std::string, std::string>& extra = {})
    {
        const std::string unpacked = mFolder.file("unpacked");
        const std::string archive = mFolder.file("stored.7z");
        const std::string unpack = "cd '" + mFolder.path() + "' && 7z x -bd -y -bso0 -o'" + unpacked + "' '"
            + TOLVA_TREE_DIR + "/media/spindlewake.7z'";
        mValid = std::system(unpack.c_str()) == 0;
        for (const auto& [name, content] : extra) {
            mFolder.write("unpacked/" + name, content);
        }
        const std::string repack = "cd '" + unpacked + "' && 7z a -t7z -mx=0 -ms=off -bd -y -bso0 '" + archive + "' .";
        mValid = mValid && std::system(repack.c_str()) == 0;
        mBytes = readFile(archive);
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(unpacked)) {
            if (!file.is_regular_file()) {
                continue;
            }
            const std::string name = fs::relative(file.path(), unpacked).string();
            const std::string content = readFile(file.path().string());
            const std::string::size_type at = mBytes.find(content);
            // Stored, each entry's bytes appear once, as they are.
            if (content.empty() || at == std::string::npos || mBytes.find(content, at + 1) != std::string::npos) {
                mValid = false;
                continue;
            }
            mEntries[name] = {at, content.size()};
        }
        mValid = mValid && !mEntries.empty();
    }

    bool isValid() const { return mValid; }

    std::vector<std::string> getEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : mEntries) {
            names.push_back(entry.first);
        }
        return names;
    }

    std::size_t getSize(const std::string& entry) const { return mEntries.at(entry).second; }

    /// The archive with 8 bytes of the entry flipped, starting at offset (moved back to fit).
    std::string damaged(const std::string& entry, std::size_t offset) const
    {
        const auto [at, size] = mEntries.at(entry);
        const std::size_t count = std::min<std::size_t>(8, size);
        offset = std::min(offset, size - count);
        std::string bytes = mBytes;
        for (std::size_t i = at + offset; i < at + offset + count; ++i) {
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        }
        return bytes;
    }

private:
    TempDir mFolder;
    std::string mBytes;
    std::map<std::string, std::pair<std::size_t, std::size_t>> mEntries;
    bool mValid = false;
};

/// The shipped archive repacked as `7z a` packs by default: one solid block, compressed. The
/// entries of the block cannot be told apart in its packed bytes, so a damaged entry is made by
/// flipping the first packed byte whose damage the 7z command finds in that entry and not before.
class SolidArchive {
public:
    SolidArchive()
    {
        const std::string unpacked = mFolder.file("unpacked");
        mPath = mFolder.file("solid.7z");
        const std::string repack = "cd '" + mFolder.path() + "' && 7z x -bd -y -bso0 -o'" + unpacked + "' '"
            + TOLVA_TREE_DIR + "/media/spindlewake.7z' && cd '" + unpacked + "' && 7z a -bd -y -bso0 '" + mPath + "' .";
        mValid = std::system(repack.c_str()) == 0;
        mBytes = readFile(mPath);
        // The packed streams lie between the signature header and the header it points at.
        if (mBytes.size() < 32) {
            mValid = false;
            return;
        }
        std::uint64_t next = 0;
        for (int i = 7; i >= 0; --i) {
            next = next << 8 | static_cast<unsigned char>(mBytes[12 + i]);
        }
        mPackedEnd = std::min<std::size_t>(32 + next, mBytes.size());
    }

    bool isValid() const { return mValid; }

    /// The archive with one packed byte flipped, the first that spoils the entry; empty if none
    /// spoils it first.
    std::string damaged(const std::string& entry) const
    {
        const std::vector<std::string> order = spoiled(32);
        const auto at = std::find(order.begin(), order.end(), entry);
        if (at == order.end()) {
            return std::string();
        }
        // Damage further on spoils a later first entry: find the first byte past what spoils the
        // entries before this one.
        std::size_t low = 32;
        std::size_t high = mPackedEnd;
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            const std::vector<std::string> names = spoiled(middle);
            const bool before = !names.empty() && std::find(order.begin(), at, names.front()) != at;
            (before ? low = middle + 1 : high = middle);
        }
        const std::vector<std::string> names = spoiled(low);
        return !names.empty() && names.front() == entry ? flipped(low) : std::string();
    }

private:
    std::string flipped(std::size_t offset) const
    {
        std::string bytes = mBytes;
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5a);
        return bytes;
    }

    /// The entries the 7z command finds damaged, in the block's order, with the byte flipped.
    std::vector<std::string> spoiled(std::size_t offset) const
    {
        const std::string archive = mFolder.write("probe.7z", flipped(offset));
        const std::string report = mFolder.file("probe.txt");
        std::system(("7z t -bd '" + archive + "' > '" + report + "' 2>&1").c_str());
        std::vector<std::string> names;
        std::istringstream lines(readFile(report));
        for (std::string line; std::getline(lines, line);) {
            const std::string::size_type colon = line.rfind(" : ");
            if (line.rfind("ERROR: ", 0) == 0 && colon != std::string::npos) {
                names.push_back(line.substr(colon + 3));
            }
        }
        return names;
    }

    TempDir mFolder;
    std::string mPath;
    std::string mBytes;
    std::size_t mPackedEnd = 0;
    bool mValid = false;
};

/// What a player finds after one start of the program on an archive.
struct Outcome {
    std::string archive;
    int status = -1;
    std::string error;
    std::string log;
    bool played = false;
    bool engineConfigKept = false;
    bool engineConfigWritten = false;
    bool controlsKept = false;
    bool controlsWritten = false;
};

Outcome play(const std::string& archiveBytes, const std::string& inTenthFrame = "pass")
{
    TempDir media;
    TempDir home;
    TempDir scripts;
    scripts.write("sitecustomize.py", stopAfterFrames(inTenthFrame));
    Outcome outcome;
    outcome.archive = media.write("spindlewake.7z", archiveBytes);
    const std::string config
        = Comment + replaced(shippedFile("engine.cfg"), "LZMA=../media/spindlewake.7z", "LZMA=" + outcome.archive);
    const std::string engineFile = home.write(".spindlewake/engine.cfg", config);
    const std::string controlsFile = home.write(".spindlewake/controls.cfg", shippedFile("controls.cfg"));
    const ino_t controls = inode(controlsFile);

    RunningProgram program({{"HOME", home.path()}, {"PYTHONPATH", scripts.path()}});
    outcome.status = program.waitForExit(RunSeconds);
    outcome.error = program.standardError();
    outcome.log = readFile(home.file(".spindlewake/engine.log"));
    outcome.played = outcome.log.find("played the frames") != std::string::npos;
    const std::string written = readFile(engineFile);
    outcome.engineConfigKept = written == config;
    outcome.engineConfigWritten = written.find(Comment) == std::string::npos && written.find("[Resources]") != std::string::npos;
    outcome.controlsKept = inode(controlsFile) == controls && readFile(controlsFile) == shippedFile("controls.cfg");
    outcome.controlsWritten = inode(controlsFile) != controls && !readFile(controlsFile).empty();
    return outcome;
}

/// The lines of a log that hold the text, each after its time.
std::vector<std::string> linesHolding(const std::string& log, const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

/// A tail of a long text for a failure message.
std::string ending(const std::string& text)
{
    return text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
}

/// Checks one run on an archive with the entry damaged: it played on, naming the entry in a
/// warning, or ended naming the entry.
/// @return whether it played
bool expectPlaysOrNamesTheEntry(const Outcome& outcome, const std::string& entry, const std::string& what)
{
    const std::string named = unreadable(entry, outcome.archive);
    if (outcome.status == 0) {
        EXPECT_TRUE(outcome.played) << what << ": ended without playing\n" << ending(outcome.log);
        EXPECT_NE(outcome.log.find("took the gem"), std::string::npos) << what << ": the sphere never took the gem, "
                                                                     << "after which the level reads more\n"
                                                                     << ending(outcome.log);
        // A run that plays on proves nothing unless it read the damaged entry and said so.
        const std::vector<std::string> lines = linesHolding(outcome.log, named);
        EXPECT_EQ(lines.size(), 1u) << what << ": the log should name the entry once, in a warning\n"
                                    << ending(outcome.log);
        EXPECT_TRUE(lines.size() == 1 && lines[0].find(": Warning: ") != std::string::npos)
            << what << ": " << (lines.empty() ? std::string("no line") : lines[0]);
        EXPECT_EQ(outcome.error.find(FatalPrefix), std::string::npos) << what << ": " << outcome.error;
        EXPECT_TRUE(outcome.engineConfigWritten) << what << ": engine.cfg was not written back";
        EXPECT_TRUE(outcome.controlsWritten) << what << ": controls.cfg was not written back";
        return true;
    }
    EXPECT_EQ(outcome.status, 1) << what << ": neither played nor ended with a fatal error (128 + signal: a crash; -1: "
                                 << "no end)\n" << outcome.error << ending(outcome.log);
    // The rendering engine's own error lines may come first; for a script's failure the fatal
    // line goes on with the traceback, whose last line gives the reason.
    const std::string::size_type fatal = outcome.error.find(FatalPrefix);
    EXPECT_NE(fatal, std::string::npos) << what << ": " << outcome.error;
    EXPECT_NE(outcome.error.find(named, fatal == std::string::npos ? 0 : fatal), std::string::npos)
        << what << ": the fatal line does not say \"" << named << "\": " << outcome.error;
    // engine.cfg is not written back after a failure; controls.cfg is, when the game had started.
    EXPECT_TRUE(outcome.engineConfigKept) << what << ": the player's engine.cfg was changed";
    EXPECT_TRUE(outcome.controlsKept || outcome.controlsWritten) << what << ": controls.cfg was lost";
    // In order: the graphics module was shut down before the program ended.
    EXPECT_NE(outcome.log.find("Average FPS: "), std::string::npos) << what << ": " << ending(outcome.log);
    return false;
}

// ---------------------------------------------------------------------------------------------
// One row per kind of resource

struct Damage {
    const char* kind;
    const char* entry;
    bool playsOn; ///< the game can go without it
    /// Packed as `7z a` packs by default rather than stored and not solid: the damage spoils the
    /// entry and every later one of the block (and, as the archive reader decodes a block in
    /// runs of many kilobytes, some before it), so the game names the first spoiled entry it
    /// reads, which the archive plug-in's log line shows.
    bool solid = false;
};

/// The entry of the first "<entry> failed to extract correctly." line of a log, or "".
std::string firstUnextracted(const std::string& log)
{
    const std::string failed = " failed to extract correctly.";
    const std::vector<std::string> lines = linesHolding(log, failed);
    if (lines.empty()) {
        return std::string();
    }
    // After the line's time ("hh:mm:ss: ").
    const std::string::size_type start = lines[0].find(": ");
    const std::string::size_type from = start == std::string::npos ? 0 : start + 2;
    return lines[0].substr(from, lines[0].rfind(failed) - from);
}

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.entry;
}

class DamagedEntry : public testing::TestWithParam<Damage> { };

TEST_P(DamagedEntry, PlaysOnWithOneWarningOrEndsNamingTheEntryAndItsArchive)
{
    const Damage& damage = GetParam();
    std::string bytes;
    if (damage.solid) {
        const SolidArchive solid;
        ASSERT_TRUE(solid.isValid());
        bytes = solid.damaged(damage.entry);
        ASSERT_FALSE(bytes.empty()) << "no packed byte spoils " << damage.entry << " first";
    } else {
        const StoredArchive stored;
        ASSERT_TRUE(stored.isValid());
        bytes = stored.damaged(damage.entry, stored.getSize(damage.entry) / 2);
    }
    const Outcome outcome = play(bytes);
    const std::string what = std::string(damage.kind) + " " + damage.entry;
    std::string named = damage.entry;
    if (damage.solid) {
        named = firstUnextracted(outcome.log);
        ASSERT_NE(named, "") << what << ": no entry failed to extract\n" << ending(outcome.log);
        // The first spoiled entry read is the reason, named before whatever failed after it.
        EXPECT_NE(outcome.error.find(FatalPrefix + unreadable(named, outcome.archive)), std::string::npos)
            << what << ": the fatal line does not begin with the first spoiled entry read, " << named << ": "
            << outcome.error;
    }
    EXPECT_EQ(expectPlaysOrNamesTheEntry(outcome, named, what), damage.playsOn)
        << what << ": " << outcome.error << ending(outcome.log);
}

const Damage Damages[] = {
    {"Mesh", "level_gem.mesh", false},
    {"Skeleton", "level_windmill.skeleton", false},
    {"Texture", "level_spark.dds", false},
    {"Sound", "level/sounds/pickup.ogg", false},
    {"Script", "scripts/level/Level.py", false},
    {"LayoutShownAtTheGem", "LevelGoalTaken.layout", false},
    {"Music", "level/music/background.ogg", true},
    {"Material", "Level.material", true},
    // The block's entries from about the gem's mesh on are spoiled, the scripts among them.
    {"SolidBlockFromMesh", "level_gem.mesh", false, true},
};

INSTANTIATE_TEST_SUITE_P(OfEveryKind, DamagedEntry, testing::ValuesIn(Damages),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.kind); });

TEST(DamagedEntryReadInPlay, AMeshFirstMadeWhileTheGamePlaysEndsItNamingTheMeshAndItsArchive)
{
    // A mesh the shipped level never reads, which the game script makes an object of in play.
    const std::string mesh = "level_played.mesh";
    const std::map<std::string, std::string> extra = {
        {mesh, readFile(std::string(TOLVA_TREE_DIR) + "/media/game/level_floor.mesh")}};
    const StoredArchive stored(extra);
    ASSERT_TRUE(stored.isValid());
    const Outcome outcome = play(stored.damaged(mesh, stored.getSize(mesh) / 2),
        "import TolvaEngine; self.playedMesh = TolvaEngine.MeshObject('Played Mesh', '" + mesh + "')");
    // Read first in play: the log names it only after the game played on.
    const std::string::size_type playing = outcome.log.find("playing on");
    ASSERT_NE(playing, std::string::npos) << ending(outcome.log);
    EXPECT_GT(outcome.log.find(mesh), playing) << ending(outcome.log);
    EXPECT_FALSE(expectPlaysOrNamesTheEntry(outcome, mesh, "a mesh made in play"))
        << outcome.error << ending(outcome.log);
}

// ---------------------------------------------------------------------------------------------
// Fuzz: each entry of the archive damaged in turn, at a place drawn from the run's seed

const unsigned Shards = 4;

class DamagedArchiveFuzz : public testing::TestWithParam<unsigned> { };

TEST_P(DamagedArchiveFuzz, EveryEntryDamagedInTurnPlaysOrEndsNamingIt)
{
    const char* given = std::getenv("TOLVA_FUZZ_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device()();
    std::cout << "damaged-archive fuzz seed " << seed << " (TOLVA_FUZZ_SEED=" << seed << " replays it)" << std::endl;
    std::mt19937 random(seed);

    const StoredArchive stored;
    ASSERT_TRUE(stored.isValid());
    std::vector<std::string> mine;
    const std::vector<std::string> entries = stored.getEntries();
    for (std::size_t i = GetParam(); i < entries.size(); i += Shards) {
        mine.push_back(entries[i]);
    }
#if defined(__SANITIZE_ADDRESS__)
    // Each start costs many times more under the sanitizers: one entry of each shard, drawn from
    // the seed, so that runs with other seeds reach the others.
    mine = {mine[random() % mine.size()]};
#endif
    int played = 0;
    for (const std::string& entry : mine) {
        const std::size_t offset = random() % stored.getSize(entry);
        const std::string what = entry + " damaged at byte " + std::to_string(offset) + " (seed "
            + std::to_string(seed) + ")";
        const Outcome outcome = play(stored.damaged(entry, offset));
        std::cout << what << ": exit status " << outcome.status << std::endl;
        played += expectPlaysOrNamesTheEntry(outcome, entry, what);
    }
    std::cout << played << " of " << mine.size() << " runs played on" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Shard, DamagedArchiveFuzz, testing::Range(0u, Shards));

} // namespace
