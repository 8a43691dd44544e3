/*
 * Turns a failed call on the user store, or a file that cannot be written, into a translated
 * message that starts with the store's path or the file's path.
 */
#include "dialog/reasons.h"

#include "platform/registry.h"
#include "platform/text.h"
#include "platform/translate.h"

namespace vantel {

std::wstring StoreFailure(const Outcome& failed) {
    const std::wstring store = FromUtf8(reg::StorePath(reg::Hive::User));
    // Busy and read-only have their own words; any other status falls through to the disk-full
    // check, and then to a general reason.
    switch (reg::StatusOf(failed)) {
        case reg::Status::Busy: return store + Tr(L": ein anderes Programm h\u00e4lt den Speicher gesperrt");
        case reg::Status::ReadOnly: return store + Tr(L": der Speicher ist schreibgesch\u00fctzt");
        default: break;
    }
    return store + (reg::DiskFull(failed) ? Tr(L": der Datentr\u00e4ger ist voll") : Tr(L": der Speicher kann nicht geschrieben werden"));
}

std::wstring FileFailure(const std::string& path, bool diskFull) {
    return FromUtf8(path) + (diskFull ? Tr(L": der Datentr\u00e4ger ist voll") : Tr(L": kann nicht geschrieben werden"));
}

}  // namespace vantel
