#include "projectfileio/lz4split.h"

#include <lz4.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "projectfileio/lz4joined.h"
#include "taskmanager/taskmanager.h"

namespace ProjectIO {
namespace {

// Cuts stay this far from the block's last compressed and output bytes: the plain decoder
// holds the sequences there to end-of-block rules that a part's own end would not.
constexpr size_t k_endMargin = 64;

// Walks a block's sequences one part at a time. Each part it hands out starts at a cut that
// no match of the part reaches back across; the last part runs to the block's end. A part is
// handed out only once the cut after it has been checked too, so that a walk that must stop
// can still give the rest as one part from a start already checked.
class CutWalker {
public:
    struct Part {
        Lz4Cut from;
        size_t plainEnd = 0;
        bool last = false;
    };

    CutWalker(const unsigned char* packed, size_t packedSize, size_t plainSize, size_t partBytes)
        : m_data(packed), m_size(packedSize), m_plainSize(plainSize), m_partBytes(std::max<size_t>(partBytes, 1)),
          m_target(m_partBytes) {}

    // The next part; false once the last was given.
    bool Next(Part& part) {
        if (m_done) return false;
        for (;;) {
            Lz4Cut cut;
            const Step step = Walk(cut);
            if (step == Step::Cut) {
                // The part before the pending one is checked: [m_checked, m_pending).
                if (m_havePending) {
                    part = {m_checked, m_pending.plain, false};
                    m_checked = m_pending;
                    m_pending = cut;
                    return true;
                }
                m_pending = cut;
                m_havePending = true;
                continue;
            }
            m_done = true;
            if (step == Step::End && m_havePending) {
                // Both the pending cut and the part after it are checked.
                part = {m_checked, m_pending.plain, false};
                m_checked = m_pending;
                m_havePending = false;
                m_done = false;
                m_finishing = true;
                return true;
            }
            // At the end, or stopped: the rest from the last checked start is one part, which
            // the plain decoder judges.
            part = {m_checked, m_plainSize, true};
            return true;
        }
    }

private:
    enum class Step { Cut, End, Stop };

    // Walks on to the next cut (Cut), the block's well-formed end (End), or to a sequence
    // that is not well formed or a match reaching back across the part's start (Stop).
    // The walk is what the parts wait for, so its state lives in locals.
    Step Walk(Lz4Cut& cut) {
        if (m_finishing) return Step::End;
        const unsigned char* const data = m_data;
        const size_t size = m_size, plainSize = m_plainSize;
        const size_t floor = Start().plain;
        size_t position = m_position, plain = m_plain;
        Lz4Cut last = m_last;
        size_t lastSource = m_lastSource;
        size_t target = m_target;
        Step step = Step::Stop;
        for (;;) {
            // Past the target or the end: one comparison per sequence for both.
            if (plain > std::min(target, plainSize)) {
                if (plain > plainSize) break;
                // The sequence before this one spans the target: a part may start there if it
                // is past the current part's start, its own match stays after it, and it is
                // clear of the block's end.
                const bool usable = last.plain > floor && lastSource >= last.plain &&
                                    last.plain + k_endMargin <= plainSize && last.packed + k_endMargin <= size;
                target = (plain + m_partBytes - 1) / m_partBytes * m_partBytes;
                if (usable) {
                    cut = last;
                    step = Step::Cut;
                    break;
                }
            }
            if (position >= size) break;
            const size_t start = position, startPlain = plain;
            const unsigned char token = data[position];
            size_t literals = token >> 4;
            size_t length = token & 15;
            size_t offset = 0;
            if (literals != 15 && length != 15 && size - position > 18) {
                // Short literals and match, far from the end: nothing to check but the offset.
                position += 1 + literals;
                plain += literals;
                offset = size_t(data[position]) | size_t(data[position + 1]) << 8;
                position += 2;
            } else {
                ++position;
                if (literals == 15 && !ReadLz4Length(data, size, position, literals)) break;
                if (literals > size - position || literals > plainSize - plain) break;
                position += literals;
                plain += literals;
                if (position == size) {
                    if (plain == plainSize) step = Step::End;
                    break;
                }
                if (size - position < 2) break;
                offset = size_t(data[position]) | size_t(data[position + 1]) << 8;
                position += 2;
                if (length == 15 && !ReadLz4Length(data, size, position, length)) break;
            }
            // Offset 0 is not a match, and no match reaches back across the part's start.
            if (offset - 1 >= plain - floor) break;
            last = {start, startPlain};
            lastSource = plain - offset;
            plain += length + 4;
        }
        m_position = position;
        m_plain = plain;
        m_target = target;
        m_last = last;
        m_lastSource = lastSource;
        return step;
    }

