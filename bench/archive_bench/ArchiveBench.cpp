// How fast the archive plug-in reads whole archives. Makes 2,000 small text files, packs them with
// the 7z command into a solid and a non-solid archive, then times, for each archive:
//   - `7z x -so` of the whole archive (the reference: one decode, plus starting a process);
//   - every entry opened through the plug-in in listing order, and in a shuffled order (load
//     included, fresh archive object each time, best of three);
//   - the cost of decoding every entry afresh, as an archive reader without a standing reader or
//     kept entries would: a new libarchive pass per open. Measured on a sample of the shuffled
//     order and scaled to all entries.
// Every byte read through the plug-in is compared with the file it came from.
//
// Then a level of about 100 MB of varied entries (meshes, textures, sounds, scripts and layouts)
// packed by `7z a` with its defaults (one solid block) and with `-ms=off`, read as the rendering
// engine reads a level: the resource group initialised (its scripts parsed pattern by pattern,
// each in listing order), then every other entry opened in an order of the level's own. Best of
// three, each with a fresh archive; with the bytes of the file read over the file's size.
#include "plugins/archive_lzma/Archive.h"
#include "plugins/archive_lzma/ArchiveReader.h"

#include "plugins/archive_lzma/Factory.h"

#include <OgreArchiveManager.h>
#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using tolva::plugin::archive::lzma::Archive;
using tolva::plugin::archive::lzma::ArchiveReader;
using tolva::plugin::archive::lzma::EntryCache;
using tolva::plugin::archive::lzma::Factory;

namespace {

const int kFiles = 2000;
const std::size_t kAfreshSample = 100;

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work)
{
    auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        best = std::min(best, millisecondsOf(work));
    }
    return best;
}

std::string shellQuoted(const std::string& text)
{
    return "'" + text + "'";
}

/// Writes kFiles text files of 200 to 3,000 bytes in 20 folders; returns name -> content.
std::map<std::string, std::string> makeFiles(const fs::path& root)
{
    static const char* words[] = {"alpha", "beta", "gamma", "delta", "mesh", "material", "particle", "sphere", "level",
        "camera", "light", "node"};
    std::mt19937 random(1);
    std::map<std::string, std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        std::string folder = "d" + std::to_string(i % 20);
        std::string name = folder + "/f" + std::to_string(i) + ".txt";
        std::size_t size = 200 + random() % 2801;
        std::string text;
        while (text.size() < size) {
            text += words[random() % 12];
            text += std::to_string(random() % 100);
            text += ' ';
        }
        fs::create_directories(root / folder);
        std::ofstream(root / name, std::ios::binary) << text;
        files[name] = text;
    }
    return files;
}

struct Result {
    double sevenZip = 0;
    double listing = 0;
    double shuffled = 0;
    double afresh = 0;
};

Result measure(const std::string& path, const std::map<std::string, std::string>& files)
{
    Result result;
    std::string command = "7z x -so " + shellQuoted(path) + " > /dev/null 2>&1";
    result.sevenZip = bestOf(3, [&] {
        if (std::system(command.c_str()) != 0) {
            std::cerr << "7z x failed on " << path << "\n";
        }
    });

    std::vector<std::string> order;
    {
        Archive archive(path, "LZMA");
        archive.load();
        Ogre::StringVectorPtr names = archive.list(true, false);
        order.assign(names->begin(), names->end());
    }
    std::vector<std::string> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));

    std::size_t mismatches = 0;
    auto readAll = [&](const std::vector<std::string>& names) {
        Archive archive(path, "LZMA");
        archive.load();
        for (const std::string& name : names) {
            Ogre::DataStreamPtr stream = archive.open(name);
            const std::string& expected = files.at(name);
            if (!stream || stream->size() != expected.size()
                || std::memcmp(
                       static_cast<Ogre::MemoryDataStream*>(stream.get())->getPtr(), expected.data(), expected.size())
                    != 0) {
                ++mismatches;
            }
        }
    };
    result.listing = bestOf(3, [&] { readAll(order); });
    result.shuffled = bestOf(3, [&] { readAll(shuffled); });
    if (mismatches) {
        std::cerr << mismatches << " entries read wrongly from " << path << "\n";
    }

    // A new pass per open: skip to the entry and decode it.
    std::map<std::string, std::size_t> indexOf;
    std::map<std::size_t, std::uint64_t> sizeOf;
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ArchiveReader reader(fd);
        reader.open();
        ArchiveReader::Header header;
        while (reader.next(header) == ArchiveReader::Step::Entry) {
            indexOf[header.name] = reader.getNextIndex() - 1;
            sizeOf[reader.getNextIndex() - 1] = header.size;
        }
        ::close(fd);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t sample = std::min(kAfreshSample, shuffled.size());
    double sampled = millisecondsOf([&] {
        for (std::size_t i = 0; i < sample; ++i) {
            std::size_t index = indexOf.at(shuffled[i]);
            ArchiveReader reader(fd);
            reader.open();
            ArchiveReader::Header header;
            while (reader.getNextIndex() <= index) {
                reader.next(header);
            }
            EntryCache::Bytes bytes;
            if (!reader.readData(sizeOf[index], bytes)) {
                ++mismatches;
            }
        }
    });
    ::close(fd);
    result.afresh = sampled * shuffled.size() / sample;
    return result;
}

