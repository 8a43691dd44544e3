// The registry classes the console calls, on the stores of registry.cpp.
#include "platform/registry.h"

using vantel::reg::Hive;

namespace {

// The data stays as it was when there is none to read.
vantel::Outcome Read(Hive hive, const std::wstring& key, const std::wstring& name, std::wstring& data) {
    // On failure the Outcome from GetValue is returned as is, keeping its status code, such as
    // Missing, for the caller.
    vantel::Expected<std::wstring> value = vantel::reg::GetValue(hive, key, name);
    if (value) data = std::move(*value);
    return value.Result();
}

// Carries the Unavailable status as its code, so reg::StatusOf reports a closed key like an
// unreachable store.
vantel::Outcome Closed() { return vantel::Outcome::Failed("the key is closed", static_cast<int>(vantel::reg::Status::Unavailable)); }

}  // namespace

CRegPair::CRegPair(const std::wstring& name, bool /*flag*/) : m_key(name) {}

// A child's key is the parent's with the name appended after a backslash, e.g. "Software" and
// "Vantel" give "Software\Vantel".
CRegPair::CRegPair(const CRegPair& parent, const std::wstring& name, bool /*flag*/)
    : m_key(parent.m_key + L"\\" + name) {}

CRegPair::~CRegPair() = default;

// Every CRegPair reads and writes the user store; the trailing flags are ignored.
vantel::Outcome CRegPair::SetValue(const std::wstring& valueName, const std::wstring& data, bool, bool) {
    return vantel::reg::SetValue(Hive::User, m_key, valueName, data);
}

vantel::Outcome CRegPair::GetValue(const std::wstring& valueName, std::wstring& data, bool, bool) {
    return Read(Hive::User, m_key, valueName, data);
}

vantel::Outcome CRegPair::DeleteValue(const std::wstring& valueName, bool, bool) {
    return vantel::reg::DeleteValue(Hive::User, m_key, valueName);
}

namespace {

// Only HKEY_LOCAL_MACHINE selects the machine store; any other root falls to the user store.
Hive HiveOf(HKEY root) { return root == HKEY_LOCAL_MACHINE ? Hive::Machine : Hive::User; }
}  // namespace

CRegItem::CRegItem(HKEY root, const std::wstring& keyPath, bool /*flag*/) : m_root(root), m_key(keyPath) {}

CRegItem::~CRegItem() = default;

vantel::Outcome CRegItem::SetValue(const std::wstring& valueName, const std::wstring& data) {
    // Once closed, each call fails without touching the store.
    if (!m_open) return Closed();
    return vantel::reg::SetValue(HiveOf(m_root), m_key, valueName, data);
}

vantel::Outcome CRegItem::GetValue(const std::wstring& valueName, std::wstring& data) {
    if (!m_open) return Closed();
    return Read(HiveOf(m_root), m_key, valueName, data);
}

vantel::Outcome CRegItem::DeleteValue(const std::wstring& valueName) {
    if (!m_open) return Closed();
    return vantel::reg::DeleteValue(HiveOf(m_root), m_key, valueName);
}

// Only marks the item closed; the store itself stays in the cache that registry.cpp keeps.
void CRegItem::Close() { m_open = false; }
