// Files: list, down- and upload, copy, delete, attributes.
#include "sim/requests/module_families.h"

#include "sim/internal.h"

namespace vantel::sim {

// Each file call is served in one switch. Each case either refuses with a reason or finishes, and
// no case returns values except Dir.
template <>
void Files::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    switch (job.call) {
        case CallId::Dir: {
            const auto in = In<CallId::Dir>(job);
            // An empty folder means USER:/. The path must parse and exist, or the call is refused,
            // naming the folder as given.
            const auto p = ParsePath(in.folder().empty() ? L"USER:/" : in.folder());
            if (!p || model.fs.Find(*p) == nullptr) return desk.Refuse(job, L"No folder '" + in.folder() + L"'");
            return desk.Finish(job, {m_modules.ListDir(in.folder(), in.pattern())});
        }
        case CallId::DownLoad: {
            // Host file -> controller; option "N" keeps an existing item.
            const auto in = In<CallId::DownLoad>(job);
            std::vector<std::uint8_t> bytes;
            if (Outcome read = model.host.Read(in.hostFile(), bytes); !read)
                return desk.Refuse(job, L"Host file '" + in.hostFile() + L"': " + read.WideWhy());
            std::wstring target = in.path();
            std::wstring base = in.hostFile();
            // base is the host file's name after its last '/' or '\'. For example, "C:\data\a.src"
            // gives "a.src".
            base = base.substr(base.find_last_of(L"/\\") == std::wstring::npos ? 0 : base.find_last_of(L"/\\") + 1);
            // With no target the file goes to USER:/base. A target that is an existing folder gets
            // "/base" appended, and any other target is taken as the item's own path.
            if (target.empty()) target = L"USER:/" + base;
            else if (const SimItem* t = model.fs.Find(target); t != nullptr && t->type == ItemType::Folder) target += L"/" + base;
            // Overwriting is allowed unless the option contains N.
            if (Outcome o = model.fs.Write(target, bytes, !Contains(in.option(), L'N'), desk.Stamp()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(job);
        }
        case CallId::UpLoad: {
            // Controller -> host file; option "N" keeps an existing host file.
            const auto in = In<CallId::UpLoad>(job);
            std::wstring full;
            const SimItem* item = model.fs.Find(in.path());
            // A path that is no item is tried as a module name, so a module can be uploaded by its
            // name.
            if (item == nullptr) item = m_modules.Module(in.path(), full);
            if (item == nullptr || item->type == ItemType::Folder) return desk.Refuse(job, L"No file '" + in.path() + L"'");
            std::wstring target = in.hostFile();
            // An empty host target, or one ending in a separator, gets the item's name appended,
            // so "out/" becomes "out/a.src".
            if (target.empty() || target.back() == L'/' || target.back() == L'\\') target += item->name;
            if (Outcome written = model.host.Write(target, ContentBytes(*item), !Contains(in.option(), L'N')); !written)
                return desk.Refuse(job, L"Host file '" + target + L"': " + written.WideWhy());
            return desk.Finish(job);
        }
        case CallId::Copy: {
            const auto in = In<CallId::Copy>(job);
            if (Outcome o = model.fs.Copy(in.from(), in.to(), !Contains(in.option(), L'N'), desk.Stamp()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(job);
        }
        case CallId::Delete: {
            // Option "R" takes a folder with everything in it.
            const auto in = In<CallId::Delete>(job);
            const auto p = ParsePath(in.path());
            // A path that does not parse, or one with no parts, skips the open-module check and
            // goes straight to Destroy.
            if (p && !p->parts.empty()) {
                if (Outcome free = m_modules.MayRemove(p->Text()); !free) return desk.Refuse(job, free.WideWhy());
            }
            if (Outcome o = model.fs.Destroy(in.path(), Contains(in.option(), L'R')); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(job);
        }
        case CallId::ChangeAccess:
        case CallId::ChangeUser:
        case CallId::ChangeComment: {
            // All three calls read path and access from the ChangeAccess input. For ChangeUser and
            // ChangeComment, access() carries the new user or comment.
            const auto in = In<CallId::ChangeAccess>(job);
            const auto p = ParsePath(in.path());
            SimItem* item = p && !p->parts.empty() ? model.fs.Find(*p) : nullptr;
            if (item == nullptr) return desk.Refuse(job, L"No item '" + in.path() + L"'");
            // An item marked kSystem refuses every attribute change.
            if (item->attributes & attr::kSystem) return desk.Refuse(job, p->Text() + L" belongs to the controller");
            if (job.call == CallId::ChangeAccess) {
                // Access is compared in upper case: "r" sets read-only, while "rw" or "w" clears
                // it.
                const std::wstring access = Upper(in.access());
                if (access == L"R") item->attributes |= attr::kReadOnly;
                else if (access == L"RW" || access == L"W") item->attributes &= ~attr::kReadOnly;
                else return desk.Refuse(job, L"Access is R or RW, not '" + in.access() + L"'");
            } else if (job.call == CallId::ChangeUser) {
                if (in.access().size() > kMaxUser) return desk.Refuse(job, L"User name longer than 32 characters");
                item->user = in.access();
            } else {
                if (in.access().size() > kMaxText) return desk.Refuse(job, L"Comment longer than 256 characters");
                item->comment = in.access();
            }
            // This is reached only after one attribute has changed, and it reports kProperties on
            // the parsed path.
            model.fs.Touch(p->Text(), change::kProperties);
            return desk.Finish(job);
        }
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
