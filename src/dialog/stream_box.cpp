#include "dialog/stream_box.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/translate.h"
#include "dialog/journal_list.h"
#include "dialog/window_group.h"

namespace vantel {
namespace {

constexpr int kMargin = 12;
constexpr int kGap = 8;  // between the window and its stream boxes, and between the boxes
constexpr int kWatchChoice = CMessageBox::kChoice + 1;

std::vector<std::wstring> Choices(bool watchable) {
    if (watchable) return {L"OK", Tr(L"Nur noch beobachten")};
    return {L"OK"};
}

}  // namespace

std::wstring ReadingsText(std::uint64_t n) { return Grouped(n) + (n == 1 ? Tr(L" Meldung") : Tr(L" Meldungen")); }

CStreamBox::CStreamBox(wxWindow* parent, const std::wstring& text, std::uint64_t readings, bool watchable)
    : CMessageBox(parent, text, Choices(watchable), false), m_readings(readings) {
    if (watchable) m_watch = Button(1);
    m_count = new wxStaticText(this, wxID_ANY, ReadingsText(readings), wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE);
    m_count->SetFont(GetFont().Smaller());
    // Room for any count a session reaches: the label never resizes under a flood.
    const wxSize room = m_count->GetTextExtent(ReadingsText(999'999'999));
    m_count->SetMinSize(room);
    GetSizer()->Insert(1, m_count, 0, wxLEFT | wxRIGHT | wxTOP, kMargin);
    SetMinClientSize(GetMinClientSize() + wxSize(0, room.y + kMargin));
    SetClientSize(GetClientSize() + wxSize(0, room.y + kMargin));
    Layout();
    m_refresh.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ApplyPending(); }, m_refresh.GetId());
}

void CStreamBox::Update(const std::wstring& text, std::uint64_t readings) {
    m_pending = text;
    m_readings = readings;
    if (!m_refresh.IsRunning()) m_refresh.StartOnce(kRefreshMs);
}

void CStreamBox::ApplyPending() {
    SetText(m_pending);
    m_count->SetLabel(ReadingsText(m_readings));
}

void CStreamBox::Dismiss(int code) {
    m_refresh.Stop();
    // A copy: the owner drops the box's callback while it runs.
    const auto dismissed = onDismiss;
    if (dismissed) {
        dismissed(code == kWatchChoice);
    } else {
        Hide();
    }
}

std::int64_t StreamBoxes::Now() const {
    if (nowMs) return nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool StreamBoxes::Show(const std::wstring& source, const std::wstring& text) {
    Source& s = m_sources[source];
    ++s.readings;
    if (s.box != nullptr) {
        s.box->Update(text, s.readings);
        return true;
    }
    if (s.closed && Now() - s.closedAt < kReopenMs) return false;
    s.box = new CStreamBox(&m_owner, text, s.readings, watchable && watchable(source));
    s.box->onDismiss = [this, source](bool watchInstead) { Dismissed(source, watchInstead); };
    // Usable while a toolkit dialog holds the main window's group.
    GiveOwnWindowGroup(*s.box);
    Place(*s.box);
    // The user goes on typing or answering where they are.
    s.box->ShowWithoutActivating();
    return true;
}

CStreamBox* StreamBoxes::Box(const std::wstring& source) const {
    const auto it = m_sources.find(source);
    return it != m_sources.end() ? it->second.box : nullptr;
}

void StreamBoxes::CloseAll() {
    for (auto& [source, s] : m_sources) {
        if (s.box == nullptr) continue;
        s.box->onDismiss = nullptr;
        s.box->Destroy();
        s.box = nullptr;
    }
}

// Beside the window rather than over it, so that its controls stay in view: right of it,
// else below, left or above, each side past the stream boxes already there; over it only
// where the screen has no room.
void StreamBoxes::Place(CStreamBox& box) const {
    const wxRect owner = m_owner.GetScreenRect();
    const wxRect area = wxDisplay(&m_owner).GetClientArea();
    const wxSize size = box.GetSize();
    std::vector<wxRect> taken{owner};
    for (const auto& [source, s] : m_sources) {
        if (s.box != nullptr && s.box != &box) taken.push_back(s.box->GetScreenRect());
    }
    const auto along = [&](wxRect r, bool down) -> std::optional<wxPoint> {
        while (area.Contains(r)) {
            const auto hit = std::find_if(taken.begin(), taken.end(), [&](const wxRect& t) { return t.Intersects(r); });
            if (hit == taken.end()) return r.GetPosition();
            if (down) {
                r.y = hit->GetBottom() + 1 + kGap;
            } else {
                r.x = hit->GetRight() + 1 + kGap;
            }
        }
        return std::nullopt;
    };
    const std::pair<wxPoint, bool> sides[] = {
        {{owner.GetRight() + 1 + kGap, owner.y}, true},
        {{owner.x, owner.GetBottom() + 1 + kGap}, false},
        {{owner.x - kGap - size.x, owner.y}, true},
        {{owner.x, owner.y - kGap - size.y}, false},
    };
    for (const auto& [start, down] : sides) {
        if (const auto at = along(wxRect(start, size), down)) return box.Move(*at);
    }
    box.Move(std::clamp(owner.GetRight() + 1 - size.x, area.x, std::max(area.x, area.GetRight() + 1 - size.x)),
             std::clamp(owner.y, area.y, std::max(area.y, area.GetBottom() + 1 - size.y)));
}

void StreamBoxes::Dismissed(const std::wstring& source, bool watchInstead) {
    const auto it = m_sources.find(source);
    if (it == m_sources.end() || it->second.box == nullptr) return;
    Source& s = it->second;
    const bool active = s.box->IsActive();
    s.box->onDismiss = nullptr;
    s.box->Destroy();
    s.box = nullptr;
    s.closed = true;
    s.closedAt = Now();
    // The keyboard goes back to where the user would type next, not to nowhere.
    if (active) {
        if (CModalDialog* open = CModalDialog::Innermost()) {
            open->Raise();
        } else {
            wxGetTopLevelParent(&m_owner)->Raise();
        }
    }
    if (watchInstead && onWatchInstead) onWatchInstead(source);
}

}  // namespace vantel
