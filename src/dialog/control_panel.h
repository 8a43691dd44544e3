// The main window's controls at their template places, in dialog units of the window's own
// font: the group boxes, the command buttons and the parameter fields.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <wx/gdicmn.h>

#include "dialog/field_set.h"

class wxButton;
class wxFrame;
class wxPanel;
class wxStaticBox;

namespace vantel {

struct ControlRow;

class ControlPanel {
public:
    // The controls on a panel of frame; a command button under the mouse marks the fields its
    // command reads.
    ControlPanel(wxFrame& frame, CConsole& console);

    wxPanel& Panel() const { return *m_panel; }
    FieldSet& Fields() { return m_fields; }
    const FieldSet& Fields() const { return m_fields; }

    // The template's dialog units in pixels.
    wxSize DuToPixels(int w, int h) const;
    wxPoint DuToPixels(wxPoint p) const;

    // Every text the controls show, again in the language now in use.
    void Relabel();

private:
    void MeasureUnits(const ControlRow* firstField);
    // A group box and its frame's border once asked.
    struct Frame {
        wxStaticBox* box;
        std::optional<wxPoint> border;
    };
    // name: what assistive technology calls it; null for none.
    void AddButton(const ControlRow& c, std::vector<Frame>& boxes, const std::wstring* name);

    wxFrame& m_frame;
    FieldSet m_fields;
    wxPanel* m_panel = nullptr;
    double m_duX = 1.5, m_duY = 1.625;  // pixels per dialog unit
    int m_fieldHeight = -1;             // a field's, as the toolkit wants it
    std::vector<std::pair<wxStaticBox*, std::wstring_view>> m_groupBoxes;  // with their German label
    std::vector<std::pair<wxButton*, const CommandRow*>> m_commandButtons;
};

}  // namespace vantel