    // Where the part being walked starts.
    const Lz4Cut& Start() const { return m_havePending ? m_pending : m_checked; }

    const unsigned char* m_data;
    size_t m_size, m_plainSize, m_partBytes;
    size_t m_position = 0, m_plain = 0;
    size_t m_target;
    Lz4Cut m_last;  // the latest sequence with a match
    size_t m_lastSource = 0;
    Lz4Cut m_checked;  // start of the part no match reaches back across
    Lz4Cut m_pending;  // the cut after it, once found
    bool m_havePending = false;
    bool m_finishing = false;
    bool m_done = false;
};

// Whether given cuts can be parts of the block at all: in order, past its start, clear of its
// end and with a hash for every part. The hashes are checked as the parts decode.
bool CutsFit(const Lz4SplitBlock& block) {
    if (block.partHashes.size() != block.cuts.size() + 1) return false;
    Lz4Cut previous;
    for (const Lz4Cut& cut : block.cuts) {
        if (cut.packed <= previous.packed || cut.plain <= previous.plain || cut.packed + k_endMargin > block.packedSize ||
            cut.plain + k_endMargin > block.plainSize)
            return false;
        previous = cut;
    }
    return !block.cuts.empty();
}

bool DecodeWhole(const Lz4SplitBlock& block) {
    if (block.packedSize > size_t(INT_MAX) || block.plainSize > size_t(INT_MAX)) return false;
    return LZ4_decompress_safe(reinterpret_cast<const char*>(block.packed), reinterpret_cast<char*>(block.out),
                               int(block.packedSize), int(block.plainSize)) == int(block.plainSize);
}

bool DecodePart(const Lz4SplitBlock& block, const CutWalker::Part& part) {
    const char* source = reinterpret_cast<const char*>(block.packed + part.from.packed);
    char* out = reinterpret_cast<char*>(block.out + part.from.plain);
    const int available = int(block.packedSize - part.from.packed);
    const int bytes = int(part.plainEnd - part.from.plain);
    if (part.last) return LZ4_decompress_safe(source, out, available, bytes) == bytes;
    // The part ends inside the block, after a match: decoding stops on its last output byte.
    return LZ4_decompress_safe_partial(source, out, available, bytes, bytes) == bytes;
}

// The walks and parts of all blocks on a few threads: a thread walks a block and hands each
// part out as soon as it is known, and every thread decodes parts while any remain.
class SplitDecoder {
public:
    SplitDecoder(std::vector<Lz4SplitBlock>& blocks, size_t partBytes)
        : m_blocks(blocks), m_partBytes(partBytes), m_failed(blocks.size(), false) {
        // Blocks with usable cuts are parts from the start; the others are walked.
        for (size_t b = 0; b < blocks.size(); ++b) {
            Lz4SplitBlock& block = blocks[b];
            if (block.packedSize > size_t(INT_MAX) || block.plainSize > size_t(INT_MAX) || !CutsFit(block)) {
                m_walks.push_back(b);
                continue;
            }
            block.ok = true;
            Lz4Cut from;
            for (size_t c = 0; c < block.cuts.size(); ++c) {
                const Lz4Cut& cut = block.cuts[c];
                m_jobs.push_back({b, {from, cut.plain, false}, true, block.partHashes[c], cut.packed});
                from = cut;
            }
            m_jobs.push_back({b, {from, block.plainSize, true}, true, block.partHashes.back(), block.packedSize});
        }
        // Taken from the back: the first parts first.
        std::reverse(m_jobs.begin(), m_jobs.end());
    }

    void Work() {
        for (;;) {
            size_t walk = 0;
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_nextWalk < m_walks.size() || !m_jobs.empty() || m_walking == 0; });
                if (m_nextWalk < m_walks.size()) {
                    walk = m_walks[m_nextWalk++];
                    ++m_walking;
                } else if (!m_jobs.empty()) {
                    job = m_jobs.back();
                    m_jobs.pop_back();
                    walk = SIZE_MAX;
                } else {
                    return;
                }
            }
            if (walk != SIZE_MAX) {
                Walk(walk);
                continue;
            }
            const Lz4SplitBlock& block = m_blocks[job.block];
            if ((job.check && HashLz4Part(block.packed + job.part.from.packed, job.packedEnd - job.part.from.packed) != job.hash) ||
                !DecodePart(block, job.part)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failed[job.block] = true;
            }
        }
    }

    // After every thread has finished: a block with a failed part is decoded whole again, so
    // that its verdict is the plain decoder's.
    void Finish() {
        for (size_t b = 0; b < m_blocks.size(); ++b)
            m_blocks[b].ok = m_blocks[b].ok && (!m_failed[b] || DecodeWhole(m_blocks[b]));
    }

