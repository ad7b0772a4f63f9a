/*
 * Finds, for each entry of a 7z archive, which folder (block) holds its data, by parsing the
 * archive's own header. BlockTable::read reads the 32-byte signature header and checks its CRC,
 * loads the next header at the offset it names and checks that CRC too, then unpacks encoded
 * headers through readStreamsInfo and decodeHeader until a plain header appears. A Cursor then
 * walks the plain header: the main streams info gives each folder's count of entries with data,
 * and the files info gives which entries have no stream. Parse errors are thrown as Malformed,
 * bad_alloc or out_of_range, and read catches them, clears both tables and returns false.
 */
#include "plugins/archive_lzma/BlockTable.h"

#include <lzma.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::plugin::archive::lzma {

namespace {

// Property identifiers of the 7z header.
enum : std::uint64_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    // Takes the place of kHeader as the first number when the header itself is packed; read
    // unpacks it and looks at the result again.
    kEncodedHeader = 0x17,
};

// In the signature header, read takes the CRC of the next 20 bytes at offset 8, the next header's
// offset at 12, its size at 20 and its CRC at 28, all little-endian; the first 8 bytes are not
// examined.
const std::size_t kSignatureHeaderSize = 32;
// Headers are a few bytes per entry; anything larger than this is a damaged or hostile file.
const std::uint64_t kMostHeaderBytes = 64 * 1024 * 1024;
// Counts beyond these are damage; they keep a few header bytes from reserving gigabytes.
const std::uint64_t kMostItems = 1 << 24;
// Also bounds each coder's in and out stream counts, so a folder's stream sums stay small.
const std::uint64_t kMostCoders = 64;

// Thrown by every parsing step on short or out-of-range input; only BlockTable::read catches it,
// turning it into a false return.
struct Malformed { };

// Stream counts stay at one in and one out unless the coder's flags byte says counts follow.
struct Coder {
    std::vector<unsigned char> id;
    std::vector<unsigned char> properties;
    std::uint64_t inStreams = 1;
    std::uint64_t outStreams = 1;
};

// outStreams is the sum of the coders' out streams and also the number of unpack sizes read;
// crcDefined changes how many CRCs the substreams info holds.
struct Folder {
    std::vector<Coder> coders;
    std::uint64_t outStreams = 0;
    std::vector<std::uint64_t> unpackSizes;
    bool crcDefined = false;
};

// packPosition counts from the end of the signature header; entriesInFolder ends up with one slot
// per folder.
struct StreamsInfo {
    std::uint64_t packPosition = 0;
    std::vector<std::uint64_t> packSizes;
    std::vector<Folder> folders;
    std::vector<std::uint64_t> entriesInFolder;
};

/// Reads the header's numbers and fields in order; every overrun is Malformed.
class Cursor {
public:
    // Keeps a reference, so the vector must outlive the cursor and keep its contents while it is
    // read.
    explicit Cursor(const std::vector<unsigned char>& bytes)
        : mBytes(bytes)
    {
    }

    unsigned char byte()
    {
        if (mAt >= mBytes.size()) {
            throw Malformed();
        }
        return mBytes[mAt++];
    }

