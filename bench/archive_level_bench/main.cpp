// What a big level costs read from a 7z archive, side by side with what it costs from a folder and
// with `7z x -so` of the same archive. The level is the shipped one with 7 MB of files it reads at
// start (the game module's initialisation reads them, as a level's loaders would) and 100 MB of
// files it never reads, made anew at each run. It is played from:
//   - the folder of its files;
//   - `7z a -ms=off` (a block per entry);
//   - `7z a` with its defaults (one solid block), where the unread files sort before what is read.
// Each play is a new process of this program ("--child"), started in the runnable tree's bin/ with
// a fresh home, that reports its processor time at the first rendered frame and its resident
// memory at the 60th; the parent times the wall clock from the start to the first frame. Then
// 200 MB packed in one solid block by `7z a` are read by the archive plug-in in reverse order,
// against `7z x -so` of the same archive. Runs take turns in rounds, the first of which is not
// counted; each row gives the median of its per-round ratios, their quartiles and range.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "Rounds.h"
#include "core/Engine.h"
#include "plugins/archive_lzma/Archive.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const std::size_t MB = 1000 * 1000;

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

bool shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

double cpuSeconds(const struct rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// Bytes like a level's assets: vertex grids with noise, noisy gradients, noise (which packs no
/// smaller) and script text, in turns.
std::string assetBytes(std::mt19937& random, int kind, std::size_t size)
{
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        switch (kind % 4) {
        case 0: {
            const float vertex[3] = {float(bytes.size() % 1024), float(random() % 1000) / 1000.0f, 0.5f};
            bytes.append(reinterpret_cast<const char*>(vertex), sizeof vertex);
            break;
        }
        case 1:
            bytes += static_cast<char>((bytes.size() / 7 + random() % 24) & 0xFF);
            break;
        case 2:
            bytes += static_cast<char>(random() & 0xFF);
            break;
        default:
            bytes += "pass texture_unit " + std::to_string(random() % 100000) + "\n";
        }
    }
    bytes.resize(size);
    return bytes;
}

/// Writes files of the total size into the folder: name prefix, extension, the names written.
std::vector<std::string> writeAssets(const fs::path& folder, const std::string& prefix, const std::string& extension,
    std::size_t total, std::size_t largest, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> names;
    fs::create_directories(folder);
    for (std::size_t written = 0; written < total;) {
        const std::size_t size = std::min(total - written, largest / 4 + random() % (largest * 3 / 4));
        const std::string name = prefix + std::to_string(1000 + names.size()) + extension;
        std::ofstream(folder / name, std::ios::binary) << assetBytes(random, int(names.size()), size);
        names.push_back(name);
        written += size;
    }
    return names;
}

/// Whether `7z l -slt` lists one block in which every entry with data whose name starts with the
/// prefix comes before every other entry with data.
bool isOneBlockStartingWith(const std::string& archive, const std::string& prefix, const fs::path& listing)
{
    if (!shell("7z l -slt " + quoted(archive) + " > " + quoted(listing.string()))) {
        return false;
    }
    std::ifstream lines(listing);
    bool oneBlock = false;
    bool others = false;
    bool ordered = true;
    std::string path;
    for (std::string line; std::getline(lines, line);) {
        oneBlock = oneBlock || line == "Blocks = 1";
        if (line.rfind("Path = ", 0) == 0) {
            path = line.substr(7);
        } else if (line.rfind("Size = ", 0) == 0 && std::atoll(line.c_str() + 7) > 0) {
            const bool unread = path.rfind(prefix, 0) == 0;
            ordered = ordered && !(unread && others);
            others = others || !unread;
        }
    }
    return oneBlock && ordered;
}

// ---------------------------------------------------------------------------------------------
// The game, in a child process

