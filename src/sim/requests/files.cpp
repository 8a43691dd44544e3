// Files: list, down- and upload, copy, delete, attributes.
#include "sim/requests/files.h"

#include "sim/internal.h"

namespace vantel::sim {

void Files::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    const std::int16_t h = job.handle;
    switch (job.call) {
        case CallId::Dir: {
            const auto p = ParsePath(Arg<CallId::Dir, 0>(job).empty() ? L"USER:/" : Arg<CallId::Dir, 0>(job));
            if (!p || model.fs.Find(*p) == nullptr) return desk.Refuse(job, L"No folder '" + Arg<CallId::Dir, 0>(job) + L"'");
            return desk.Finish(h, {m_modules.ListDir(Arg<CallId::Dir, 0>(job), Arg<CallId::Dir, 1>(job))});
        }
        case CallId::DownLoad: {
            // Host file -> controller; option "N" keeps an existing item.
            std::vector<std::uint8_t> bytes;
            if (Outcome read = model.host.Read(Arg<CallId::DownLoad, 0>(job), bytes); !read)
                return desk.Refuse(job, L"Host file '" + Arg<CallId::DownLoad, 0>(job) + L"': " + read.WideWhy());
            std::wstring target = Arg<CallId::DownLoad, 1>(job);
            std::wstring base = Arg<CallId::DownLoad, 0>(job);
            base = base.substr(base.find_last_of(L"/\\") == std::wstring::npos ? 0 : base.find_last_of(L"/\\") + 1);
            if (target.empty()) target = L"USER:/" + base;
            else if (const SimItem* t = model.fs.Find(target); t != nullptr && t->type == ItemType::Folder) target += L"/" + base;
            if (Outcome o = model.fs.Write(target, bytes, !Contains(Arg<CallId::DownLoad, 2>(job), L'N'), desk.Stamp()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(h);
        }
        case CallId::UpLoad: {
            // Controller -> host file; option "N" keeps an existing host file.
            std::wstring full;
            const SimItem* item = model.fs.Find(Arg<CallId::UpLoad, 0>(job));
            if (item == nullptr) item = m_modules.Module(Arg<CallId::UpLoad, 0>(job), full);
            if (item == nullptr || item->type == ItemType::Folder) return desk.Refuse(job, L"No file '" + Arg<CallId::UpLoad, 0>(job) + L"'");
            std::wstring target = Arg<CallId::UpLoad, 1>(job);
            if (target.empty() || target.back() == L'/' || target.back() == L'\\') target += item->name;
            if (Outcome written = model.host.Write(target, ContentBytes(*item), !Contains(Arg<CallId::UpLoad, 2>(job), L'N')); !written)
                return desk.Refuse(job, L"Host file '" + target + L"': " + written.WideWhy());
            return desk.Finish(h);
        }
        case CallId::Copy:
            if (Outcome o = model.fs.Copy(Arg<CallId::Copy, 0>(job), Arg<CallId::Copy, 1>(job), !Contains(Arg<CallId::Copy, 2>(job), L'N'), desk.Stamp()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(h);
        case CallId::Delete: {
            // Option "R" takes a folder with everything in it.
            const auto p = ParsePath(Arg<CallId::Delete, 0>(job));
            if (p && !p->parts.empty()) {
                if (Outcome free = m_modules.MayRemove(p->Text()); !free) return desk.Refuse(job, free.WideWhy());
            }
            if (Outcome o = model.fs.Destroy(Arg<CallId::Delete, 0>(job), Contains(Arg<CallId::Delete, 1>(job), L'R')); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(h);
        }
        case CallId::ChangeAccess:
        case CallId::ChangeUser:
        case CallId::ChangeComment: {
            const auto p = ParsePath(Arg<CallId::ChangeAccess, 0>(job));
            SimItem* item = p && !p->parts.empty() ? model.fs.Find(*p) : nullptr;
            if (item == nullptr) return desk.Refuse(job, L"No item '" + Arg<CallId::ChangeAccess, 0>(job) + L"'");
            if (item->attributes & attr::kSystem) return desk.Refuse(job, p->Text() + L" belongs to the controller");
            if (job.call == CallId::ChangeAccess) {
                const std::wstring access = Upper(Arg<CallId::ChangeAccess, 1>(job));
                if (access == L"R") item->attributes |= attr::kReadOnly;
                else if (access == L"RW" || access == L"W") item->attributes &= ~attr::kReadOnly;
                else return desk.Refuse(job, L"Access is R or RW, not '" + Arg<CallId::ChangeAccess, 1>(job) + L"'");
            } else if (job.call == CallId::ChangeUser) {
                if (Arg<CallId::ChangeAccess, 1>(job).size() > kMaxUser) return desk.Refuse(job, L"User name longer than 32 characters");
                item->user = Arg<CallId::ChangeAccess, 1>(job);
            } else {
                if (Arg<CallId::ChangeAccess, 1>(job).size() > kMaxText) return desk.Refuse(job, L"Comment longer than 256 characters");
                item->comment = Arg<CallId::ChangeAccess, 1>(job);
            }
            model.fs.Touch(p->Text(), change::kProperties);
            return desk.Finish(h);
        }
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