private:
    struct Job {
        size_t block = 0;
        CutWalker::Part part;
        // For a given cut: the part's bytes must have this hash.
        bool check = false;
        uint64_t hash = 0;
        size_t packedEnd = 0;
    };

    void Walk(size_t b) {
        Lz4SplitBlock& block = m_blocks[b];
        const bool walkable = block.plainSize > 0 && block.packedSize <= size_t(INT_MAX) &&
                              block.plainSize <= size_t(INT_MAX) && block.plainSize >= 2 * m_partBytes;
        if (!walkable) {
            block.ok = DecodeWhole(block);
        } else {
            block.ok = true;
            CutWalker walker(block.packed, block.packedSize, block.plainSize, m_partBytes);
            CutWalker::Part part;
            while (walker.Next(part)) {
                if (part.last) {
                    // The walking thread decodes the last part itself.
                    if (!DecodePart(block, part)) {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_failed[b] = true;
                    }
                    break;
                }
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_jobs.push_back({b, part, false, 0, 0});
                }
                m_wake.notify_one();
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_walking;
        }
        m_wake.notify_all();
    }

    std::vector<Lz4SplitBlock>& m_blocks;
    size_t m_partBytes;
    std::vector<bool> m_failed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Job> m_jobs;
    std::vector<size_t> m_walks;  // the blocks to walk for cuts
    size_t m_nextWalk = 0;
    size_t m_walking = 0;
};

}  // namespace

uint64_t HashLz4Part(const unsigned char* data, size_t size) {
    // Four independent lanes of multiply and shift keep the hash close to memory speed.
    constexpr uint64_t k_prime = 0x9E3779B97F4A7C15ull;
    uint64_t lanes[4] = {size, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull};
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t word;
            std::memcpy(&word, data + i + 8 * k, 8);
            lanes[k] = (lanes[k] ^ word) * k_prime;
            lanes[k] ^= lanes[k] >> 29;
        }
    }
    uint64_t hash = lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7);
    for (; i < size; ++i) hash = (hash ^ data[i]) * k_prime;
    return hash ^ (hash >> 31);
}

std::vector<uint64_t> HashLz4Parts(const unsigned char* packed, size_t packedSize, const std::vector<Lz4Cut>& cuts) {
    std::vector<uint64_t> hashes;
    size_t from = 0;
    for (const Lz4Cut& cut : cuts) {
        // Cuts out of order or past the end hash what lies between; they are refused anyway.
        const size_t to = std::clamp(cut.packed, from, packedSize);
        hashes.push_back(HashLz4Part(packed + from, to - from));
        from = to;
    }
    hashes.push_back(HashLz4Part(packed + from, packedSize - from));
    return hashes;
}

std::vector<Lz4Cut> FindLz4Cuts(const unsigned char* packed, size_t packedSize, size_t plainSize, size_t partBytes) {
    std::vector<Lz4Cut> cuts;
    CutWalker walker(packed, packedSize, plainSize, partBytes);
    CutWalker::Part part;
    while (walker.Next(part))
        if (part.from.plain > 0) cuts.push_back(part.from);
    return cuts;
}

void DecodeLz4Blocks(std::vector<Lz4SplitBlock>& blocks, size_t partBytes, int threads) {
    for (Lz4SplitBlock& block : blocks) block.ok = false;
    if (blocks.empty()) return;
    partBytes = std::max<size_t>(partBytes, 1);
    size_t parts = 0;
    for (const Lz4SplitBlock& block : blocks)
        parts += std::max<size_t>({block.plainSize / partBytes, block.cuts.size() + 1, 1});
    const size_t workers = std::clamp<size_t>(threads > 0 ? size_t(threads) : size_t(TaskManager::UsableCoreCount()),
                                              1, parts);
    SplitDecoder decoder(blocks, partBytes);
    std::vector<std::thread> helpers;
    for (size_t w = 1; w < workers; ++w) {
        try {
            helpers.emplace_back([&decoder] { decoder.Work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads: the rest is decoded by those there are
        }
    }
    decoder.Work();
    for (std::thread& helper : helpers) helper.join();
    decoder.Finish();
}

}  // namespace ProjectIO
