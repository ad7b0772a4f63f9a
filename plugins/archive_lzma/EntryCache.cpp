/*
 * Keeps decoded entry bytes in a memory map capped by the budget, moving the oldest out in
 * insertion order; entries inserted with toFile are then written to an append-only temporary file
 * whose offsets and sizes mOnFile records. get looks in memory first and then reads the file;
 * insert never replaces an entry already held. Once the file cannot be made or written,
 * mFileRefused stops later writes until clear, which also closes the file and resets the append
 * point.
 */
#include "plugins/archive_lzma/EntryCache.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace tolva::plugin::archive::lzma {

EntryCache::EntryCache(std::size_t budget, std::string folder)
    : mBudget(budget)
    , mFolder(std::move(folder))
{
}

EntryCache::~EntryCache()
{
    clear();
}

bool EntryCache::contains(std::size_t index) const
{
    return mMemory.count(index) != 0 || mOnFile.count(index) != 0;
}

bool EntryCache::get(std::size_t index, Bytes& out)
{
    auto held = mMemory.find(index);
    if (held != mMemory.end()) {
        // Copies the bytes; the entry keeps its place in mOrder, so reading it does not make it
        // newer.
        out = held->second.data;
        return true;
    }
    auto placed = mOnFile.find(index);
    if (placed == mOnFile.end()) {
        return false;
    }
    const Place place = placed->second;
    out.resize(place.size);
    std::size_t done = 0;
    while (done < place.size) {
        const ssize_t count = pread(mFd, out.data() + done, place.size - done, static_cast<off_t>(place.offset + done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // A short read forgets the place; its bytes stay unused in the file, which only grows
            // until clear.
            mOnFile.erase(placed);
            out.clear();
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

void EntryCache::insert(std::size_t index, Bytes data, bool toFile)
{
    if (contains(index)) {
        return;
    }
    // Data above the whole budget would move everything out and still not fit.
    if (data.size() > mBudget) {
        if (toFile) {
            writeToFile(index, data);
        }
        return;
    }
    // Example: budget 10 holding 4 then 5 bytes; inserting 3 moves out the 4-byte entry (5 + 3 = 8
    // fits) and keeps the 5. mOrder lists exactly the keys of mMemory, so the find at its front
    // succeeds.
    while (mMemorySize + data.size() > mBudget && !mOrder.empty()) {
        auto oldest = mMemory.find(mOrder.front());
        mOrder.pop_front();
        // An entry not marked toFile, or one the file refuses, is simply dropped.
        if (oldest->second.toFile) {
            writeToFile(oldest->first, oldest->second.data);
        }
        mMemorySize -= oldest->second.data.size();
        mMemory.erase(oldest);
    }
    mMemorySize += data.size();
    mMemory.emplace(index, Held{std::move(data), toFile});
    mOrder.push_back(index);
}

void EntryCache::clear()
{
    mMemory.clear();
    mOrder.clear();
    mMemorySize = 0;
    mOnFile.clear();
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    // Lets a later insert try a new file.
    mFileRefused = false;
    mFileEnd = 0;
}

bool EntryCache::writeToFile(std::size_t index, const Bytes& data)
{
    // The file is made on the first write; a failed open sets mFileRefused too, so it is not tried
    // again.
    if (mFileRefused || (mFd < 0 && (mFd = openFile()) < 0)) {
        mFileRefused = true;
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t count = pwrite(mFd, data.data() + done, data.size() - done, static_cast<off_t>(mFileEnd + done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // A full disk stays full for a while: decoding again is cheaper than trying each time.
            mFileRefused = true;
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    mOnFile.emplace(index, Place{mFileEnd, data.size()});
    // mFileEnd moves only after the whole entry is written.
    mFileEnd += data.size();
    return true;
}

int EntryCache::openFile()
{
    std::string folder = mFolder;
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp && *tmp ? tmp : "/tmp";
    }
    // A file made without a name is gone with its last descriptor, however the program ends.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors saying nameless files are not supported fall through to a named file; any other
    // failure returns -1.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    // A file system without nameless files: the name lives only between these two calls.
    std::string pattern = folder + "/tolva-archive-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    // A file whose name cannot be removed is closed and given up rather than kept.
    if (fd >= 0 && ::unlink(pattern.c_str()) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace tolva::plugin::archive::lzma