    /// The format's variable-length number: the leading one bits of the first byte count the
    /// bytes that follow, little-endian, below the first byte's remaining bits.
    std::uint64_t number()
    {
        const unsigned char first = byte();
        unsigned char mask = 0x80;
        std::uint64_t value = 0;
        // Example: bytes 0x81 0x23 give first = 0x81; bit 0x80 is set, so 0x23 becomes value and
        // mask drops to 0x40; bit 0x40 is clear, so first & 0x3F = 0x01, shifted by 8, gives
        // 0x123. A first byte 0xFF reads eight bytes and leaves the loop with those alone.
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0) {
                return value | (static_cast<std::uint64_t>(first & (mask - 1)) << (8 * i));
            }
            value |= static_cast<std::uint64_t>(byte()) << (8 * i);
            mask >>= 1;
        }
        return value;
    }

    // Bounds a number that becomes a resize or a loop count, so a few damaged bytes cannot ask for
    // a huge allocation.
    std::uint64_t count(std::uint64_t most = kMostItems)
    {
        const std::uint64_t value = number();
        if (value > most) {
            throw Malformed();
        }
        return value;
    }

    void skip(std::uint64_t size)
    {
        // Compared with the bytes left rather than mAt + size, so a huge size cannot wrap around
        // the check.
        if (size > mBytes.size() - mAt) {
            throw Malformed();
        }
        mAt += static_cast<std::size_t>(size);
    }

    void skipData() { skip(number()); }

    /// Skips fields until the one with this identifier.
    void waitFor(std::uint64_t id)
    {
        // Every skipped field is length-prefixed; meeting kEnd before the wanted id means the
        // field is missing.
        for (std::uint64_t type = number(); type != id; type = number()) {
            if (type == kEnd) {
                throw Malformed();
            }
            skipData();
        }
    }

    // Most significant bit first: bit i sits in byte i / 8 under mask 0x80 >> (i % 8), so a count
    // of 10 reads two bytes and uses the top two bits of the second.
    std::vector<bool> bits(std::uint64_t count)
    {
        std::vector<bool> result(static_cast<std::size_t>(count));
        unsigned char current = 0;
        for (std::size_t i = 0; i < result.size(); ++i) {
            if (i % 8 == 0) {
                current = byte();
            }
            result[i] = (current & (0x80 >> (i % 8))) != 0;
        }
        return result;
    }

    /// A list of CRCs, some of them perhaps not given. @return which are given
    std::vector<bool> digests(std::uint64_t count)
    {
        // A nonzero first byte means every CRC is given; otherwise a bit vector says which are.
        // Each given CRC is four bytes, skipped without being checked.
        std::vector<bool> defined = byte() != 0 ? std::vector<bool>(static_cast<std::size_t>(count), true) : bits(count);
        for (bool given : defined) {
            skip(given ? 4 : 0);
        }
        return defined;
    }

    std::size_t position() const { return mAt; }

private:
    const std::vector<unsigned char>& mBytes;
    std::size_t mAt = 0;
};

// Reads the pack position and the number of packed streams, then their sizes after kSize; CRCs and
// any other field up to kEnd are passed over.
void readPackInfo(Cursor& in, StreamsInfo& info)
{
    info.packPosition = in.number();
    info.packSizes.resize(in.count());
    in.waitFor(kSize);
    for (std::uint64_t& size : info.packSizes) {
        size = in.number();
    }
    for (std::uint64_t type = in.number(); type != kEnd; type = in.number()) {
        if (type == kCrc) {
            in.digests(info.packSizes.size());
        } else {
            in.skipData();
        }
    }
}

// Parses the coders and checks the stream counts; bind pairs and packed-stream indices are read
// only to move past them.
Folder readFolder(Cursor& in)
{
    Folder folder;
    folder.coders.resize(in.count(kMostCoders));
    if (folder.coders.empty()) {
        throw Malformed();
    }
    std::uint64_t inStreams = 0;
    for (Coder& coder : folder.coders) {
        // The low four bits give the id length, 0x10 says stream counts follow, 0x20 says
        // properties follow.
        const unsigned char flags = in.byte();
        // Alternative methods (0x80) were never written by any packer; 0x40 is reserved.
        if (flags & 0xC0) {
            throw Malformed();
        }
        coder.id.resize(flags & 0x0F);
        for (unsigned char& part : coder.id) {
            part = in.byte();
        }
        if (flags & 0x10) {
            coder.inStreams = in.count(kMostCoders);
            coder.outStreams = in.count(kMostCoders);
        }
        if (flags & 0x20) {
            coder.properties.resize(in.count(1 << 16));
            for (unsigned char& part : coder.properties) {
                part = in.byte();
            }
        }
        inStreams += coder.inStreams;
        folder.outStreams += coder.outStreams;
    }
    // There are outStreams - 1 bind pairs, each taking one in stream, so fewer in streams cannot
    // all be bound; testing outStreams for zero first keeps outStreams - 1 from wrapping.
    if (folder.outStreams == 0 || inStreams < folder.outStreams - 1) {
        throw Malformed();
    }
    for (std::uint64_t pair = 0; pair + 1 < folder.outStreams; ++pair) {
        in.number();
        in.number();
    }
    // In streams not fed by a bind pair take packed data. Example: two coders with 3 and 1 in
    // streams and one out stream each give 4 - 1 = 3 packed streams, whose indices are listed; a
    // lone packed stream has no index written.
    const std::uint64_t packedStreams = inStreams - (folder.outStreams - 1);
    if (packedStreams > 1) {
        for (std::uint64_t i = 0; i < packedStreams; ++i) {
            in.number();
        }
    }
    return folder;
}

