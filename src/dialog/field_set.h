// The main window's ten parameter fields. Each field's text is its control's: the console
// reads it there when a command runs, and the history takes it when the field is left.
#pragma once
#include <array>

#include "jobs/surface.h"

class wxPoint;
class wxStaticText;
class wxWindow;

namespace vantel {

class CConsole;
class CMyComboBox;
struct CommandRow;

class FieldSet {
public:
    explicit FieldSet(CConsole& console) : m_console(console) {}

    // The next field at its place; they are made in the template's order, which is the
    // order of the tab key.
    // height -1: the toolkit's own for the field.
    CMyComboBox& Add(wxWindow& parent, int id, const wxPoint& pos, int width, int height = -1);
    // The labels that name what a command reads go on parent once a command first marks a
    // field, after every other control, so that each lies on top of its field.
    void AddMarks(wxWindow& parent) { m_markParent = &parent; }

    // Field n, 1 to 10.
    CMyComboBox& Control(int n) const { return *m_fields.at(n - 1); }
    // The label in field n that names what the marked command reads from it ("2 start
    // line"); shown only while the field is marked.
    wxStaticText& Mark(int n) { return *Marks().at(n - 1); }

    FieldTexts Texts() const;
    // Each field shows its history as the console holds it.
    void ShowHistories();
    // Each field says what it fed row; a field the command did not read keeps its tip.
    void ShowUses(const CommandRow& row);
    // Marks the fields row reads (tinted, named) and dims the others; null gives them their
    // own look back.
    void MarkFor(const CommandRow* row);

private:
    void OnLeft(CMyComboBox& field);
    // Hidden until a command marks a field, and so not made before.
    const std::array<wxStaticText*, kFieldCount>& Marks();

    CConsole& m_console;
    std::array<CMyComboBox*, kFieldCount> m_fields{};
    std::array<wxStaticText*, kFieldCount> m_marks{};
    wxWindow* m_markParent = nullptr;
    int m_made = 0;
    const CommandRow* m_marked = nullptr;
};

}  // namespace vantel
