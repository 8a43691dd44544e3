/*
 * Runs dialogs that are modal to their own top-level window, each in a nested event loop of its
 * own. Each ShowModal pushes a Run record onto a shared static stack. It disables the parent's
 * non-top-level children, its menu bar and the dialog below, then pops the record and enables them
 * again when its loop returns. EndModal only marks the Run ended and hides the dialog; it tells a
 * loop to exit only when that Run is innermost, and otherwise the inner ShowModal does so as it
 * unwinds. Callbacks queued by WhenAllClosed run after the outermost dialog returns.
 */
#include "dialog/modal_dialog.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include "dialog/layout.h"

namespace vantel {
namespace {

// Filled by WhenAllClosed while any dialog runs, and emptied by the outermost ShowModal as it
// returns.
std::vector<std::function<void()>>& Waiting() {
    static std::vector<std::function<void()>> waiting;
    return waiting;
}

}  // namespace

// A Run lives in ShowModal's stack frame; its address sits in Stack() and m_run only while that
// call runs.
struct CModalDialog::Run {
    CModalDialog* dialog;
    wxGUIEventLoop* loop = nullptr;
    bool ended = false;
    int code = 0;
    std::vector<wxWeakRef<wxWindow>> blocked;  // what this run disabled, to enable again
};

std::vector<CModalDialog::Run*>& CModalDialog::Stack() {
    static std::vector<Run*> stack;
    return stack;
}

CModalDialog::CModalDialog(wxWindow* parent, const wxString& title, long style, int closeCode)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style), m_closeCode(closeCode) {
    SetEscapeId(wxID_NONE);  // Escape is ours, see OnCharHook
    Bind(wxEVT_CHAR_HOOK, &CModalDialog::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Dismiss(m_closeCode); });
}

int CModalDialog::OpenCount() { return static_cast<int>(Stack().size()); }

CModalDialog* CModalDialog::Innermost() { return Stack().empty() ? nullptr : Stack().back()->dialog; }

void CModalDialog::EndAll(int code) {
    // Iterates a copy. EndModal on the innermost schedules its loop's exit; the outer ones are
    // only marked ended and exit in turn as each inner ShowModal unwinds.
    const std::vector<Run*> open = Stack();
    for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->dialog->EndModal(code);
}

void CModalDialog::WhenAllClosed(std::function<void()> f) {
    if (Stack().empty()) {
        f();
    } else {
        Waiting().push_back(std::move(f));
    }
}

// An ended dialog no longer counts as modal, so a second EndModal does nothing.
bool CModalDialog::IsModal() const { return m_run != nullptr && !m_run->ended; }

bool CModalDialog::OnKey(wxKeyEvent&) { return false; }

void CModalDialog::Dismiss(int code) {
    if (IsModal()) {
        EndModal(code);
    } else {
        Hide();
    }
}

void CModalDialog::OnCharHook(wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    const bool journal = key == 'J' || key == 'j', watch = key == 'B' || key == 'b';
    if (e.GetModifiers() == wxMOD_CONTROL && (journal || watch)) {
        // The journal and watch windows are the main window's to open; if it opens none,
        // nothing happens.
        if (wxWindow* owner = GetParent() != nullptr ? wxGetTopLevelParent(GetParent()) : nullptr) {
            wxCommandEvent menu(wxEVT_MENU, journal ? kJournalWindowCommand : kWatchWindowCommand);
            menu.SetEventObject(this);
            wxPostEvent(owner, menu);
        }
        return;
    }
    // The subclass sees keys before the Escape check, so it can claim Escape too.
    if (OnKey(e)) return;
    if (key == WXK_ESCAPE && e.GetModifiers() == wxMOD_NONE) {
        Dismiss(m_closeCode);
        return;
    }
    e.Skip();
}

