// The editor: open, change and close a module, in one request or over several.
#include "sim/requests/module_families.h"

#include "sim/internal.h"

namespace vantel::sim {

// Complete works in two passes over job.call. The first switch handles the OCEdit calls, which
// open, edit and stamp a module within one request, and EditOpen, which puts a module in the
// editor. Every other call falls through to the second switch, which works on the module the
// editor holds: m_modules.Editor() gives its id, and 0 means the editor is empty.
void Editor::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    const std::int16_t h = job.handle;
    // redeclare splits the text at the first '(' and the last ')'. For example, "MAIN (A:IN)"
    // gives the name "MAIN" and the parameters "A:IN". Text with no '(' is passed whole as
    // parameters with an empty name. A ')' that is missing, or comes before the '(', fails without
    // calling Redeclare.
    const auto redeclare = [](std::vector<std::wstring>& lines, const std::wstring& text) {
        // "NAME ( params )", "( params )" or just the parameters.
        const auto open = text.find(L'(');
        if (open == std::wstring::npos) return Redeclare(lines, L"", std::wstring_view(text));
        const auto close = text.rfind(L')');
        if (close == std::wstring::npos || close < open) return false;
        const std::wstring name = Trim(std::wstring_view(text).substr(0, open));
        return Redeclare(lines, name, std::wstring_view(text).substr(open + 1, close - open - 1));
    };