// Fills the folders: coders, one unpack size per out stream after kCodersUnpackSize, and which
// folders have a CRC.
void readUnpackInfo(Cursor& in, StreamsInfo& info)
{
    in.waitFor(kFolder);
    info.folders.resize(in.count());
    // Folders kept in another stream of the file: no packer writes them.
    if (in.byte() != 0) {
        throw Malformed();
    }
    for (Folder& folder : info.folders) {
        folder = readFolder(in);
    }
    in.waitFor(kCodersUnpackSize);
    for (Folder& folder : info.folders) {
        folder.unpackSizes.resize(static_cast<std::size_t>(folder.outStreams));
        for (std::uint64_t& size : folder.unpackSizes) {
            size = in.number();
        }
    }
    for (std::uint64_t type = in.number(); type != kEnd; type = in.number()) {
        if (type == kCrc) {
            // digests returns exactly folders.size() flags, so the index stays in range.
            const std::vector<bool> defined = in.digests(info.folders.size());
            for (std::size_t i = 0; i < info.folders.size(); ++i) {
                info.folders[i].crcDefined = defined[i];
            }
        } else {
            in.skipData();
        }
    }
}

// Learns how many entries with data each folder holds; sizes and CRCs are only read past.
// kNumUnpackStream must come before kSize and kCrc to be seen.
void readSubStreamsInfo(Cursor& in, StreamsInfo& info)
{
    std::uint64_t type = in.number();
    for (; type != kCrc && type != kSize && type != kEnd; type = in.number()) {
        if (type == kNumUnpackStream) {
            for (std::uint64_t& count : info.entriesInFolder) {
                count = in.count();
            }
        } else {
            in.skipData();
        }
    }
    if (type == kSize) {
        // Only count - 1 sizes are stored per folder, and none for a folder of zero entries.
        for (std::uint64_t count : info.entriesInFolder) {
            for (std::uint64_t i = 1; i < count; ++i) {
                in.number();
            }
        }
        type = in.number();
    }
    for (; type != kEnd; type = in.number()) {
        if (type != kCrc) {
            in.skipData();
            continue;
        }
        // A folder of one entry whose folder CRC is given needs no CRC of its own.
        std::uint64_t missing = 0;
        for (std::size_t i = 0; i < info.folders.size(); ++i) {
            const std::uint64_t count = info.entriesInFolder[i];
            // Example: folders of 1 entry with a CRC, 3 entries, and 1 entry without a CRC expect
            // 0 + 3 + 1 = 4 CRCs.
            missing += count == 1 && info.folders[i].crcDefined ? 0 : count;
        }
        // Each folder's count is within kMostItems, but their total might not be.
        if (missing > kMostItems) {
            throw Malformed();
        }
        in.digests(missing);
    }
}

// Each part is optional but must come in pack, unpack, substreams order and end with kEnd;
// anything else is Malformed.
StreamsInfo readStreamsInfo(Cursor& in)
{
    StreamsInfo info;
    std::uint64_t type = in.number();
    if (type == kPackInfo) {
        readPackInfo(in, info);
        type = in.number();
    }
    if (type == kUnpackInfo) {
        readUnpackInfo(in, info);
        type = in.number();
    }
    // Set after the unpack info so there is one slot per folder, and before the substreams info so
    // kNumUnpackStream can overwrite it; without it each folder holds one entry.
    info.entriesInFolder.assign(info.folders.size(), 1);
    if (type == kSubStreamsInfo) {
        readSubStreamsInfo(in, info);
        type = in.number();
    }
    if (type != kEnd) {
        throw Malformed();
    }
    return info;
}

/// Reads exactly size bytes at offset. False on any shortfall.
bool readAt(int fd, std::uint64_t offset, std::uint64_t size, std::vector<unsigned char>& out, std::uint64_t* counter)
{
    // pread leaves the descriptor's own offset untouched. EINTR retries; zero (end of file) or
    // another error gives false, after counter has already gained the chunks read.
    out.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t count = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
        if (counter) {
            *counter += static_cast<std::uint64_t>(count);
        }
    }
    return true;
}

