// The console's end for the benchmarks: the link, and the window its notifications are
// posted to; one "S&how" round trip at a time.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "link/plexa.h"
#include "platform/winmsg.h"

namespace vantel::bench {

// The console's end: the link, and the window its notifications are posted to.
class Console {
public:
    explicit Console(std::unique_ptr<link::ILinkBackend> backend) {
        m_window = CreatePostTarget([this](UINT, WPARAM w, LPARAM) {
            std::lock_guard lock(m_mu);
            m_posted.push_back(static_cast<std::int16_t>(w & 0xFFFF));
            m_wake.notify_one();
        });
        m_plexa = std::make_unique<link::CPlexa>(std::move(backend));
        m_ok = m_plexa->Init(L"Vantel", L"", 0xC100, m_window, 223, 0xC101) == 1;
    }
    ~Console() {
        m_plexa.reset();
        DestroyPostTarget(m_window);
    }
    bool Ok() const { return m_ok; }

    // One "S&how": false when something did not come back.
    bool Show() {
        const std::int16_t h = m_plexa->ShowVar(L"$OV_PRO", L"");
        if (h == 0) return false;
        {
            std::unique_lock lock(m_mu);
            if (!m_wake.wait_for(lock, std::chrono::seconds(20), [&] { return !m_posted.empty(); })) return false;
            const bool mine = m_posted.front() == h;
            m_posted.pop_front();
            if (!mine) return false;
        }
        std::wstring value;
        return m_plexa->ShowVarResult(h, value) == 1;
    }

private:
    std::mutex m_mu;
    std::condition_variable m_wake;
    std::deque<std::int16_t> m_posted;
    HWND m_window = 0;
    std::unique_ptr<link::CPlexa> m_plexa;
    bool m_ok = false;
};

}  // namespace vantel::bench