/// Writes about 100 MB of level files: meshes (vertex grids with noise), textures (noisy
/// gradients), sounds (noise, which packs no smaller), scripts and layouts (text); name -> content.
std::map<std::string, std::string> makeLevelFiles(const fs::path& root)
{
    std::mt19937 random(3);
    std::map<std::string, std::string> files;
    std::size_t total = 0;
    const char* scripts[] = {".material", ".program", ".particle"};
    for (int i = 0; total < 100u * 1000 * 1000; ++i) {
        std::string name = "level" + std::to_string(1000 + i);
        std::string bytes;
        switch (i % 8) {
        case 0:
        case 1: {
            name += ".mesh";
            std::size_t vertices = 8000 + random() % 60000;
            for (std::size_t v = 0; v < vertices; ++v) {
                float position[3] = {float(v % 256), float(v / 256) + float(random() % 1000) / 1000.0f, 0.5f};
                bytes.append(reinterpret_cast<const char*>(position), sizeof position);
            }
            break;
        }
        case 2:
        case 3: {
            name += ".dds";
            std::size_t size = 100000 + random() % 500000;
            for (std::size_t b = 0; b < size; ++b) {
                bytes += static_cast<char>((b / 7 + random() % 24) & 0xFF);
            }
            break;
        }
        case 4: {
            name += ".ogg";
            std::size_t size = 50000 + random() % 350000;
            for (std::size_t b = 0; b < size; ++b) {
                bytes += static_cast<char>(random() & 0xFF);
            }
            break;
        }
        default: {
            const bool script = i % 8 == 5;
            name += script ? scripts[i / 8 % 3] : (i % 8 == 6 ? ".layout" : ".py");
            std::size_t size = 1000 + random() % 20000;
            while (bytes.size() < size) {
                bytes += script ? "// pass texture_unit " : "<Window Type=\"Label\" Name=\"";
                bytes += std::to_string(random() % 100000) + "\n";
            }
            break;
        }
        }
        std::ofstream(root / name, std::ios::binary) << bytes;
        total += bytes.size();
        files[name] = std::move(bytes);
    }
    return files;
}

struct LevelResult {
    double sevenZip = 0;
    double level = 0;
    double readOverSize = 0;
};

LevelResult measureLevel(const std::string& path, const std::map<std::string, std::string>& files)
{
    LevelResult result;
    std::string command = "7z x -so " + shellQuoted(path) + " > /dev/null 2>&1";
    result.sevenZip = bestOf(3, [&] { std::system(command.c_str()); });

    std::vector<std::string> assets;
    for (const auto& file : files) {
        const std::string& name = file.first;
        if (name.find(".material") == std::string::npos && name.find(".program") == std::string::npos
            && name.find(".particle") == std::string::npos) {
            assets.push_back(name);
        }
    }
    std::shuffle(assets.begin(), assets.end(), std::mt19937(11));
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    std::size_t mismatches = 0;
    result.level = bestOf(3, [&] {
        groups.createResourceGroup("Level");
        groups.addResourceLocation(path, "LZMA", "Level");
        groups.initialiseResourceGroup("Level");
        for (const std::string& name : assets) {
            Ogre::DataStreamPtr stream = groups.openResource(name, "Level");
            const std::string& expected = files.at(name);
            if (!stream || stream->size() != expected.size()
                || std::memcmp(
                       static_cast<Ogre::MemoryDataStream*>(stream.get())->getPtr(), expected.data(), expected.size())
                    != 0) {
                ++mismatches;
            }
        }
        auto& archive = static_cast<Archive&>(*Ogre::ArchiveManager::getSingleton().load(path, "LZMA", true));
        result.readOverSize = double(archive.getPackedBytesRead()) / double(fs::file_size(path));
        // Removing a location leaves its archive loaded: unload it, for the next run's fresh one.
        groups.destroyResourceGroup("Level");
        Ogre::ArchiveManager::getSingleton().unload(path);
    });
    if (mismatches) {
        std::cerr << mismatches << " level entries read wrongly from " << path << "\n";
    }
    return result;
}