/// Unpacks an encoded header: one folder of one coder, LZMA, LZMA2 or none (7z's own choices
/// for headers), whose packed bytes lie in the file after the signature header.
std::vector<unsigned char> decodeHeader(int fd, const StreamsInfo& info, std::uint64_t fileSize, std::uint64_t* counter)
{
    // Only this shape is taken; any other makes read return false.
    if (info.folders.size() != 1 || info.packSizes.size() != 1 || info.folders[0].coders.size() != 1) {
        throw Malformed();
    }
    const Coder& coder = info.folders[0].coders[0];
    const std::uint64_t packed = info.packSizes[0];
    // at throws out_of_range when no unpack size was given, which read catches.
    const std::uint64_t unpacked = info.folders[0].unpackSizes.at(0);
    const std::uint64_t offset = kSignatureHeaderSize + info.packPosition;
    // Both sizes are capped before any buffer is made, so a damaged header cannot ask for
    // gigabytes.
    if (coder.inStreams != 1 || coder.outStreams != 1 || packed > kMostHeaderBytes || unpacked > kMostHeaderBytes
        || info.packPosition > fileSize || packed > fileSize - offset) {
        throw Malformed();
    }
    std::vector<unsigned char> input;
    if (!readAt(fd, offset, packed, input, counter)) {
        throw Malformed();
    }
    const std::vector<unsigned char> lzma1 = {0x03, 0x01, 0x01};
    const std::vector<unsigned char> lzma2 = {0x21};
    // An empty id or the single byte zero returns the packed bytes as they are, so both sizes must
    // match.
    if (coder.id.empty() || coder.id == std::vector<unsigned char>{0x00}) {
        if (packed != unpacked) {
            throw Malformed();
        }
        return input;
    }
    // lzma_properties_decode fills filters[0].options from the coder's properties; the second
    // entry ends the filter list.
    lzma_filter filters[2] = {{coder.id == lzma1 ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2, nullptr},
        {LZMA_VLI_UNKNOWN, nullptr}};
    if ((coder.id != lzma1 && coder.id != lzma2)
        || lzma_properties_decode(&filters[0], nullptr, coder.properties.data(), coder.properties.size())
            != LZMA_OK) {
        throw Malformed();
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret started = lzma_raw_decoder(&stream, filters);
    // Freed here whether or not the decoder started, as nothing later reads the options.
    std::free(filters[0].options);
    if (started != LZMA_OK) {
        throw Malformed();
    }
    std::vector<unsigned char> output(static_cast<std::size_t>(unpacked));
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    lzma_ret result = LZMA_OK;
    // Ends when the output is full, on any status but LZMA_OK, or when a call neither takes nor
    // gives bytes, which would otherwise spin on truncated input.
    while (result == LZMA_OK && stream.avail_out > 0) {
        const std::size_t before = stream.avail_in + stream.avail_out;
        result = lzma_code(&stream, LZMA_RUN);
        if (stream.avail_in + stream.avail_out == before) {
            break;
        }
    }
    // Success needs exactly unpacked bytes out; a stream that ends early leaves avail_out above
    // zero.
    const bool complete = stream.avail_out == 0 && (result == LZMA_OK || result == LZMA_STREAM_END);
    lzma_end(&stream);
    if (!complete) {
        throw Malformed();
    }
    return output;
}

} // namespace