    switch (job.call) {
        case CallId::OCEditInsert:
        case CallId::OCEditInsertBlock:
        case CallId::OCEditChange:
        case CallId::OCEditRedecl:
        case CallId::OCEditDelete:
        case CallId::OCEditDeleteBlock: {
            // The module is opened, edited and saved in one.
            constexpr CallId kFirst = CallId::OCEditInsert;
            std::wstring full;
            const auto named = [&](auto get) {
                return Common<kFirst, CallId::OCEditInsertBlock, CallId::OCEditChange, CallId::OCEditRedecl, CallId::OCEditDelete,
                              CallId::OCEditDeleteBlock>(job, get);
            };
            // EditableModule fills full with the module's path. That path is used below in every
            // refusal text and in Touch. When EditableModule refuses, its reason is passed back
            // unchanged.
            const auto editable = m_modules.EditableModule(named([](auto in) { return in.module(); }),
                                                           named([](auto in) { return in.part(); }), full);
            if (!editable) return desk.Refuse(job, editable.WideWhy());
            SimItem* item = *editable;
            auto& lines = item->lines;
            const auto size = static_cast<std::int64_t>(lines.size());
            // A redeclare carries no line number, so it gets 0. Every other call in the group
            // reads line through the OCEditInsert input.
            const std::int64_t line = job.call == CallId::OCEditRedecl ? 0 : In<CallId::OCEditInsert>(job).line();
            // The change reported to the file system defaults to kChanged, which covers change and
            // redeclare. Insert and delete replace it below.
            std::uint32_t mask = change::kChanged;
            switch (job.call) {
                case CallId::OCEditInsert:
                case CallId::OCEditInsertBlock: {
                    if (line < 0 || line > size + 1) return desk.Refuse(job, L"No line " + std::to_wstring(line) + L" in " + full);
                    const std::size_t at = line == 0 ? lines.size() : static_cast<std::size_t>(line - 1);
                    const std::span<const std::wstring> added =
                        job.call == CallId::OCEditInsert ? std::span<const std::wstring>(&In<CallId::OCEditInsert>(job).text(), 1)
                                                         : std::span<const std::wstring>(In<CallId::OCEditInsertBlock>(job).lines());
                    // Room is checked before lines is touched, so a refusal leaves the module
                    // unchanged.
                    if (Outcome room = m_modules.RoomForLines(full, added); !room) return desk.Refuse(job, room.WideWhy());
                    if (job.call == CallId::OCEditInsert) {
                        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), In<CallId::OCEditInsert>(job).text());
                    } else {
                        const StringArray& block = In<CallId::OCEditInsertBlock>(job).lines();
                        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
                    }
                    mask = change::kInserted;
                    break;
                }
                case CallId::OCEditChange:
                    if (line < 1 || line > size) return desk.Refuse(job, L"No line " + std::to_wstring(line) + L" in " + full);
                    // Besides the new text, the line it replaces goes to RoomForLines as a second
                    // span. All of this happens before the assignment.
                    if (Outcome room = m_modules.RoomForLines(full, {&In<CallId::OCEditChange>(job).text(), 1}, {&lines[static_cast<std::size_t>(line - 1)], 1}); !room)
                        return desk.Refuse(job, room.WideWhy());
                    lines[static_cast<std::size_t>(line - 1)] = In<CallId::OCEditChange>(job).text();
                    break;
                case CallId::OCEditRedecl:
                    if (!redeclare(lines, In<CallId::OCEditRedecl>(job).declaration())) return desk.Refuse(job, L"Cannot redeclare " + full + L" as '" + In<CallId::OCEditRedecl>(job).declaration() + L"'");
                    break;
                case CallId::OCEditDelete:
                case CallId::OCEditDeleteBlock: {
                    const std::int64_t count = job.call == CallId::OCEditDelete ? 1 : In<CallId::OCEditDeleteBlock>(job).count();
                    if (line < 1 || count < 1 || line + count - 1 > size)
                        return desk.Refuse(job, L"No lines " + std::to_wstring(line) + L".." + std::to_wstring(line + count - 1) + L" in " + full);
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line - 1),
                                lines.begin() + static_cast<std::ptrdiff_t>(line - 1 + count));
                    mask = change::kDeleted;
                    break;
                }
                default: break;
            }
            // This point is reached only after a successful edit. It sets modified and accessed
            // from one stamp, clears analysedClean and reports mask on full.
            item->modified = item->accessed = desk.Stamp();
            item->analysedClean = false;
            model.fs.Touch(full, mask);
            return desk.Finish(job);
        }
        case CallId::EditOpen: {
            // Only one module can be in the editor at a time. A second EditOpen is refused while
            // one is held, and the refusal names the held module's path.
            if (const auto* held = m_modules.Editor() != 0 ? m_modules.Code(m_modules.Editor()) : nullptr)
                return desk.Refuse(job, L"The editor holds " + held->path + L": close it first");
            std::wstring full;
            const auto editable = m_modules.EditableModule(In<CallId::EditOpen>(job).module(), In<CallId::EditOpen>(job).part(), full);
            if (!editable) return desk.Refuse(job, editable.WideWhy());
            SimItem* item = *editable;
            // Open receives the path, true, the current lines, 0 and the requesting handle. What
            // it returns becomes the editor's id, which Editor() and Code() use afterwards.
            const auto opened = m_modules.Open({full, true, item->lines, 0, h});
            if (!opened) return desk.Refuse(job, opened.WideWhy());
            m_modules.SetEditor(*opened);
            // Each open resets description mode, so a newly opened module prints whole.
            m_descrMode = false;
            model.fs.Touch(full, change::kOpened);
            return desk.Finish(job);
        }
        default: break;
    }

    // The rest work on the module in the editor.
    OpenModules::OpenCode* code = m_modules.Editor() != 0 ? m_modules.Code(m_modules.Editor()) : nullptr;
    // Without a module in the editor, only EditAnalyse goes on, since it can name its module
    // itself.
    if (code == nullptr && job.call != CallId::EditAnalyse) return desk.Refuse(job, L"The editor holds no module: open one first");
    // item is the module's file-system entry, looked up by path on every call.
    SimItem* item = code != nullptr ? model.fs.Find(code->path) : nullptr;
    // lineOf maps a 1-based line number to an index. It gives nothing for 0, for negatives, for
    // numbers past the end, or when there is no item. With 3 lines, 3 gives 2 and 4 gives nothing.
    const auto lineOf = [&](std::int64_t line) -> std::optional<std::size_t> {
        if (item == nullptr || line < 1 || line > static_cast<std::int64_t>(item->lines.size())) return std::nullopt;
        return static_cast<std::size_t>(line - 1);
    };
    switch (job.call) {
        case CallId::EditClose: {
            // 0 keeps the changes; any other number throws them away.
            if (In<CallId::EditClose>(job).discard() != 0 && item->lines != code->original) {
                item->lines = code->original;
                m_modules.EditLines(*code, change::kWritten);
            }
            // The module is reported as kOpened and closed, and the editor is set back to 0 so
            // that EditOpen accepts a module again.
            model.fs.Touch(code->path, change::kOpened);
            m_modules.Close(m_modules.Editor());
            m_modules.SetEditor(0);
            return desk.Finish(job);
        }
        case CallId::EditInsert: {
            // Before the line given; 0 or one past the end appends.
            const auto in = In<CallId::EditInsert>(job);
            const std::int64_t line = in.line();
            // This uses the same range as the one-request insert: 0 to size+1, where 0 and size+1
            // both append.
            if (line < 0 || line > static_cast<std::int64_t>(item->lines.size()) + 1) return desk.Refuse(job, L"No line " + std::to_wstring(line));
            const std::size_t at = line == 0 ? item->lines.size() : static_cast<std::size_t>(line - 1);
            if (Outcome room = m_modules.RoomForLines(code->path, {&in.text(), 1}); !room) return desk.Refuse(job, room.WideWhy());
            item->lines.insert(item->lines.begin() + static_cast<std::ptrdiff_t>(at), in.text());
            // Each edit of the held module is passed to EditLines together with its kind of
            // change.
            m_modules.EditLines(*code, change::kInserted);
            return desk.Finish(job);
        }
        case CallId::EditChange: {
            const auto in = In<CallId::EditChange>(job);
            const auto at = lineOf(in.line());
            if (!at) return desk.Refuse(job, L"No line " + std::to_wstring(in.line()));
            if (Outcome room = m_modules.RoomForLines(code->path, {&in.text(), 1}, {&item->lines[*at], 1}); !room)
                return desk.Refuse(job, room.WideWhy());
            item->lines[*at] = in.text();
            m_modules.EditLines(*code, change::kChanged);
            return desk.Finish(job);
        }
        case CallId::EditDelete: {
            const auto at = lineOf(In<CallId::EditDelete>(job).line());
            if (!at) return desk.Refuse(job, L"No line " + std::to_wstring(In<CallId::EditDelete>(job).line()));
            item->lines.erase(item->lines.begin() + static_cast<std::ptrdiff_t>(*at));
            m_modules.EditLines(*code, change::kDeleted);
            return desk.Finish(job);
        }
        case CallId::EditRedecl:
            if (!redeclare(item->lines, In<CallId::EditRedecl>(job).declaration())) return desk.Refuse(job, L"Cannot redeclare as '" + In<CallId::EditRedecl>(job).declaration() + L"'");
            m_modules.EditLines(*code, change::kChanged);
            return desk.Finish(job);
        case CallId::EditPrint: {
            // 0 prints the whole module; in description mode only the declaration, block
            // heads and comments.
            const auto in = In<CallId::EditPrint>(job);
            // A nonzero line answers with that single line, unnumbered, whatever the description
            // mode is.
            if (in.line() != 0) {
                const auto at = lineOf(in.line());
                if (!at) return desk.Refuse(job, L"No line " + std::to_wstring(in.line()));
                return desk.Finish(job, {item->lines[*at]});
            }
            std::wstring text;
            for (std::size_t i = 0; i < item->lines.size(); ++i) {
                const std::wstring& l = item->lines[i];
                // A line is kept when, trimmed and uppercased, it starts with ';', DEF, END, "IF
                // ", LOOP, "FOR " or "WHILE ". Kept lines keep their first position in the
                // numbering.
                if (m_descrMode) {
                    const std::wstring t = Upper(Trim(l));
                    const bool keep = t.starts_with(L";") || t.starts_with(L"DEF") || t.starts_with(L"END") || t.starts_with(L"IF ") ||
                                      t.starts_with(L"LOOP") || t.starts_with(L"FOR ") || t.starts_with(L"WHILE ");
                    if (!keep) continue;
                }
                if (!text.empty()) text += L"\n";
                text += std::to_wstring(i + 1) + L" " + l;
            }
            return desk.Finish(job, {text});
        }
        case CallId::EditDescrMode: {
            const auto in = In<CallId::EditDescrMode>(job);
            // Only 0 and 1 are accepted, and any other value leaves the mode as it was.
            if (in.on() != 0 && in.on() != 1) return desk.Refuse(job, L"Description mode is 0 or 1");
            m_descrMode = in.on() == 1;
            return desk.Finish(job);
        }
        case CallId::EditAnalyse: {
            // A module name, or the editor's module when empty.
            const auto in = In<CallId::EditAnalyse>(job);
            std::wstring full;
            // With a name, Module looks the module up and fills full. Without one, the editor's
            // item and its path are used, and target is null when the editor holds nothing.
            SimItem* target = in.module().empty() ? item : m_modules.Module(in.module(), full);
            if (in.module().empty() && code != nullptr) full = code->path;
            if (target == nullptr) return desk.Refuse(job, in.module().empty() ? L"The editor holds no module" : L"No module '" + in.module() + L"'");
            if (Outcome clean = m_modules.Analyse(full, *target); !clean) return desk.Refuse(job, clean.WideWhy());
            return desk.Finish(job);
        }
        // Any call not named in either switch is refused with its name.
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