/// Reads the listed resources when the game module starts, reports the processor time at the
/// first rendered frame and the resident memory at the 60th, then stops.
int runChild(char* self, int reportFd, const std::string& listFile)
{
    std::vector<std::string> names;
    std::ifstream list(listFile);
    for (std::string name; std::getline(list, name);) {
        names.push_back(name);
    }
    bool graphicsFramed = false;
    bool reported = false;
    int graphicsFrames = 0;
    std::string report;
    char* argv[] = {self, nullptr};
    const int status = tolva::bench::runGame(1, argv, [&](const char* step, const char* module) {
        if (std::strcmp(step, "initialise") == 0 && std::strcmp(module, "game") == 0) {
            std::size_t bytes = 0;
            for (const std::string& name : names) {
                Ogre::DataStreamPtr stream
                    = Ogre::ResourceGroupManager::getSingleton().openResource(name, Ogre::RGN_DEFAULT);
                bytes += stream->getAsString().size();
            }
            report += "read " + std::to_string(bytes) + "\n";
        }
        if (std::strcmp(step, "frame") != 0) {
            return;
        }
        // The step after the graphics module's first frame: that frame is on the screen.
        if (graphicsFramed && !reported) {
            reported = true;
            struct rusage usage = {};
            getrusage(RUSAGE_SELF, &usage);
            report += "cpu " + std::to_string(cpuSeconds(usage)) + "\n";
            const char mark = 'F';
            if (write(reportFd, &mark, 1) != 1) {
                std::perror("archive_level_bench");
            }
        }
        if (std::strcmp(module, "graphics") == 0) {
            graphicsFramed = true;
            if (++graphicsFrames == 60) {
                std::ifstream status("/proc/self/status");
                for (std::string line; std::getline(status, line);) {
                    if (line.rfind("VmRSS:", 0) == 0) {
                        report += "rss " + std::to_string(std::atof(line.c_str() + 6) / 1024.0) + "\n";
                    }
                }
                tolva::Engine::getInstance()->stop(false);
            }
        }
    });
    report += "status " + std::to_string(status) + "\n";
    if (write(reportFd, report.data(), report.size()) != ssize_t(report.size())) {
        std::perror("archive_level_bench");
    }
    return status;
}

struct Play {
    double firstFrame = 0; ///< wall seconds from the start
    double cpu = 0; ///< processor seconds at the first frame
    double rss = 0; ///< MB resident at frame 60
    std::size_t read = 0;
    bool ok = false;
};