/// The level row: the same files packed solid by 7z's defaults and not solid.
void benchLevel(const fs::path& work)
{
    fs::path source = work / "level";
    fs::create_directories(source);
    auto files = makeLevelFiles(source);
    std::size_t total = 0;
    for (const auto& file : files) {
        total += file.second.size();
    }
    std::string solid = (work / "level-solid.7z").string();
    std::string nonSolid = (work / "level-nonsolid.7z").string();
    std::string pack = "cd " + shellQuoted(source.string()) + " && 7z a -bd -y ";
    if (std::system((pack + shellQuoted(solid) + " . > /dev/null").c_str()) != 0
        || std::system((pack + "-ms=off " + shellQuoted(nonSolid) + " . > /dev/null").c_str()) != 0) {
        std::cerr << "7z a failed on the level\n";
        return;
    }
    Factory factory;
    auto* root = new Ogre::Root("", "", (work / "ogre.log").string());
    Ogre::ArchiveManager::getSingleton().addArchiveFactory(&factory);
    std::printf("\nlevel: %zu files, %.1f MB; read as a level loads (scripts by pattern, then the rest shuffled)\n",
        files.size(), total / 1e6);
    std::printf("%-22s %10s %12s %16s %14s\n", "archive", "packed", "7z x -so", "level order", "file read");
    for (const auto& [label, path] :
        {std::pair<std::string, std::string>{"solid (7z a)", solid}, {"non-solid (-ms=off)", nonSolid}}) {
        LevelResult r = measureLevel(path, files);
        std::printf("%-22s %7.1f MB %9.0f ms %9.0f ms %4.2fx %12.2fx\n", label.c_str(), fs::file_size(path) / 1e6,
            r.sevenZip, r.level, r.level / r.sevenZip, r.readOverSize);
    }
    std::printf("(file read: bytes of the archive read over its size; each decode of a block reads it once)\n");
    delete root;
}

} // namespace

int main()
{
    if (std::system("7z i > /dev/null 2>&1") != 0) {
        std::cerr << "archive_bench needs the 7z command (Debian package p7zip-full).\n";
        return 1;
    }
    auto* logs = new Ogre::LogManager();
    logs->createLog("archive_bench.log", true, false, true);

    fs::path work = fs::temp_directory_path() / ("tolva-archive-bench-" + std::to_string(getpid()));
    fs::path source = work / "files";
    auto files = makeFiles(source);
    std::string solid = (work / "solid.7z").string();
    std::string nonSolid = (work / "nonsolid.7z").string();
    std::string pack = "cd " + shellQuoted(source.string()) + " && 7z a -bd -y ";
    if (std::system((pack + "-ms=on " + shellQuoted(solid) + " . > /dev/null").c_str()) != 0
        || std::system((pack + "-ms=off " + shellQuoted(nonSolid) + " . > /dev/null").c_str()) != 0) {
        std::cerr << "7z a failed\n";
        fs::remove_all(work);
        return 1;
    }

    std::printf(
        "archive_bench: %d files, %.1f MB of text; kept decoded: at most %.0f MB in memory\n", kFiles,
        [&] {
            std::size_t total = 0;
            for (const auto& file : files) {
                total += file.second.size();
            }
            return total / 1e6;
        }(),
        Archive::msMemoryBudget / 1048576.0);
    std::printf("%-13s %12s %22s %22s %26s\n", "archive", "7z x -so", "listing order", "random order",
        "decode afresh per open");
    for (const auto& [label, path] : {std::pair<std::string, std::string>{"solid", solid}, {"non-solid", nonSolid}}) {
        Result r = measure(path, files);
        std::printf("%-13s %9.1f ms %12.1f ms %5.2fx %12.1f ms %5.2fx %15.0f ms %6.1fx\n", label.c_str(), r.sevenZip,
            r.listing, r.listing / r.sevenZip, r.shuffled, r.shuffled / r.sevenZip, r.afresh, r.afresh / r.sevenZip);
    }
    std::printf("(ratios against 7z x -so of the same archive; decode afresh scaled from %zu opens)\n", kAfreshSample);
    benchLevel(work);
    fs::remove_all(work);
    delete logs;
    return 0;
}
