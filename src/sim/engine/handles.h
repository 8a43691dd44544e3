// The handles of jobs and of the controller's own standing things (the running program, the
// 6D mouse, a move): which are taken, and the next free one, numbered round from 1.
#pragma once
#include <cstdint>
#include <set>

namespace vantel::sim {

class Handles {
public:
    // A free handle; 0 when every one is taken.
    std::int16_t Next() {
        for (int tries = 0; tries < 0x7FFF; ++tries) {
            m_next = m_next >= 0x7FFF ? 1 : m_next + 1;
            const auto h = static_cast<std::int16_t>(m_next);
            if (!m_taken.count(h)) return h;
        }
        return 0;
    }
    // h stands (a job until its end, or a thing of the controller's own): no job may take it.
    void Hold(std::int16_t h) { m_taken.insert(h); }
    // h ended: it may be taken again.
    void Release(std::int16_t h) { m_taken.erase(h); }
    // Every handle is free again but these.
    void KeepOnly(std::set<std::int16_t> held) { m_taken = std::move(held); }

private:
    std::set<std::int16_t> m_taken;
    int m_next = 0;
};

}  // namespace vantel::sim
