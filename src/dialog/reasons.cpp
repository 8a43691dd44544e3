#include "dialog/reasons.h"

#include "platform/registry.h"
#include "platform/text.h"

namespace vantel {

std::wstring StoreFailure() {
    const std::wstring store = FromUtf8(reg::StorePath(reg::Hive::User));
    switch (reg::LastStatus()) {
        case reg::Status::Busy: return store + L": ein anderes Programm h\u00e4lt den Speicher gesperrt";
        case reg::Status::ReadOnly: return store + L": der Speicher ist schreibgesch\u00fctzt";
        default: break;
    }
    return store + (reg::LastDiskFull() ? L": der Datentr\u00e4ger ist voll" : L": der Speicher kann nicht geschrieben werden");
}

std::wstring FileFailure(const std::string& path, bool diskFull) {
    return FromUtf8(path) + (diskFull ? L": der Datentr\u00e4ger ist voll" : L": kann nicht geschrieben werden");
}

}  // namespace vantel
