// Files: list, down- and upload, copy, delete, attributes.
#include "sim/requests/module_families.h"

#include "sim/internal.h"

namespace vantel::sim {

template <>
void Files::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    const std::int16_t h = job.handle;
    switch (job.call) {
        case CallId::Dir: {
            const auto p = ParsePath(In<CallId::Dir>(job).folder().empty() ? L"USER:/" : In<CallId::Dir>(job).folder());
            if (!p || model.fs.Find(*p) == nullptr) return desk.Refuse(job, L"No folder '" + In<CallId::Dir>(job).folder() + L"'");
            return desk.Finish(h, {m_modules.ListDir(In<CallId::Dir>(job).folder(), In<CallId::Dir>(job).pattern())});
        }
        case CallId::DownLoad: {
            // Host file -> controller; option "N" keeps an existing item.
            std::vector<std::uint8_t> bytes;
            if (Outcome read = model.host.Read(In<CallId::DownLoad>(job).hostFile(), bytes); !read)
                return desk.Refuse(job, L"Host file '" + In<CallId::DownLoad>(job).hostFile() + L"': " + read.WideWhy());
            std::wstring target = In<CallId::DownLoad>(job).path();
            std::wstring base = In<CallId::DownLoad>(job).hostFile();
            base = base.substr(base.find_last_of(L"/\\") == std::wstring::npos ? 0 : base.find_last_of(L"/\\") + 1);
            if (target.empty()) target = L"USER:/" + base;
            else if (const SimItem* t = model.fs.Find(target); t != nullptr && t->type == ItemType::Folder) target += L"/" + base;
            if (Outcome o = model.fs.Write(target, bytes, !Contains(In<CallId::DownLoad>(job).option(), L'N'), desk.Stamp()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(h);
        }
        case CallId::UpLoad: {
            // Controller -> host file; option "N" keeps an existing host file.
            std::wstring full;
            const SimItem* item = model.fs.Find(In<CallId::UpLoad>(job).path());
            if (item == nullptr) item = m_modules.Module(In<CallId::UpLoad>(job).path(), full);
            if (item == nullptr || item->type == ItemType::Folder) return desk.Refuse(job, L"No file '" + In<CallId::UpLoad>(job).path() + L"'");
            std::wstring target = In<CallId::UpLoad>(job).hostFile();
            if (target.empty() || target.back() == L'/' || target.back() == L'\\') target += item->name;
            if (Outcome written = model.host.Write(target, ContentBytes(*item), !Contains(In<CallId::UpLoad>(job).option(), L'N')); !written)
                return desk.Refuse(job, L"Host file '" + target + L"': " + written.WideWhy());
            return desk.Finish(h);
        }
        case CallId::Copy:
            if (Outcome o = model.fs.Copy(In<CallId::Copy>(job).from(), In<CallId::Copy>(job).to(), !Contains(In<CallId::Copy>(job).option(), L'N'), desk.Stamp()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(h);
        case CallId::Delete: {
            // Option "R" takes a folder with everything in it.
            const auto p = ParsePath(In<CallId::Delete>(job).path());
            if (p && !p->parts.empty()) {
                if (Outcome free = m_modules.MayRemove(p->Text()); !free) return desk.Refuse(job, free.WideWhy());
            }
            if (Outcome o = model.fs.Destroy(In<CallId::Delete>(job).path(), Contains(In<CallId::Delete>(job).option(), L'R')); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(h);
        }
        case CallId::ChangeAccess:
        case CallId::ChangeUser:
        case CallId::ChangeComment: {
            const auto p = ParsePath(In<CallId::ChangeAccess>(job).path());
            SimItem* item = p && !p->parts.empty() ? model.fs.Find(*p) : nullptr;
            if (item == nullptr) return desk.Refuse(job, L"No item '" + In<CallId::ChangeAccess>(job).path() + L"'");
            if (item->attributes & attr::kSystem) return desk.Refuse(job, p->Text() + L" belongs to the controller");
            if (job.call == CallId::ChangeAccess) {
                const std::wstring access = Upper(In<CallId::ChangeAccess>(job).access());
                if (access == L"R") item->attributes |= attr::kReadOnly;
                else if (access == L"RW" || access == L"W") item->attributes &= ~attr::kReadOnly;
                else return desk.Refuse(job, L"Access is R or RW, not '" + In<CallId::ChangeAccess>(job).access() + L"'");
            } else if (job.call == CallId::ChangeUser) {
                if (In<CallId::ChangeAccess>(job).access().size() > kMaxUser) return desk.Refuse(job, L"User name longer than 32 characters");
                item->user = In<CallId::ChangeAccess>(job).access();
            } else {
                if (In<CallId::ChangeAccess>(job).access().size() > kMaxText) return desk.Refuse(job, L"Comment longer than 256 characters");
                item->comment = In<CallId::ChangeAccess>(job).access();
            }
            model.fs.Touch(p->Text(), change::kProperties);
            return desk.Finish(h);
        }
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