bool BlockTable::read(int fd, std::uint64_t* bytesRead)
{
    // Cleared first so that even an early false leaves nothing known.
    mBlocks.clear();
    mEntriesInBlock.clear();
    try {
        struct stat status = {};
        std::vector<unsigned char> start;
        if (fstat(fd, &status) != 0 || !readAt(fd, 0, kSignatureHeaderSize, start, bytesRead)) {
            return false;
        }
        const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
        std::uint64_t nextOffset = 0;
        std::uint64_t nextSize = 0;
        std::uint32_t startCrc = 0;
        std::uint32_t nextCrc = 0;
        // Little-endian: walking i from 7 down shifts the highest byte in first. The CRCs take
        // only i below 4, the four bytes from 8 and from 28.
        for (int i = 7; i >= 0; --i) {
            nextOffset = nextOffset << 8 | start[12 + i];
            nextSize = nextSize << 8 | start[20 + i];
            startCrc = i < 4 ? startCrc << 8 | start[8 + i] : startCrc;
            nextCrc = i < 4 ? nextCrc << 8 | start[28 + i] : nextCrc;
        }
        // The start CRC covers the next header's offset, size and CRC.
        if (lzma_crc32(start.data() + 12, 20, 0) != startCrc) {
            return false;
        }
        // No next header: an archive with no entries, read as such.
        if (nextSize == 0) {
            return true;
        }
        // Ordered so no subtraction wraps: nextSize is known to be within fileSize - 32 before
        // fileSize - nextSize is taken, and the header must end inside the file.
        if (nextSize > kMostHeaderBytes || nextOffset > fileSize || nextSize > fileSize - kSignatureHeaderSize
            || kSignatureHeaderSize + nextOffset > fileSize - nextSize) {
            return false;
        }
        std::vector<unsigned char> header;
        if (!readAt(fd, kSignatureHeaderSize + nextOffset, nextSize, header, bytesRead)
            || lzma_crc32(header.data(), header.size(), 0) != nextCrc) {
            return false;
        }
        // 7z packs the header itself; a header of a packed header is allowed, but not for ever.
        for (int depth = 0;; ++depth) {
            Cursor in(header);
            const std::uint64_t type = in.number();
            if (type == kHeader) {
                break;
            }
            // depth 4 stops after four unpackings.
            if (type != kEncodedHeader || depth == 4) {
                return false;
            }
            const StreamsInfo packed = readStreamsInfo(in);
            // The unpacked bytes replace header, and the next pass reads them from their start.
            header = decodeHeader(fd, packed, fileSize, bytesRead);
        }

        Cursor in(header);
        // Moves past the kHeader id already seen.
        in.number();
        std::uint64_t type = in.number();
        if (type == kArchiveProperties) {
            for (std::uint64_t property = in.number(); property != kEnd; property = in.number()) {
                in.skipData();
            }
            type = in.number();
        }
        if (type == kAdditionalStreamsInfo) {
            // Additional streams are parsed only to move past them.
            readStreamsInfo(in);
            type = in.number();
        }
        StreamsInfo main;
        if (type == kMainStreamsInfo) {
            main = readStreamsInfo(in);
            type = in.number();
        }
        std::uint64_t entries = 0;
        std::vector<bool> emptyStream;
        if (type == kFilesInfo) {
            entries = in.count();
            // Without a kEmptyStream property every entry has data; with it, bits(entries) keeps
            // the same length.
            emptyStream.assign(static_cast<std::size_t>(entries), false);
            for (std::uint64_t property = in.number(); property != kEnd; property = in.number()) {
                // Each file property is length-prefixed; only kEmptyStream is read, and skip moves
                // over what its bits left unused, so a property shorter than its content is
                // Malformed.
                const std::uint64_t size = in.number();
                const std::size_t begin = in.position();
                if (property == kEmptyStream) {
                    emptyStream = in.bits(entries);
                }
                const std::uint64_t used = in.position() - begin;
                if (used > size) {
                    throw Malformed();
                }
                in.skip(size - used);
            }
            type = in.number();
        }
        if (type != kEnd) {
            return false;
        }

        // Entries with data take the folders' streams in order; a folder may hold none.
        mBlocks.assign(static_cast<std::size_t>(entries), msNoBlock);
        mEntriesInBlock.assign(main.entriesInFolder.begin(), main.entriesInFolder.end());
        std::size_t folder = 0;
        std::uint64_t taken = 0;
        // Example: entriesInFolder {2, 0, 1} and entries A, B (empty), C, D: A and C go to folder
        // 0, B stays msNoBlock, D passes the empty folder 1 and lands in 2; one more entry with
        // data would find no folder and be Malformed.
        for (std::size_t entry = 0; entry < mBlocks.size(); ++entry) {
            if (emptyStream[entry]) {
                continue;
            }
            while (folder < mEntriesInBlock.size() && taken == mEntriesInBlock[folder]) {
                ++folder;
                taken = 0;
            }
            if (folder == mEntriesInBlock.size()) {
                throw Malformed();
            }
            mBlocks[entry] = folder;
            ++taken;
        }
        return true;
    } catch (const Malformed&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::out_of_range&) {
    }
    // Reached only from a catch: a half-filled table is dropped so callers see none.
    mBlocks.clear();
    mEntriesInBlock.clear();
    return false;
}

bool BlockTable::isShared(std::size_t entry) const
{
    // entry must be below getEntryCount; msNoBlock is tested before it indexes mEntriesInBlock.
    const std::size_t block = mBlocks[entry];
    return block != msNoBlock && mEntriesInBlock[block] > 1;
}

} // namespace tolva::plugin::archive::lzma