Play play(const std::string& self, const std::string& location, const std::string& listFile)
{
    tolva::bench::FreshHome home;
    std::string config;
    {
        std::ifstream shipped(std::string(TOLVA_TREE_DIR) + "/cfg/engine.cfg");
        std::ostringstream text;
        text << shipped.rdbuf();
        config = text.str();
    }
    const std::string shippedLine = "LZMA=../media/spindlewake.7z";
    config.replace(config.find(shippedLine), shippedLine.size(), location);
    fs::create_directories(home.path() + "/.spindlewake");
    std::ofstream(home.path() + "/.spindlewake/engine.cfg") << config;

    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::fflush(stdout);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        tolva::bench::silenceOutput();
        setenv("HOME", home.path().c_str(), 1);
        const std::string fd = std::to_string(fds[1]);
        execl(self.c_str(), self.c_str(), "--child", fd.c_str(), listFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    Play result;
    char mark = 0;
    if (read(fds[0], &mark, 1) == 1) {
        result.firstFrame = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::string report;
    char buffer[256];
    for (ssize_t count; (count = read(fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, std::size_t(count));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::istringstream lines(report);
    std::string key;
    double value = 0;
    int childStatus = -1;
    while (lines >> key >> value) {
        if (key == "cpu") {
            result.cpu = value;
        } else if (key == "rss") {
            result.rss = value;
        } else if (key == "read") {
            result.read = std::size_t(value);
        } else if (key == "status") {
            childStatus = int(value);
        }
    }
    result.ok = mark == 'F' && childStatus == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

/// Processor seconds (user and system) of `7z x -so` of the archive.
double sevenZipCpu(const std::string& archive, double* wall = nullptr)
{
    // The child must not inherit (and print again) what the parent has not written out yet.
    std::fflush(stdout);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        tolva::bench::silenceOutput();
        execlp("7z", "7z", "x", "-so", archive.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    if (wall) {
        *wall = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return cpuSeconds(usage);
}

// ---------------------------------------------------------------------------------------------
// Summaries

struct Spread {
    double median, low, high, least, most;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double fraction) {
        const double place = fraction * double(values.size() - 1);
        const std::size_t below = std::size_t(place);
        const std::size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (place - double(below));
    };
    return {at(0.5), at(0.25), at(0.75), values.front(), values.back()};
}

void printRow(const char* what, const std::vector<double>& values, const char* unit, double goal, bool ratio)
{
    const Spread s = spread(values);
    std::printf("  %-58s %s%.2f%s (quartiles %.2f-%.2f, range %.2f-%.2f; goal %s %.2f%s): %s\n", what,
        ratio ? "" : "+", s.median, unit, s.low, s.high, s.least, s.most, ratio ? "at most" : "at most +", goal, unit,
        s.median <= goal ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        return runChild(argv[0], std::atoi(argv[2]), argv[3]);
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const int rounds = tolva::bench::takeOption(arguments, "--rounds", 5);
    if (!shell("7z i > /dev/null 2>&1")) {
        std::fprintf(stderr, "archive_level_bench needs the 7z command (Debian package p7zip-full).\n");
        return 1;
    }
    tolva::bench::prepareProcess(argc, argv, TOLVA_TREE_DIR);
    const std::string self = std::string(TOLVA_TREE_DIR) + "/bin/archive_level_bench";
    const fs::path work = fs::temp_directory_path() / ("tolva-archive-level-bench-" + std::to_string(getpid()));
    const fs::path level = work / "level";
    fs::create_directories(level);

    // The shipped level, 7 MB it reads (named to come last in 7z's order, which is by name) and
    // 100 MB it never reads (named to come first).
    const std::vector<std::string> read = writeAssets(level, "zz_data", ".tex", 7 * MB, 2 * MB, 7);
    writeAssets(level, "0spare", ".bin", 100 * MB, 4 * MB, 100);
    const std::string folderList = (work / "read.txt").string();
    {
        std::ofstream list(folderList);
        for (const std::string& name : read) {
            list << name << "\n";
        }
    }
    const std::string nonSolid = (work / "level-ms-off.7z").string();
    const std::string solid = (work / "level-solid.7z").string();
    const std::string in = "cd " + quoted(level.string()) + " && ";
    if (!shell(in + "7z x -bd -y -bso0 " + quoted(std::string(TOLVA_TREE_DIR) + "/media/spindlewake.7z"))
        || !shell(in + "7z a -bd -y -bso0 -ms=off " + quoted(nonSolid) + " .")
        || !shell(in + "7z a -bd -y -bso0 " + quoted(solid) + " .")) {
        std::fprintf(stderr, "7z failed on the level\n");
        return 1;
    }
    if (!isOneBlockStartingWith(solid, "0spare", work / "listing.txt")) {
        std::fprintf(stderr, "7z did not pack the level into one block with the unread files first\n");
        return 1;
    }
    std::printf("archive_level_bench: the shipped level + %zu files (%.0f MB) it reads + 100 MB it never reads; "
                "%d rounds after one not counted\n",
        read.size(), 7.0, rounds);
    std::printf("  -ms=off: %.1f MB packed; one solid block: %.1f MB packed\n", fs::file_size(nonSolid) / 1e6,
        fs::file_size(solid) / 1e6);

    const std::vector<std::string> locations = {"FileSystem=" + level.string(), "LZMA=" + nonSolid, "LZMA=" + solid};
    std::vector<std::vector<Play>> plays(3);
    std::vector<double> sevenZip;
    bool failed = false;
    const auto runs = std::vector<std::function<double()>>{
        [&] { plays[0].push_back(play(self, locations[0], folderList)); return 0.0; },
        [&] { plays[1].push_back(play(self, locations[1], folderList)); return 0.0; },
        [&] { plays[2].push_back(play(self, locations[2], folderList)); return 0.0; },
        [&] { sevenZip.push_back(sevenZipCpu(solid)); return 0.0; },
    };
    tolva::bench::rotateRounds(rounds + 1, runs);
    std::vector<double> startRatio, nonSolidRss, cpuRatio, solidRss, addedCpuRatio;
    for (int r = 1; r <= rounds; ++r) {
        for (const auto& kind : plays) {
            failed = failed || !kind[r].ok || kind[r].read != 7 * MB;
        }
        startRatio.push_back(plays[1][r].firstFrame / plays[0][r].firstFrame);
        nonSolidRss.push_back(plays[1][r].rss - plays[0][r].rss);
        cpuRatio.push_back(plays[2][r].cpu / sevenZip[r]);
        addedCpuRatio.push_back((plays[2][r].cpu - plays[0][r].cpu) / sevenZip[r]);
        solidRss.push_back(plays[2][r].rss - plays[0][r].rss);
    }
    if (failed) {
        std::printf("a play did not read its 7 MB and end cleanly\n");
        return 1;
    }
    const auto medianOf = [&](int kind, double Play::*field) {
        std::vector<double> values;
        for (int r = 1; r <= rounds; ++r) {
            values.push_back(plays[kind][r].*field);
        }
        return tolva::bench::median(values);
    };
    for (int kind = 0; kind < 3; ++kind) {
        std::printf("  %-20s first frame %.2f s, CPU %.2f s, resident at frame 60 %.0f MB (medians)\n",
            std::vector<const char*>{"folder", "7z a -ms=off", "7z a (one block)"}[kind],
            medianOf(kind, &Play::firstFrame), medianOf(kind, &Play::cpu), medianOf(kind, &Play::rss));
    }
    std::printf("  %-20s CPU %.2f s (median)\n", "7z x -so (one block)", tolva::bench::median(sevenZip));
    const double bound = double(tolva::plugin::archive::lzma::Archive::msMemoryBudget) / (1024.0 * 1024.0);
    printRow("-ms=off: start to first frame / folder's", startRatio, "x", 1.5, true);
    printRow("-ms=off: resident at frame 60 - folder's", nonSolidRss, " MB", 16, false);
    printRow("one block: CPU to first frame / 7z x -so's", cpuRatio, "x", 1.3, true);
    printRow("one block: resident at frame 60 - folder's", solidRss, " MB", bound + 16, false);
    const Spread added = spread(addedCpuRatio);
    std::printf("  %-58s %.2fx (quartiles %.2f-%.2f, range %.2f-%.2f)\n",
        "one block: CPU to first frame beyond the folder's / 7z x -so's", added.median, added.low, added.high,
        added.least, added.most);

    // 200 MB in one solid block, every entry read in reverse order by the plug-in.
    const fs::path big = work / "big";
    const std::vector<std::string> bigNames = writeAssets(big, "part", ".dat", 200 * MB, 8 * MB, 200);
    const std::string bigArchive = (work / "big.7z").string();
    if (!shell("cd " + quoted(big.string()) + " && 7z a -bd -y -bso0 " + quoted(bigArchive) + " .")
        || !isOneBlockStartingWith(bigArchive, "", work / "listing.txt")) {
        std::fprintf(stderr, "7z did not pack the 200 MB into one block\n");
        return 1;
    }
    new Ogre::LogManager();
    Ogre::LogManager::getSingleton().createLog("archive_level_bench.log", true, false, true);
    std::vector<double> reverseCpu, reverseWall, bigSevenZip, bigSevenZipWall;
    std::size_t wrong = 0;
    bool checked = false;
    const auto reverse = [&] {
        struct rusage before = {}, after = {};
        getrusage(RUSAGE_SELF, &before);
        const Clock::time_point start = Clock::now();
        tolva::plugin::archive::lzma::Archive archive(bigArchive, "LZMA");
        archive.load();
        for (auto name = bigNames.rbegin(); name != bigNames.rend(); ++name) {
            Ogre::DataStreamPtr stream = archive.open(*name);
            if (!checked) {
                std::ifstream file(big / *name, std::ios::binary);
                std::ostringstream bytes;
                bytes << file.rdbuf();
                wrong += !stream || stream->getAsString() != bytes.str();
            }
        }
        archive.unload();
        reverseWall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        getrusage(RUSAGE_SELF, &after);
        reverseCpu.push_back(cpuSeconds(after) - cpuSeconds(before));
        checked = true;
        return 0.0;
    };
    const auto extract = [&] {
        double wall = 0;
        bigSevenZip.push_back(sevenZipCpu(bigArchive, &wall));
        bigSevenZipWall.push_back(wall);
        return 0.0;
    };
    tolva::bench::rotateRounds(rounds + 1, {reverse, extract});
    std::vector<double> reverseRatio, reverseWallRatio;
    for (int r = 1; r <= rounds; ++r) {
        reverseRatio.push_back(reverseCpu[r] / bigSevenZip[r]);
        reverseWallRatio.push_back(reverseWall[r] / bigSevenZipWall[r]);
    }
    std::printf("200 MB in one solid block (%.1f MB packed, %zu files), every entry read in reverse order: "
                "CPU %.2f s, 7z x -so %.2f s (medians)%s\n",
        fs::file_size(bigArchive) / 1e6, bigNames.size(), tolva::bench::median(reverseCpu),
        tolva::bench::median(bigSevenZip), wrong ? "; ENTRIES READ WRONG" : "");
    printRow("reverse order: CPU / 7z x -so's", reverseRatio, "x", 1.3, true);
    printRow("reverse order: wall / 7z x -so's", reverseWallRatio, "x", 1.3, true);
    fs::remove_all(work);
    return wrong ? 1 : 0;
}
