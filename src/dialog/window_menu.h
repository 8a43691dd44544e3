// The window menu of the console (Alt+Space; the platform's own is the window manager's):
// minimise and close, the journal, watch and palette windows, the options kept in the user
// store, recording and replay, the language, the about box. Its items read as the state of
// the dialog is now.
#pragma once
#include <functional>
#include <memory>

#include "platform/translate.h"

class CRegPair;
class wxFrame;
class wxMenu;

namespace vantel {

class CConsole;
class ISurface;
class RecordReplay;
class SideWindows;

class WindowMenu {
public:
    // frame: the main window, boxes: its boxes. relabel: it shows every text again, in the
    // language now in use; close: it closes as its close box does.
    WindowMenu(wxFrame& frame, ISurface& boxes, CConsole& console, CRegPair& appPair, SideWindows& side,
               RecordReplay& scripts, std::function<void()> relabel, std::function<void()> close);
    ~WindowMenu();

    // The options from the user store, given to the console before it starts; the keys of
    // the windows beside the main one (Ctrl+J, Ctrl+B, Ctrl+K).
    void Start();

    std::unique_ptr<wxMenu> Make() const;
    // Pops the menu up and carries out the item chosen.
    void Show();
    void ShowAbout();

    // Each kept in the user store; a store that cannot be written is said in a box.
    void SetProgressInStatus(bool on);
    void SetJournalOnly(bool on);
    // English without its catalogue is said in a box.
    void SetLanguage(Language language);

private:
    void ChooseRecording();
    void ChooseScript();
    // False when the store could not keep it.
    bool Keep(const wchar_t* name, const std::wstring& value);

    wxFrame& m_frame;
    ISurface& m_boxes;
    CConsole& m_console;
    SideWindows& m_side;
    RecordReplay& m_scripts;
    std::unique_ptr<CRegPair> m_options;
    std::function<void()> m_relabel;
    std::function<void()> m_close;
};

}  // namespace vantel
