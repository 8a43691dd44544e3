// Items appended at the back in chunks and let go from the front a chunk at a time: nothing
// is allocated or freed per item, and letting the oldest go reads none of them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

namespace vantel {

template <class T>
class ChunkArena {
public:
    explicit ChunkArena(std::uint32_t chunkSize) : m_chunkSize(chunkSize) {}

    // Room for size items: the chunk's number and the offset in it. A run longer than a
    // chunk gets one of its own.
    std::pair<std::uint64_t, std::uint32_t> Reserve(std::uint32_t size) {
        if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().used < size) {
            Chunk chunk;
            if (m_spare.capacity >= size) {
                chunk = std::move(m_spare);
                m_spare = Chunk{};
            } else {
                chunk.capacity = std::max(m_chunkSize, size);
                chunk.data = std::make_unique_for_overwrite<T[]>(chunk.capacity);
            }
            chunk.used = 0;
            m_chunks.push_back(std::move(chunk));
        }
        Chunk& back = m_chunks.back();
        const std::uint32_t at = back.used;
        back.used += size;
        return {m_first + m_chunks.size() - 1, at};
    }
    T* Data(std::uint64_t chunk, std::uint32_t at) { return m_chunks[chunk - m_first].data.get() + at; }
    const T* Data(std::uint64_t chunk, std::uint32_t at) const { return m_chunks[chunk - m_first].data.get() + at; }
    // The number of the chunk the next items go to, if they fit.
    std::uint64_t Newest() const { return m_first + m_chunks.size() - (m_chunks.empty() ? 0 : 1); }
    // Every chunk before this one is no longer read.
    void ReleaseBefore(std::uint64_t chunk) {
        while (m_first < chunk && !m_chunks.empty()) {
            // One chunk of the usual size is kept for the next: a ring that wraps allocates nothing.
            if (m_chunks.front().capacity == m_chunkSize) m_spare = std::move(m_chunks.front());
            m_chunks.pop_front();
            ++m_first;
        }
    }

private:
    struct Chunk {
        std::unique_ptr<T[]> data;
        std::uint32_t capacity = 0;
        std::uint32_t used = 0;
    };
    std::uint32_t m_chunkSize;
    std::deque<Chunk> m_chunks;
    std::uint64_t m_first = 0;  // the number of m_chunks.front()
    Chunk m_spare;              // the last chunk released, for the next one needed
};

}  // namespace vantel
