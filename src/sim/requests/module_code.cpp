// Module code: a module open under a handle, its lines read, changed, searched.
#include "sim/requests/module_families.h"

#include "sim/internal.h"

namespace vantel::sim {

// ModuleCodeOpen is handled first because it has no handle yet; every other call looks up the open
// code by handle.
template <>
void ModuleCode::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    const std::int16_t h = job.handle;

    if (job.call == CallId::ModuleCodeOpen) {
        // (module, flags, edit mode, -, -): flag 1 opens the data list; mode 2 opens to view,
        // anything else to edit. The two texts say who opens it; the simulator keeps nothing of them.
        std::wstring name = In<CallId::ModuleCodeOpen>(job).module();
        // Flag 1 on a name without extension, such as "A", opens "A.DAT".
        if ((In<CallId::ModuleCodeOpen>(job).flags() & 1) && TypeForName(name) == ItemType::File) name += L".DAT";
        std::wstring full;
        SimItem* item = m_modules.Module(name, full);
        if (item == nullptr || !item->IsText()) return desk.Refuse(job, L"No module '" + In<CallId::ModuleCodeOpen>(job).module() + L"'");
        const bool edit = In<CallId::ModuleCodeOpen>(job).mode() != 2;
        // Editing needs a writable item and no other editor of the same path; viewing skips both
        // tests.
        if (edit) {
            if (Outcome o = model.fs.Writable(*item, full); !o) return desk.Refuse(job, o.WideWhy());
        }
        if (edit && m_modules.OpenForEdit(full)) return desk.Refuse(job, full + L" is open for editing");
        // When editing, the lines are copied in as the original that Close restores if changes are
        // thrown away; a view keeps none. The job's handle goes along, and the answer is the
        // handle number Open returns.
        const auto opened = m_modules.Open({full, edit, edit ? item->lines : std::vector<std::wstring>{}, 0, h});
        if (!opened) return desk.Refuse(job, opened.WideWhy());
        item->accessed = desk.Stamp();
        model.fs.Touch(full, change::kOpened);
        return desk.Finish(job, {std::int64_t{*opened}});
    }

    // Every other call of the family starts with the module code handle.
    const std::int32_t handle =
        Common<CallId::ModuleCodeGetProp, CallId::ModuleCodeClose, CallId::ModuleCodeGetLines, CallId::ModuleCodeInsertLines,
               CallId::ModuleCodeDeleteLines, CallId::ModuleCodeReplaceLines, CallId::ModuleCodeRedeclare, CallId::ModuleCodeFind,
               CallId::ModuleCodeFindStruct, CallId::ModuleCodeSelect, CallId::ModuleCodeSelectLine>(
            job, [](auto in) { return in.handle(); });
    OpenModules::OpenCode* code = m_modules.Code(handle);
    // The handle registered as the editor cannot be reached through this family and is refused as
    // if nothing were open.
    if (code == nullptr || handle == m_modules.Editor()) return desk.Refuse(job, L"No module open under " + std::to_wstring(handle));
    SimItem* item = model.fs.Find(code->path);
    auto& lines = item->lines;
    const auto size = static_cast<std::int64_t>(lines.size());
    // editable and range refuse the job themselves, so callers just return on false.
    const auto editable = [&]() {
        if (code->edit) return true;
        desk.Refuse(job, code->path + L" is open to view only");
        return false;
    };
    const auto range = [&](std::int64_t first, std::int64_t count) -> bool {
        if (first < 1 || first > size || count < 1 || first + count - 1 > size) {
            desk.Refuse(job, L"No lines " + std::to_wstring(first) + L".." + std::to_wstring(first + count - 1) + L" in " + code->path);
            return false;
        }
        return true;
    };
    // Turns a 1-based line into an iterator; at(size + 1) is the end.
    const auto at = [&](std::int64_t line) { return lines.begin() + static_cast<std::ptrdiff_t>(line - 1); };

