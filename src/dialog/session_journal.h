// The session's journal file: every entry of the console's journal, from the start of the
// session to its end. Its first failure ends it; the window says so.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace vantel {

class Journal;
class JournalFile;
struct JournalEntry;

class SessionJournal {
public:
    // onFailed: what to say about the file that cannot be written ("Protokolldatei: ...").
    SessionJournal(Journal& journal, std::function<void(const std::wstring& text)> onFailed);
    ~SessionJournal();
    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    // A new file in the state folder, unless the environment turned the file off.
    void Open();

private:
    void Write(const JournalEntry& e);
    void Failed(const std::string& path, const std::string& error);

    Journal& m_journal;
    std::function<void(const std::wstring&)> m_onFailed;
    std::unique_ptr<JournalFile> m_file;
    int m_token = 0;
};

}  // namespace vantel
