// The boxes of streams (6D readings, the key switch, a subscription's changes): the console's
// message box, but modeless and opened without taking the focus, one per source, updated in
// place as readings come. A stream can flood; these boxes never hold the user up.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <wx/timer.h>

#include "dialog/message_box.h"

class wxStaticText;

namespace vantel {

class CStreamBox : public CMessageBox {
public:
    // readings: how many the source has had, this one included. watchable: the box offers
    // "Nur noch beobachten".
    CStreamBox(wxWindow* parent, const std::wstring& text, std::uint64_t readings, bool watchable);

    // The latest reading and how many there were; shown at the next refresh, so a flood costs
    // one repaint per refresh, not one per reading.
    void Update(const std::wstring& text, std::uint64_t readings);
    std::uint64_t Readings() const { return m_readings; }
    wxStaticText* CountLabel() const { return m_count; }
    // nullptr when the source cannot be watched.
    wxButton* WatchButton() const { return m_watch; }

    // The user closed the box: with "Nur noch beobachten" (true) or otherwise.
    std::function<void(bool watchInstead)> onDismiss;

    static constexpr int kRefreshMs = 50;

protected:
    void Dismiss(int code) override;

private:
    void ApplyPending();

    wxStaticText* m_count = nullptr;
    wxButton* m_watch = nullptr;
    wxTimer m_refresh;
    std::wstring m_pending;
    std::uint64_t m_readings = 0;
};

// "1 Meldung", "1.434 Meldungen".
std::wstring ReadingsText(std::uint64_t n);

// The stream boxes of one window, by source. A source's box that the user closed opens again
// only kReopenMs after the close; readings meanwhile are counted, not shown.
class StreamBoxes {
public:
    explicit StreamBoxes(wxWindow& owner) : m_owner(owner) {}
    ~StreamBoxes() { CloseAll(); }
    StreamBoxes(const StreamBoxes&) = delete;
    StreamBoxes& operator=(const StreamBoxes&) = delete;

    // A reading of source; true when a box shows it (opened or updated), false when it was
    // only counted.
    bool Show(const std::wstring& source, const std::wstring& text);
    // The open box of source; nullptr when none is open.
    CStreamBox* Box(const std::wstring& source) const;
    // Closes every box, as closing the window does.
    void CloseAll();

    static constexpr std::int64_t kReopenMs = 2000;

    // Milliseconds on a clock that only goes forward; tests set their own.
    std::function<std::int64_t()> nowMs;
    // Whether a source's box offers "Nur noch beobachten"; asked when the box opens.
    std::function<bool(const std::wstring& source)> watchable;
    // The user chose "Nur noch beobachten"; the box is closed already.
    std::function<void(const std::wstring& source)> onWatchInstead;

private:
    struct Source {
        CStreamBox* box = nullptr;
        std::uint64_t readings = 0;
        std::int64_t closedAt = 0;
        bool closed = false;
    };

    std::int64_t Now() const;
    void Place(CStreamBox& box) const;
    void Dismissed(const std::wstring& source, bool watchInstead);

    wxWindow& m_owner;
    std::map<std::wstring, Source> m_sources;
};

}  // namespace vantel