    switch (job.call) {
        case CallId::ModuleCodeGetProp:
            // Code type 1: code, 2: data list.
            return desk.Finish(job, {size, std::int64_t{item->type == ItemType::Data ? 2 : 1}});
        case CallId::ModuleCodeClose: {
            // Save flag 0 throws the changes away.
            if (code->edit && In<CallId::ModuleCodeClose>(job).save() == 0 && lines != code->original) {
                lines = code->original;
                m_modules.EditLines(*code, change::kWritten);
            }
            model.fs.Touch(code->path, change::kOpened);
            m_modules.Close(handle);
            return desk.Finish(job);
        }
        case CallId::ModuleCodeGetLines: {
            // From the first line given (below 1: line 1), count lines (0 or less: to the end).
            const auto in = In<CallId::ModuleCodeGetLines>(job);
            const std::int64_t first = std::max<std::int64_t>(1, in.first());
            if (first > size + 1) return desk.Refuse(job, L"No line " + std::to_wstring(first) + L" in " + code->path);
            const std::int64_t last = in.count() <= 0 ? size : std::min(size, first + in.count() - 1);
            StringArray out(at(first), at(last + 1));
            item->accessed = desk.Stamp();
            return desk.Finish(job, {std::move(out)});
        }
        case CallId::ModuleCodeInsertLines: {
            // Before the line given; 0 or past the end appends.
            const auto in = In<CallId::ModuleCodeInsertLines>(job);
            if (!editable()) return;
            const StringArray& add = in.lines();
            if (Outcome room = m_modules.RoomForLines(code->path, add); !room) return desk.Refuse(job, room.WideWhy());
            // With 10 lines, before 0 or 11 both become 11 and append.
            const std::int64_t before = in.before() < 1 || in.before() > size ? size + 1 : in.before();
            lines.insert(at(before), add.begin(), add.end());
            m_modules.EditLines(*code, change::kInserted);
            return desk.Finish(job);
        }
        case CallId::ModuleCodeDeleteLines: {
            const auto in = In<CallId::ModuleCodeDeleteLines>(job);
            if (!editable() || !range(in.first(), in.count())) return;
            lines.erase(at(in.first()), at(in.first() + in.count()));
            m_modules.EditLines(*code, change::kDeleted);
            return desk.Finish(job);
        }
        case CallId::ModuleCodeReplaceLines: {
            // The lines replaced come back.
            const auto in = In<CallId::ModuleCodeReplaceLines>(job);
            if (!editable() || !range(in.first(), in.count())) return;
            // The old lines are copied before erasing, both to be returned and so RoomForLines can
            // weigh the new lines against those they replace.
            StringArray old(at(in.first()), at(in.first() + in.count()));
            const StringArray& add = in.lines();
            if (Outcome room = m_modules.RoomForLines(code->path, add, old); !room) return desk.Refuse(job, room.WideWhy());
            lines.erase(at(in.first()), at(in.first() + in.count()));
            // The new lines go in at the same first line the old ones were erased from.
            lines.insert(at(in.first()), add.begin(), add.end());
            m_modules.EditLines(*code, change::kChanged);
            return desk.Finish(job, {std::move(old)});
        }
        case CallId::ModuleCodeRedeclare: {
            // (handle, name, parameters, -): an empty name keeps the name.
            const auto in = In<CallId::ModuleCodeRedeclare>(job);
            if (!editable()) return;
            if (!Redeclare(lines, in.name(), std::wstring_view(in.parameters()))) return desk.Refuse(job, L"Cannot redeclare " + code->path + L" as '" + in.name() + L"'");
            m_modules.EditLines(*code, change::kChanged);
            return desk.Finish(job);
        }
        case CallId::ModuleCodeFind: {
            // -> line, column, length, hits in the range; line 0: not found.
            constexpr CallId kFind = CallId::ModuleCodeFind;
            // Argument indices start at 1, since index 0 is the handle.
            enum : std::size_t { kText = 1, kLine, kColumn, kEndLine, kEndColumn, kForward, kWholeWord, kMatchCase, kWrap };
            FindOptions o;
            o.line = Arg<kFind, kLine>(job);
            o.column = Arg<kFind, kColumn>(job);
            o.endLine = Arg<kFind, kEndLine>(job);
            o.endColumn = Arg<kFind, kEndColumn>(job);
            o.forward = Arg<kFind, kForward>(job) != 0;
            o.wholeWord = Arg<kFind, kWholeWord>(job) != 0;
            o.matchCase = Arg<kFind, kMatchCase>(job) != 0;
            o.wrap = Arg<kFind, kWrap>(job) != 0;
            const FindHit hit = Find(lines, Arg<kFind, kText>(job), o);
            return desk.Finish(job, {std::int64_t{hit.line}, std::int64_t{hit.column}, std::int64_t{hit.length}, std::int64_t{hit.count}});
        }
        case CallId::ModuleCodeFindStruct: {
            // (handle, line, kind, enclosing) -> line, kind, text; line 0: none.
            const auto in = In<CallId::ModuleCodeFindStruct>(job);
            // Kinds outside 0..6 are refused before the cast to StructKind.
            if (in.kind() < 0 || in.kind() > 6) return desk.Refuse(job, L"Structure kind is 0 to 6");
            const StructHit hit = FindStruct(lines, in.line(), static_cast<StructKind>(in.kind()), in.enclosing() == 1);
            return desk.Finish(job, {std::int64_t{hit.line}, std::int64_t{static_cast<std::int32_t>(hit.kind)}, hit.text});
        }
        case CallId::ModuleCodeSelect: {
            const auto in = In<CallId::ModuleCodeSelect>(job);
            if (in.line() < 0 || in.line() > size) return desk.Refuse(job, L"No line " + std::to_wstring(in.line()) + L" in " + code->path);
            code->selected = in.line();
            return desk.Finish(job);
        }
        case CallId::ModuleCodeSelectLine: {
            // Selects the line if it still starts with the text given (blanks and case aside),
            // so that a line changed meanwhile is not taken by mistake.
            const auto in = In<CallId::ModuleCodeSelectLine>(job);
            if (in.line() < 1 || in.line() > size) return desk.Refuse(job, L"No line " + std::to_wstring(in.line()) + L" in " + code->path);
            // Both sides are trimmed and upper-cased, so the text "if" matches the line "  IF a
            // THEN".
            const std::wstring want = Upper(Trim(in.text()));
            if (!Upper(Trim(lines[static_cast<std::size_t>(in.line() - 1)])).starts_with(want))
                return desk.Refuse(job, L"Line " + std::to_wstring(in.line()) + L" does not start with '" + in.text() + L"'");
            code->selected = in.line();
            return desk.Finish(job);
        }
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
