#include "core/Bootstrap.h"

#include <boost/filesystem.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "core/Exceptions.h"
#include "core/ToString.h"

namespace fs = boost::filesystem;

namespace tolva {
namespace bootstrap {

namespace {

const char* const HomeVariable = "HOME";
const char* const DataDirectoryName = ".spindlewake";

/// The shipped defaults, relative to the working directory (not to the executable).
fs::path defaultConfigFolder()
{
    return fs::path("..") / "cfg";
}

/// No engine and so no engine log exists yet: a line the player must read goes where the engine
/// log's would, into a new "engine.log" in the data directory (as a program's first engine starts
/// one) and to the console.
void logBeforeEngine(const fs::path& dataDirectory, const std::string& line)
{
    std::ofstream((dataDirectory / "engine.log").string(), std::ios::out | std::ios::trunc) << line << '\n';
    std::cout << line << std::endl;
}

/// Why the copy failed. A link that leads nowhere is what makes a per-user file look absent, so
/// it is named with the file it leads to and why that cannot be opened.
std::string describeCopyFailure(const fs::path& source, const fs::path& destination, int error)
{
    boost::system::error_code ignored;
    const fs::path shown = fs::absolute(destination, ignored);
    std::string text = "Error: Cannot copy '" + fs::absolute(source, ignored).string() + "' to '" + shown.string() + "'";
    if (fs::is_symlink(fs::symlink_status(destination, ignored))) {
        fs::path target = fs::read_symlink(destination, ignored);
        if (target.is_relative()) {
            target = shown.parent_path() / target;
        }
        struct stat status;
        const int reached = ::stat(destination.c_str(), &status) == 0 ? 0 : errno;
        return text + ": it is a link to '" + target.string() + "', which cannot be opened: "
            + std::strerror(reached != 0 ? reached : error) + ".";
    }
    return text + ": " + std::strerror(error) + ".";
}

} // namespace

std::string GetDataDirectory()
{
    const char* home = std::getenv(HomeVariable);
    if (!home) {
        throw NotFoundException(
            ToString("Value of environment variable ") + ToString(HomeVariable) + ToString(" was not found."));
    }
    return (fs::path(home) / DataDirectoryName).string();
}

void Bootstrap(int, char**)
{
    const std::string dataDirectory = GetDataDirectory();
    try {
        fs::create_directories(dataDirectory);
    } catch (...) {
        throw IOException(ToString("Failed to create data directory ") + ToString(dataDirectory) + ToString("."));
    }
    // create_directories accepts an existing directory; a symbolic link to nowhere or a path
    // that names something else gives no exception on every version, so check the result.
    boost::system::error_code error;
    if (!fs::is_directory(dataDirectory, error)) {
        throw IOException(ToString("Failed to create data directory ") + ToString(dataDirectory) + ToString("."));
    }
    BootstrapCopyConfigFile("engine.cfg");
    BootstrapCopyConfigFile("controls.cfg");
}

void BootstrapCopyConfigFile(const std::string& fileName)
{
    const fs::path source = defaultConfigFolder() / fileName;
    const fs::path destination = fs::path(GetDataDirectory()) / fileName;

    if (!fs::exists(destination)) {
        int error = 0;
        try {
            fs::copy_file(source, destination);
        } catch (const fs::filesystem_error& failure) {
            error = failure.code().value();
        } catch (...) {
            error = EIO;
        }
        if (error != 0) {
            logBeforeEngine(destination.parent_path(), describeCopyFailure(source, destination, error));
            throw InitialisationException(ToString("Failed to copy config file ") + ToString(fileName) + ToString("."));
        }
    } else if (!fs::is_regular_file(destination)) {
        throw InitialisationException(
            ToString("Configuration file ") + ToString(destination.string()) + ToString(" is not a file."));
    }
}

} // namespace bootstrap
} // namespace tolva
