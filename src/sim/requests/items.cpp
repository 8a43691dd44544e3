// The file manager's items: properties, names, attributes, lists, creation, copies.
#include <functional>

#include "sim/requests/module_families.h"

#include "sim/internal.h"

namespace vantel::sim {

// Each case resolves its path through FindItem, which also fills in the full path that all later
// file-system calls and refusals use.
void Items::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    const auto find = [&](const std::wstring& path, std::wstring& full) { return m_modules.FindItem(path, full); };
    switch (job.call) {
        case CallId::ItemGetProp: {
            std::wstring full;
            SimItem* item = find(In<CallId::ItemGetProp>(job).path(), full);
            if (item == nullptr) return desk.Refuse(job, L"No item '" + In<CallId::ItemGetProp>(job).path() + L"'");
            const std::int64_t mode = m_modules.OpenMode(full);
            // The answer holds type, attributes, size, the created, modified and accessed stamps,
            // and the open mode, in that order.
            return desk.Finish(job, {std::int64_t{static_cast<std::int32_t>(item->type)}, full, std::int64_t{item->attributes},
                                  ItemSize(*item), Stamped{item->created}, Stamped{item->modified}, Stamped{item->accessed},
                                  mode});
        }
        case CallId::ItemGetCRC: {
            // Flag 1: for a module, code and data list together.
            const auto in = In<CallId::ItemGetCRC>(job);
            std::wstring full;
            SimItem* item = find(in.path(), full);
            if (item == nullptr || item->type == ItemType::Folder) return desk.Refuse(job, L"No file '" + in.path() + L"'");
            std::vector<std::uint8_t> bytes = ContentBytes(*item);
            if (in.wholeModule() == 1 && item->type == ItemType::Module) {
                // The data list is found by swapping the last four characters of the full path for
                // ".DAT", so "USER:/A.SRC" gives "USER:/A.DAT"; if it is absent, only the code
                // bytes are summed.
                if (const SimItem* data = model.fs.Find(full.substr(0, full.size() - 4) + L".DAT")) {
                    const auto more = ContentBytes(*data);
                    bytes.insert(bytes.end(), more.begin(), more.end());
                }
            }
            // The CRC covers the code bytes followed by the data bytes, so the order of the two
            // parts changes the result.
            return desk.Finish(job, {std::int64_t{Crc32(bytes)}});
        }
        case CallId::ItemSetName: {
            const auto in = In<CallId::ItemSetName>(job);
            std::wstring full;
            if (find(in.path(), full) == nullptr) return desk.Refuse(job, L"No item '" + in.path() + L"'");
            // An item in use must not be renamed under its user, so the same test as for removal
            // runs first.
            if (Outcome free = m_modules.MayRemove(full); !free) return desk.Refuse(job, free.WideWhy());
            if (Outcome o = model.fs.Rename(full, in.name(), desk.Stamp()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(job);
        }
        case CallId::ItemSetAttribute: {
            const auto in = In<CallId::ItemSetAttribute>(job);
            std::wstring full;
            SimItem* item = find(in.path(), full);
            if (item == nullptr) return desk.Refuse(job, L"No item '" + in.path() + L"'");
            const auto mask = in.mask();
            if (item->attributes & attr::kSystem) return desk.Refuse(job, full + L" belongs to the controller");
            // Only bits inside kSettable may be named in the mask.
            if (mask & ~attr::kSettable) return desk.Refuse(job, L"Attribute bits 0x4 and 0x8 are the controller's");
            // Only the masked bits change: attributes 0x5, mask 0x3 and value 0x2 give (0x5 &
            // ~0x3) | 0x2 = 0x6.
            item->attributes = (item->attributes & ~mask) | (in.value() & mask);
            model.fs.Touch(full, change::kProperties);
            return desk.Finish(job);
        }
        case CallId::ItemNameList: {
            // Type mask: bit 1 << type (0 = every type); flag 1 lists everything below, with
            // paths relative to the folder. Folders end with '/'.
            const auto in = In<CallId::ItemNameList>(job);
            // An empty folder argument lists USER:/.
            const auto p = ParsePath(in.folder().empty() ? L"USER:/" : in.folder());
            const SimItem* folder = p ? model.fs.Find(*p) : nullptr;
            if (folder == nullptr || folder->type != ItemType::Folder) return desk.Refuse(job, L"No folder '" + in.folder() + L"'");
            const auto types = in.types();
            StringArray names;
            // The prefix grows with each folder, so a folder is listed as "SUB/" and its children
            // as "SUB/X"; the type filter only decides what is listed, so the walk still descends
            // into folders that are filtered out.
            const std::function<void(const SimItem&, const std::wstring&)> walk = [&](const SimItem& f, const std::wstring& prefix) {
                for (const auto& [key, child] : f.children) {
                    const std::wstring name = prefix + child->name + (child->type == ItemType::Folder ? L"/" : L"");
                    if (types == 0 || (types & (1u << static_cast<std::uint32_t>(child->type)))) names.push_back(name);
                    if (in.below() == 1 && child->type == ItemType::Folder) walk(*child, name);
                }
            };
            walk(*folder, L"");
            return desk.Finish(job, {names});
        }
        case CallId::ItemDestroy: {
            // A module name without extension takes both parts; flag 1 takes a full folder.
            const auto in = In<CallId::ItemDestroy>(job);
            std::wstring full;
            SimItem* item = find(in.path(), full);
            if (item == nullptr) return desk.Refuse(job, L"No item '" + in.path() + L"'");
            std::vector<std::wstring> doomed{full};
            // Only a bare name such as "A" (one TypeForName calls a plain file) that resolved to a
            // module also takes its data list.
            if (TypeForName(in.path()) == ItemType::File && item->type == ItemType::Module) {
                const std::wstring data = full.substr(0, full.size() - 4) + L".DAT";
                if (model.fs.Find(data) != nullptr) doomed.push_back(data);
            }
            // Every part is checked before any is destroyed, so a refusal here leaves both parts
            // in place.
            for (const auto& d : doomed) {
                if (Outcome free = m_modules.MayRemove(d); !free) return desk.Refuse(job, free.WideWhy());
            }
            for (const auto& d : doomed) {
                if (Outcome o = model.fs.Destroy(d, (in.flags() & 1) != 0); !o) return desk.Refuse(job, o.WideWhy());
                // Each destroyed path also loses its entry in the error list.
                m_modules.Errors().erase(d);
            }
            return desk.Finish(job);
        }
        case CallId::ItemCopy:
        case CallId::ItemMove: {
            // Copy and move are both read with the ItemCopy argument layout.
            const auto in = In<CallId::ItemCopy>(job);
            std::wstring full;
            if (find(in.from(), full) == nullptr) return desk.Refuse(job, L"No item '" + in.from() + L"'");
            const bool replace = (in.flags() & 1) != 0;
            if (job.call == CallId::ItemMove) {
                // Only a move needs the source free; a copy leaves it where it is.
                if (Outcome free = m_modules.MayRemove(full); !free) return desk.Refuse(job, free.WideWhy());
            }
            const Outcome o = job.call == CallId::ItemCopy ? model.fs.Copy(full, in.to(), replace, desk.Stamp())
                                                            : model.fs.Move(full, in.to(), replace, desk.Stamp());
            if (!o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(job);
        }
        case CallId::ItemCopySrcMem: {
            // The bytes as given; a module's lines end with a zero byte or a line feed.
            const auto in = In<CallId::ItemCopySrcMem>(job);
            // Flag bit 1 is passed on to Write together with the raw bytes.
            if (Outcome o = model.fs.Write(in.to(), in.bytes(), (in.flags() & 1) != 0, desk.Stamp()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(job);
        }
        case CallId::ItemCopyDestMem: {
            std::wstring full;
            SimItem* item = find(In<CallId::ItemCopyDestMem>(job).from(), full);
            if (item == nullptr || item->type == ItemType::Folder) return desk.Refuse(job, L"No file '" + In<CallId::ItemCopyDestMem>(job).from() + L"'");
            // Reading the content counts as an access and stamps it.
            item->accessed = desk.Stamp();
            return desk.Finish(job, {MemoryBytes(*item)});
        }
        case CallId::ItemCompare: {
            const auto in = In<CallId::ItemCompare>(job);
            std::wstring fa, fb;
            const SimItem* a = find(in.first(), fa);
            const SimItem* b = find(in.second(), fb);
            if (a == nullptr || a->type == ItemType::Folder) return desk.Refuse(job, L"No file '" + in.first() + L"'");
            if (b == nullptr || b->type == ItemType::Folder) return desk.Refuse(job, L"No file '" + in.second() + L"'");
            const auto ba = ContentBytes(*a), bb = ContentBytes(*b);
            // Bytewise order: equal gives 0, {1,2} against {1,3} gives -1, and a shorter prefix
            // sorts before the longer content.
            const std::int64_t order = ba == bb ? 0 : (std::lexicographical_compare(ba.begin(), ba.end(), bb.begin(), bb.end()) ? -1 : 1);
            return desk.Finish(job, {order});
        }
        case CallId::ItemCreate: return CreateItem(job, desk);
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

void Items::CreateItem(Job& job, Desk& desk) {
    const World model = desk.Model();
    // (folder, name, type, part, comment, flags): a module (type 1) of part 0 gets code
    // and data list, part 1 code only, part 2 the data list only; flag 1 replaces.
    const auto type = static_cast<std::int32_t>(In<CallId::ItemCreate>(job).type());
    const auto part = In<CallId::ItemCreate>(job).part();
    // Type and part are checked before the name, so a bad type is reported first.
    if (type < 0 || type > 3) return desk.Refuse(job, L"Item type is 0 (folder) to 3 (file)");
    if (part < 0 || part > 2) return desk.Refuse(job, L"Module part is 0 (both), 1 (code) or 2 (data)");
    std::wstring name = In<CallId::ItemCreate>(job).name();
    const bool replace = (In<CallId::ItemCreate>(job).flags() & 1) != 0;
    const std::wstring base = In<CallId::ItemCreate>(job).folder() + L"/" + name;
    const auto p = ParsePath(base);
    // The path must parse to at least one part, and the name must be non-empty, contain no '/',
    // '\' or ':', and not begin with a dot.
    if (!p || p->parts.empty() || name.empty() || name.find_first_of(L"/\\:") != std::wstring::npos ||
        name.front() == L'.')
        return desk.Refuse(job, L"Bad name '" + name + L"'");
    const std::wstring decl = Upper(p->parts.back());
    // A probe with the same type, name, comment, user and lines measures the footprint, so room is
    // checked before anything is created; the real item is then filled in the same way.
    const auto make = [&](const std::wstring& path, ItemType t, std::vector<std::wstring> lines) -> Outcome {
        const auto target = ParsePath(path);
        if (!target) return Outcome::Failed(L"Bad name '" + path + L"'");
        SimItem probe;
        probe.type = t;
        probe.name = target->parts.back();
        probe.comment = In<CallId::ItemCreate>(job).comment().substr(0, kMaxText);
        probe.user = L"operator";
        probe.lines = lines;
        if (Outcome room = model.fs.Room(*target, ItemFootprint(probe)); !room) return room;
        auto made = model.fs.Create(path, t, desk.Stamp(), replace);
        if (!made) return made.Result();
        SimItem* item = *made;
        item->lines = std::move(lines);
        item->comment = In<CallId::ItemCreate>(job).comment().substr(0, kMaxText);
        item->user = L"operator";
        // Modules and data lists start as analysed clean; folders and plain files do not.
        item->analysedClean = t != ItemType::Folder && t != ItemType::File;
        return {};
    };
    Outcome ok;
    if (type == 1 || type == 2) {
        std::wstring stem = decl;
        // The declared stem drops its extension: a name "Conv.src" gives decl "CONV.SRC" and stem
        // "CONV", used in the DEF and DEFDAT lines.
        if (const auto dot = stem.rfind(L'.'); dot != std::wstring::npos) stem.erase(dot);
        std::wstring path = base;
        // A name with an extension that TypeForName does not call a plain file loses it, so
        // "A.SRC" makes folder/A.SRC and folder/A.DAT rather than folder/A.SRC.SRC.
        if (const auto dot = Upper(name).rfind(L'.'); dot != std::wstring::npos && TypeForName(name) != ItemType::File)
            path = In<CallId::ItemCreate>(job).folder() + L"/" + name.substr(0, dot);
        // Type 1 part 0 makes both, part 1 code only, part 2 data only; type 2 makes data only,
        // since code is false for it.
        const bool code = type == 1 && part != 2;
        const bool data = type == 2 || part != 1;
        // Both parts or neither: check the second before making the first.
        if (code && data && !replace) {
            for (const wchar_t* ext : {L".SRC", L".DAT"}) {
                if (model.fs.Find(path + ext) != nullptr) return desk.Refuse(job, ParsePath(path + ext)->Text() + L" exists");
            }
        }
        if (code) ok = make(path + L".SRC", ItemType::Module, {L"DEF " + stem + L" ( )", L"END"});
        // A default Outcome counts as success, so the data list is made when code was not
        // requested or was made first.
        if (ok && data) ok = make(path + L".DAT", ItemType::Data, {L"DEFDAT " + stem, L"ENDDAT"});
    } else {
        ok = make(base, static_cast<ItemType>(type), {});
    }
    if (!ok) return desk.Refuse(job, ok.WideWhy());
    return desk.Finish(job);
}

}  // namespace vantel::sim