// Centred on the parent and moved by one cascade step per dialog below it, as far as the
// display's work area allows; then the steps start again from the centre.
void CModalDialog::Place(int depth) {
    if (GetParent() != nullptr) {
        CentreOnParent();
    } else {
        CentreOnScreen();
    }
    const wxRect area = wxDisplay(GetParent() != nullptr ? GetParent() : this).GetClientArea();
    const wxSize size = GetSize();
    wxPoint pos = GetPosition();
    // With an area from 0 to 1919 and a width of 800, pos.x is kept within 0..1120; for a dialog
    // wider than the area, max makes it sit at the left edge.
    pos.x = std::clamp(pos.x, area.x, std::max(area.x, area.GetRight() + 1 - size.x));
    pos.y = std::clamp(pos.y, area.y, std::max(area.y, area.GetBottom() + 1 - size.y));
    const int room = std::min(area.GetRight() + 1 - size.x - pos.x, area.GetBottom() + 1 - size.y - pos.y);
    // Free room of 100 px gives 100/24+1 = 5 steps; depth 6 then gives an offset of (6%5)*24 = 24.
    const int steps = std::max(0, room) / kCascade + 1;
    const int offset = (depth % steps) * kCascade;
    Move(pos + wxPoint(offset, offset));
}

int CModalDialog::ShowModal() {
    // As the toolkit's own dialogs do: a registered hook (a test's, say) may answer instead.
    if (const int answered = wxModalDialogHook::CallEnter(this); answered != wxID_NONE) {
        wxModalDialogHook::CallExit(this);
        SetReturnCode(answered);
        return answered;
    }
    std::vector<Run*>& stack = Stack();
    Run run{this, nullptr, false, 0, {}};
    const auto block = [&run](wxWindow* w) {
        // Only windows this run disables itself are recorded, so a window that was already
        // disabled stays disabled afterwards.
        if (w == nullptr || !w->IsThisEnabled()) return;
        w->Disable();
        run.blocked.emplace_back(w);
    };
    // The frame itself stays enabled: wxGTK drops the close request of a disabled window.
    if (GetParent() != nullptr) {
        wxWindow* owner = wxGetTopLevelParent(GetParent());
        for (wxWindow* child : owner->GetChildren()) {
            if (!child->IsTopLevel()) block(child);
        }
        if (auto* frame = dynamic_cast<wxFrame*>(owner)) block(frame->GetMenuBar());
    }
    // Place's depth is the count of dialogs already open, read before this one is pushed.
    if (!stack.empty()) block(stack.back()->dialog);
    Place(static_cast<int>(stack.size()));

    stack.push_back(&run);
    m_run = &run;
    Show();
    Raise();
    wxGUIEventLoop loop;
    run.loop = &loop;
    // An EndModal during Show or Raise has already ended the run, so the loop is not started.
    if (!run.ended) loop.Run();
    run.loop = nullptr;
    stack.pop_back();
    m_run = nullptr;
    // Read before Hide, which takes the activation away.
    const bool active = IsActive();
    Hide();
    // The weak references skip windows that were destroyed while the dialog ran.
    for (auto it = run.blocked.rbegin(); it != run.blocked.rend(); ++it) {
        if (wxWindow* w = it->get()) w->Enable();
    }

    if (!stack.empty()) {
        Run* outer = stack.back();
        // Only now may the loop below exit: it is the innermost again.
        if (outer->ended) {
            outer->loop->ScheduleExit(outer->code);
        } else if (active) {
            outer->dialog->Raise();
        }
    } else {
        if (active && GetParent() != nullptr) wxGetTopLevelParent(GetParent())->Raise();
        // Moved out and cleared first, so a callback that queues or opens something works on a
        // fresh list.
        const auto waiting = std::move(Waiting());
        Waiting().clear();
        for (const auto& f : waiting) f();
    }
    wxModalDialogHook::CallExit(this);
    SetReturnCode(run.code);
    return run.code;
}

void CModalDialog::EndModal(int code) {
    if (!IsModal()) return;
    m_run->ended = true;
    m_run->code = code;
    SetReturnCode(code);
    // Only the innermost loop may exit now.
    if (Stack().back() == m_run && m_run->loop != nullptr) m_run->loop->ScheduleExit(code);
    Hide();
}

}  // namespace vantel
