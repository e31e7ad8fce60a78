/*
 * Compresses a buffer into one raw deflate stream by packing its chunks on several threads, and
 * derives the CRC-32 of the whole from those of the chunks. ChunkedDeflate lays out the chunks,
 * then the calling thread and its helpers draw indices from a shared atomic counter and run Pack,
 * each writing only to the chunk it drew. Results are looked at only after the helpers are joined,
 * then appended in input order.
 */
#include "kzframework/kzfilesystem/kzchunkeddeflate.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "kzframework/kzfilesystem/kzzipstream.h"

namespace KZ {
namespace {

constexpr size_t k_window = size_t(1) << 15;

// The affinity mask counts the processors this process may run on, which can be fewer than the
// machine has. The fallback may answer 0 for "unknown", hence the lower limit of 1.
int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// `input` and `dictionary` point into the caller's buffer and own nothing. `ok` starts false, so
// an early return from Pack counts as a failure.
struct Chunk {
    const uint8_t* input = nullptr;
    uint64_t size = 0;
    const uint8_t* dictionary = nullptr;
    size_t dictionarySize = 0;
    bool last = false;
    std::vector<uint8_t> packed;
    uLong crc = 0;
    bool ok = false;
};

void Pack(Chunk& chunk, const DeflateSettings& settings) {
    chunk.crc = ZipCrc32(chunk.input, chunk.size);
    z_stream stream{};
    // Negative window bits give raw deflate without zlib's header and checksum, so the CRC is
    // worked out separately.
    if (deflateInit2(&stream, settings.level, Z_DEFLATED, -MAX_WBITS, settings.memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // The dictionary is the plain input just before the chunk. An inflater already has it in its
    // window at this point, so matches into it need no extra data.
    if (chunk.dictionarySize &&
        deflateSetDictionary(&stream, chunk.dictionary, static_cast<uInt>(chunk.dictionarySize)) != Z_OK) {
        deflateEnd(&stream);
        return;
    }
    // An exception leaving a helper thread would end the process, so it becomes a failed chunk
    // here.
    try {
        // The bound of a finished stream plus room for the sync flush's empty stored block.
        chunk.packed.resize(deflateBound(&stream, chunk.size) + 16);
    } catch (const std::bad_alloc&) {
        deflateEnd(&stream);
        return;
    }
    stream.next_in = const_cast<uint8_t*>(chunk.input);
    stream.next_out = chunk.packed.data();
    if (chunk.last) {
        uint64_t unused = 0;
        chunk.ok = RunZlibStream(stream, chunk.size, chunk.packed.size(), deflate, unused) == Z_STREAM_END;
    } else {
        // Chunks other than the last are below zlib's 32-bit counters.
        stream.avail_in = static_cast<uInt>(chunk.size);
        stream.avail_out = static_cast<uInt>(chunk.packed.size());
        chunk.ok = deflate(&stream, Z_SYNC_FLUSH) == Z_OK && stream.avail_in == 0;
    }
    chunk.packed.resize(stream.total_out);
    deflateEnd(&stream);
}

}  // namespace

uint32_t ZipCrc32(const uint8_t* data, uint64_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (uint64_t done = 0; done < size;) {
        const uInt piece = static_cast<uInt>(std::min<uint64_t>(size - done, 1u << 30));
        crc = crc32(crc, data + done, piece);
        done += piece;
    }
    return static_cast<uint32_t>(crc);
}

bool ChunkedDeflate(const uint8_t* data, uint64_t size, const DeflateSettings& settings, std::vector<uint8_t>& out,
                    uint32_t& crc) {
    const size_t largest = std::clamp<size_t>(settings.chunkBytes, k_window, size_t(1) << 30);
    // Capping the lower limit by the upper one keeps the bounds of the clamp below in order, as
    // std::clamp requires.
    const size_t smallest = std::min(largest, std::max(settings.smallestChunkBytes, k_window));
    // With the default settings 64 MiB gives chunks of 2 MiB, 4 MiB gives 128 KiB raised to 512
    // KiB, and 1 GiB gives 32 MiB lowered to 4 MiB.
    const size_t chunkBytes = std::clamp<size_t>(size_t(size / DeflateSettings::k_chunksWanted), smallest, largest);
    std::vector<Chunk> chunks;
    // The second condition gives an empty buffer one empty chunk, so the output is still a
    // finished stream.
    for (uint64_t at = 0; at < size || chunks.empty();) {
        Chunk chunk;
        chunk.input = data + at;
        // A short rest rides with the chunk before it.
        chunk.size = std::min<uint64_t>(chunkBytes, size - at);
        // For 1100 KiB in chunks of 512 KiB, the second chunk would leave 76 KiB, less than 128,
        // so it takes 588 KiB.
        if (size - at - chunk.size < chunkBytes / 4) chunk.size = size - at;
        chunk.dictionarySize = size_t(std::min<uint64_t>(at, k_window));
        chunk.dictionary = data + at - chunk.dictionarySize;
        at += chunk.size;
        chunk.last = at == size;
        chunks.push_back(std::move(chunk));
    }
    const int wanted = settings.threads > 0 ? settings.threads : UsableProcessors();
    const size_t workers = std::clamp<size_t>(size_t(wanted), 1, chunks.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < chunks.size(); i = next++) Pack(chunks[i], settings);
    };
    std::vector<std::thread> helpers;
    for (size_t w = 1; w < workers; ++w) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the calling one packs the rest
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    uint64_t total = 0;
    uLong whole = crc32(0L, Z_NULL, 0);
    for (const Chunk& chunk : chunks) {
        if (!chunk.ok) return false;
        total += chunk.packed.size();
        // Combining needs only the two CRCs and the length of the later piece, but the pieces must
        // come in input order.
        whole = crc32_combine64(whole, chunk.crc, z_off64_t(chunk.size));
    }
    crc = static_cast<uint32_t>(whole);
    try {
        out.clear();
        out.reserve(total);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (Chunk& chunk : chunks) {
        out.insert(out.end(), chunk.packed.begin(), chunk.packed.end());
        // The swap frees the chunk's memory at once; clear() would keep it allocated while the
        // output fills.
        std::vector<uint8_t>().swap(chunk.packed);
    }
    return true;
}

}  // namespace KZ
