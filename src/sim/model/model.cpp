/*
 * Keeps the simulated controller's state in three parts: a table of typed global variables keyed
 * by upper-case name, a bounded buffer of messages with handles, and the program interpreter's
 * state machine. Outside writes go through SimVariables::Set, which checks each value against its
 * kind and stores a canonical text; the controller's own writes go through Put without checks. A
 * program runs as Select, then Start, then repeated Advance calls; a dialog line makes Advance
 * wait until Answer picks a follow-up line, which the next Advance runs. m_selected points into a
 * deque, whose push_back keeps references to existing elements valid.
 */
#include "sim/model/model.h"

#include <algorithm>
#include <climits>

namespace vantel::sim {

// Only ASCII a to z change; every other character is copied unchanged, so "$mode_op" becomes
// "$MODE_OP".
std::wstring Upper(std::wstring_view s) {
    std::wstring out(s);
    for (auto& c : out) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return out;
}

std::optional<std::int32_t> ParseInt(std::wstring_view text, std::int32_t min, std::int32_t max) {
    // Eleven characters hold a sign plus ten digits, enough for any int32; the cap also keeps the
    // long long sum from overflowing, since eleven digits at most reach 99,999,999,999.
    if (text.empty() || text.size() > 11) return std::nullopt;
    std::size_t i = 0;
    const bool negative = text[0] == L'-';
    if (negative || text[0] == L'+') ++i;
    // A lone sign such as "-" is not a number.
    if (i == text.size()) return std::nullopt;
    long long v = 0;
    for (; i < text.size(); ++i) {
        // Leading zeros are accepted, so "007" yields 7.
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        v = v * 10 + (text[i] - L'0');
    }
    if (negative) v = -v;
    // The range is checked after the sign is applied; for example, "-5" in [0, 100] fails.
    if (v < min || v > max) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// ---------------------------------------------------------------------------------------

namespace {

// These helpers build Var aggregates. IntVar keeps its start value as text, and BoolVar stores
// "TRUE" or "FALSE", the same spellings Set accepts.
SimVariables::Var EnumVar(std::wstring value, std::vector<std::wstring> choices) {
    return {VarKind::Enum, std::move(value), std::move(choices)};
}
SimVariables::Var IntVar(std::int32_t value, std::int32_t min, std::int32_t max) {
    return {VarKind::Int, std::to_wstring(value), {}, min, max};
}
SimVariables::Var BoolVar(bool value) { return {VarKind::Bool, value ? L"TRUE" : L"FALSE", {}}; }
SimVariables::Var TextVar(std::wstring value) { return {VarKind::Text, std::move(value), {}}; }
SimVariables::Var ReadOnly(std::wstring value) { return {VarKind::ReadOnly, std::move(value), {}}; }

}  // namespace

// Read-only entries here can only change through Put. Text values such as $NOTE are stored with
// their double quotes.
SimVariables::SimVariables() {
    Define(L"$MODE_OP", EnumVar(L"#T1", {L"#T1", L"#T2", L"#AUT", L"#EX"}));
    Define(L"$OV_JOG", IntVar(10, 0, 100));
    Define(L"$OV_PRO", IntVar(100, 0, 100));
    Define(L"$MOUSE_ACT", BoolVar(false));
    Define(L"$TOOL_NO", IntVar(0, 0, 16));
    Define(L"$COUNTER", IntVar(0, INT32_MIN, INT32_MAX));
    Define(L"$NOTE", TextVar(L"\"\""));
    Define(L"$ROB_NAME", ReadOnly(L"\"ARM_1\""));
    Define(L"$PRO_STATE", ReadOnly(StateText(ProgState::Free)));
    Define(L"$PRO_NAME", ReadOnly(L"\"\""));
    Define(L"$PRO_LINE", ReadOnly(L"0"));
    Define(L"$POS_ACT", ReadOnly(*PointText(L"HOME")));
    Define(L"$ANSWER", ReadOnly(L"-1"));
    Define(L"$START_DISABLED", ReadOnly(L"FALSE"));
    Define(L"$MADA_OK", ReadOnly(L"FALSE"));
    Define(L"$VDX_OK", ReadOnly(L"FALSE"));
    Define(L"$ACCU", ReadOnly(L"#ON"));
    Define(L"$TANDIX", ReadOnly(L"#OFF"));
}

// A second Define of the same name, in any case, overwrites the first.
void SimVariables::Define(const std::wstring& name, Var var) { m_vars[Upper(name)] = std::move(var); }

std::optional<std::wstring> SimVariables::Show(std::wstring_view name) const {
    // A name that is too long gives nothing, just like an unknown name.
    if (name.size() > kMaxText) return std::nullopt;
    const auto it = m_vars.find(Upper(name));
    if (it == m_vars.end()) return std::nullopt;
    return it->second.value;
}

Outcome SimVariables::Set(std::wstring_view name, std::wstring_view value) {
    if (name.size() > kMaxText) return Outcome::Failed(L"Variable name longer than " + std::to_wstring(kMaxText) + L" characters");
    const std::wstring key = Upper(name);
    const auto it = m_vars.find(key);
    if (it == m_vars.end()) return Outcome::Failed(L"Variable " + key + L" unknown");
    // The value length is checked only after the name is found, so an unknown name is reported
    // first.
    if (value.size() > kMaxText) return Outcome::Failed(key + L": value longer than " + std::to_wstring(kMaxText) + L" characters");
    Var& v = it->second;
    const auto refused = [&](const std::wstring& why) { return Outcome::Failed(key + L": " + why); };
    switch (v.kind) {
        // A read-only variable is refused even when the new value equals the old one.
        case VarKind::ReadOnly: return refused(L"read only");
        case VarKind::Enum: {
            // The match ignores case, but the stored text is the choice's own spelling, so "#aut"
            // stores "#AUT".
            const std::wstring up = Upper(value);
            const auto c = std::find(v.choices.begin(), v.choices.end(), up);
            if (c == v.choices.end()) {
                std::wstring choices;
                // This joins the choices with ", ", giving "#T1, #T2, #AUT, #EX" for $MODE_OP.
                for (const auto& choice : v.choices) choices += (choices.empty() ? L"" : L", ") + choice;
                return refused(std::wstring(value) + L" is none of " + choices);
            }
            v.value = *c;
            return {};
        }
        case VarKind::Int: {
            const auto n = ParseInt(value, v.min, v.max);
            if (!n) {
                const std::wstring range = std::to_wstring(v.min) + L".." + std::to_wstring(v.max);
                // A number past the range says so; anything else is no number at all.
                if (ParseInt(value, INT32_MIN, INT32_MAX)) return refused(std::wstring(value) + L" is outside " + range);
                return refused(L"'" + std::wstring(value) + L"' is no whole number in " + range);
            }
            // Writing the parsed number back makes the text canonical: "+007" is stored as "7".
            v.value = std::to_wstring(*n);
            return {};
        }
        case VarKind::Bool: {
            const std::wstring up = Upper(value);
            if (up != L"TRUE" && up != L"FALSE") return refused(L"'" + std::wstring(value) + L"' is neither TRUE nor FALSE");
            // The upper-cased form is stored, so "true" becomes "TRUE".
            v.value = up;
            return {};
        }
        case VarKind::Text:
            // A text value is written in double quotes, without quotes inside.
            if (value.size() < 2 || value.front() != L'"' || value.back() != L'"' ||
                value.substr(1, value.size() - 2).find(L'"') != std::wstring_view::npos) {
                return refused(L"a text is written in double quotes, without quotes inside");
            }
            // The quotes stay part of the stored text, and the empty text "\"\"" is accepted.
            v.value = value;
            return {};
    }
    // This line is reached only for a kind value outside the five cases above.
    return refused(L"cannot be written");
}

void SimVariables::Put(const std::wstring& name, std::wstring value) {
    const std::wstring key = Upper(name);
    auto it = m_vars.find(key);
    if (it == m_vars.end()) {
        // A name the controller writes first is added as read-only, so a later outside Set on it
        // is refused.
        m_vars[key] = ReadOnly(std::move(value));
    } else {
        // An existing entry keeps its kind, choices and range; this value is not checked against
        // them.
        it->second.value = std::move(value);
    }
}

std::int32_t SimVariables::Int(std::wstring_view name) const {
    const auto v = Show(name);
    if (!v) return 0;
    // An unknown name, or a value that is not a number (such as "#T1" or a quoted text), reads as
    // 0.
    return ParseInt(*v, INT32_MIN, INT32_MAX).value_or(0);
}

// ---------------------------------------------------------------------------------------

ENotifyType AddNotificationType(MsgKind kind) {
    switch (kind) {
        case MsgKind::Info: return ENotifyType::AsyncAddInfo;
        case MsgKind::State: return ENotifyType::AsyncAddState;
        case MsgKind::Acknowledge: return ENotifyType::AsyncAddAcknowledge;
        case MsgKind::Wait: return ENotifyType::AsyncAddWait;
        case MsgKind::Dialog: return ENotifyType::AsyncAddDialog;
    }
    // This fallback covers values outside the enumerators.
    return ENotifyType::AsyncAddInfo;
}

const SimMessage& SimMessageBuffer::Add(SimMessage m, std::optional<std::uint32_t>& dropped) {
    // The reset comes first, so the caller only sees a drop made by this call.
    dropped.reset();
    if (m_messages.size() >= kCapacity) {
        dropped = m_messages.front().handle;
        // At capacity, the oldest message (the front) is erased, shifting the rest down one place.
        m_messages.erase(m_messages.begin());
    }
    if (m.handle == 0) {
        // Counting starts at 1 because m_next starts at 0, and after UINT32_MAX it wraps to 1, so
        // 0 is never issued. A non-zero handle given by the caller is kept as it is.
        m_next = m_next == UINT32_MAX ? 1 : m_next + 1;
        m.handle = m_next;
    }
    m_messages.push_back(std::move(m));
    // The reference stays valid only until the next Add or Remove changes the vector.
    return m_messages.back();
}

bool SimMessageBuffer::Remove(std::uint32_t handle) {
    // Only the first message with this handle is removed.
    const auto it = std::find_if(m_messages.begin(), m_messages.end(), [&](const SimMessage& m) { return m.handle == handle; });
    if (it == m_messages.end()) return false;
    m_messages.erase(it);
    return true;
}

const SimMessage* SimMessageBuffer::Find(std::uint32_t handle) const {
    for (const auto& m : m_messages) {
        // The pointer is into the vector, so the next Add or Remove can invalidate it.
        if (m.handle == handle) return &m;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------

std::optional<std::wstring> PointText(std::wstring_view point) {
    // std::less<> lets find take the wstring_view directly, without building a wstring.
    static const std::map<std::wstring, std::wstring, std::less<>> points = {
        {L"HOME", L"{X 450.0, Y 0.0, Z 900.0, A 0.0, B 90.0, C 0.0}"},
        {L"P1", L"{X 600.0, Y -200.0, Z 450.0, A 0.0, B 90.0, C 0.0}"},
        {L"P2", L"{X 600.0, Y 200.0, Z 450.0, A 0.0, B 90.0, C 0.0}"},
        {L"P3", L"{X 750.0, Y 0.0, Z 300.0, A 45.0, B 90.0, C 0.0}"},
        {L"BIN_A", L"{X 300.0, Y 500.0, Z 200.0, A 90.0, B 90.0, C 0.0}"},
        {L"BIN_B", L"{X 300.0, Y -500.0, Z 200.0, A -90.0, B 90.0, C 0.0}"},
    };
    const auto it = points.find(point);
    if (it == points.end()) return std::nullopt;
    return it->second;
}

const wchar_t* StateText(ProgState s) {
    switch (s) {
        case ProgState::Free: return L"#P_FREE";
        case ProgState::Reset: return L"#P_RESET";
        case ProgState::Active: return L"#P_ACTIVE";
        case ProgState::Stopped: return L"#P_STOP";
        case ProgState::Ended: return L"#P_END";
    }
    // This fallback covers values outside the enumerators.
    return L"#P_FREE";
}

namespace {

// Move(L"PTP", L"HOME") gives the text "PTP HOME" with the point "HOME" and no dialog.
ProgramLine Move(std::wstring verb, std::wstring point) { return {verb + L" " + point, point, {}, {}, {}}; }
ProgramLine Plain(std::wstring text) { return {std::move(text), {}, {}, {}, {}}; }

}  // namespace

// Names are written in upper case because Select upper-cases its argument before comparing. In
// SORT_PARTS, the third answer's empty follow-up ends the program (see Answer).
SimProgram::SimProgram() {
    m_programs.push_back({L"DEMO",
                          {Move(L"PTP", L"HOME"), Move(L"PTP", L"P1"), Move(L"LIN", L"P2"), Move(L"LIN", L"P3"),
                           Move(L"PTP", L"HOME"), Plain(L"END")}});
    m_programs.push_back({L"SORT_PARTS",
                          {Move(L"PTP", L"HOME"),
                           {L"DIALOG Part type?", {}, L"Which part lies in the gripper?", {L"Bolt", L"Nut", L"None"},
                            {L"PTP BIN_A", L"PTP BIN_B", L""}},
                           Move(L"PTP", L"HOME"), Plain(L"END")}});
    m_programs.push_back({L"WARMUP", {Plain(L"OV_PRO 50"), Move(L"PTP", L"P1"), Move(L"PTP", L"P2"), Move(L"PTP", L"P1"),
                                      Move(L"PTP", L"P2"), Move(L"PTP", L"HOME"), Plain(L"END")}});
}

bool SimProgram::Define(ProgramDef def) {
    // Names are compared exactly as given, without Upper.
    const auto it = std::find_if(m_programs.begin(), m_programs.end(), [&](const ProgramDef& p) { return p.name == def.name; });
    if (it == m_programs.end()) {
        m_programs.push_back(std::move(def));
        return true;
    }
    // Replacing the program that is running is refused.
    if (m_selected == &*it && m_state == ProgState::Active) return false;
    if (m_selected == &*it) {
        // The new text replaces the selected one: start again from its first line.
        m_line = 0;
        m_waiting = false;
        m_followUp.clear();
        if (m_state != ProgState::Free) m_state = ProgState::Reset;
    }
    *it = std::move(def);
    return true;
}

Outcome SimProgram::Select(std::wstring_view name, std::wstring_view startLine) {
    if (m_state == ProgState::Active) return Outcome::Failed(L"Program " + Name() + L" is running: stop it first");
    if (name.size() > kMaxText || startLine.size() > kMaxText) return Outcome::Failed(L"Program name too long");
    std::wstring up = Upper(name);
    // The "/R1/" prefix is stripped after upper-casing, so "/r1/demo" finds DEMO.
    if (up.rfind(L"/R1/", 0) == 0) up.erase(0, 4);
    const auto it = std::find_if(m_programs.begin(), m_programs.end(), [&](const ProgramDef& p) { return p.name == up; });
    if (it == m_programs.end()) return Outcome::Failed(L"Program '" + std::wstring(name) + L"' not found");
    std::size_t line = 0;
    if (!startLine.empty()) {
        // startLine is 1-based and checked against the line count: "3" in DEMO (6 lines) sets
        // m_line to 2.
        const auto n = ParseInt(startLine, 1, static_cast<std::int32_t>(it->lines.size()));
        if (!n) return Outcome::Failed(L"No line '" + std::wstring(startLine) + L"' in program " + it->name);
        line = static_cast<std::size_t>(*n - 1);
    }
    // Any earlier selection, including a stopped or ended one, is replaced, and the state starts
    // again at Reset.
    m_selected = &*it;
    m_state = ProgState::Reset;
    m_line = line;
    m_waiting = false;
    m_followUp.clear();
    return {};
}

Outcome SimProgram::Start() {
    switch (m_state) {
        case ProgState::Free: return Outcome::Failed(L"No program selected");
        case ProgState::Active: return {};  // already running: the key press changes nothing
        case ProgState::Ended: return Outcome::Failed(L"Program " + Name() + L" has ended: reset it first");
        case ProgState::Reset:
        // A reset or stopped program runs again from m_line; an ended one must first go through
        // Reset.
        case ProgState::Stopped: m_state = ProgState::Active; return {};
    }
    return {};
}

Outcome SimProgram::Halt() {
    if (m_state != ProgState::Active) return Outcome::Failed(L"No program running");
    m_state = ProgState::Stopped;
    if (m_waiting) {
        // The open question lapses with the stop and is asked again on the next start.
        m_waiting = false;
        // While waiting, m_line is already past the dialog line. Stepping back one makes the next
        // Advance run that line again; for example, a dialog at index 1 leaves m_line at 2, and
        // this sets it to 1.
        --m_line;
    }
    return {};
}

Outcome SimProgram::Reset() {
    if (m_state == ProgState::Free) return Outcome::Failed(L"No program selected");
    if (m_state == ProgState::Active) return Outcome::Failed(L"Program " + Name() + L" is running: stop it first");
    m_state = ProgState::Reset;
    // The selection is kept; only the position, the wait and the follow-up start over.
    m_line = 0;
    m_waiting = false;
    m_followUp.clear();
    return {};
}

Outcome SimProgram::Cancel(bool force) {
    if (m_state == ProgState::Free) return Outcome::Failed(L"No program selected");
    // force allows a running program to be dropped as well.
    if (m_state == ProgState::Active && !force) return Outcome::Failed(L"Program " + Name() + L" is running: stop it first");
    m_selected = nullptr;
    m_state = ProgState::Free;
    m_line = 0;
    m_waiting = false;
    m_followUp.clear();
    return {};
}

SimProgram::Step SimProgram::Advance() {
    Step step;
    // Returns an empty Step (percent 0, not ended) when not running, while waiting, or with no
    // selection.
    if (m_state != ProgState::Active || m_waiting || !m_selected) return step;
    const auto& lines = m_selected->lines;
    if (!m_followUp.empty()) {
        step.text = m_followUp;
        const auto space = m_followUp.find(L' ');
        // The point is everything after the first space, so "PTP BIN_A" reaches "BIN_A". A
        // follow-up does not move m_line.
        if (space != std::wstring::npos) step.point = m_followUp.substr(space + 1);
        m_followUp.clear();
    } else {
        const ProgramLine& line = lines[m_line];
        step.text = line.text;
        step.point = line.point;
        if (!line.answers.empty()) {
            step.ask = &line;
            // Advance now returns early until Answer clears the wait; m_line is already past this
            // line.
            m_waiting = true;
        }
        ++m_line;
    }
    // Integer percent of lines passed: after DEMO's first line, 1 * 100 / 6 gives 16.
    step.percent = static_cast<std::int16_t>(m_line * 100 / lines.size());
    // The program ends only once its last line has run with no dialog open and no follow-up
    // pending.
    if (m_line >= lines.size() && !m_waiting && m_followUp.empty()) {
        m_state = ProgState::Ended;
        step.ended = true;
    }
    return step;
}

bool SimProgram::Answer(int answer, std::wstring& followUp) {
    if (!m_waiting || !m_selected || m_line == 0) return false;
    // The dialog line is the one before m_line, because Advance stepped past it.
    const ProgramLine& line = m_selected->lines[m_line - 1];
    // The answer is a 0-based index into the dialog's answers.
    if (answer < 0 || static_cast<std::size_t>(answer) >= line.answers.size()) return false;
    m_waiting = false;
    followUp = line.afterAnswer[static_cast<std::size_t>(answer)];
    if (followUp.empty()) {
        // The operator chose to end the program here.
        m_state = ProgState::Ended;
    } else {
        // For SORT_PARTS, answer 1 stores "PTP BIN_B", which the next Advance runs.
        m_followUp = followUp;
    }
    return true;
}

}  // namespace vantel::sim
