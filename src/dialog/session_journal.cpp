/*
 * Copies every entry of the console's journal into a session file for as long as one can be
 * written. The first failure to open or write drops the file, prints the error to standard error
 * and hands onFailed a translated message.
 */
#include "dialog/session_journal.h"

#include <cstdio>

#include "dialog/reasons.h"
#include "jobs/journal.h"
#include "jobs/journal_file.h"
#include "platform/translate.h"

namespace vantel {

SessionJournal::SessionJournal(Journal& journal, std::function<void(const std::wstring& text)> onFailed)
    : m_journal(journal), m_onFailed(std::move(onFailed)) {}

SessionJournal::~SessionJournal() { m_journal.Unsubscribe(m_token); }

void SessionJournal::Open() {
    if (JournalFileWanted()) {
        m_file = std::make_unique<JournalFile>();
        if (const Outcome opened = m_file->OpenSession(DefaultJournalFolder(), {}); !opened)
            Failed(DefaultJournalFolder(), opened.Why());
    }
    // Subscribes even without a file; Write then does nothing.
    m_token = m_journal.Subscribe([this](const JournalEntry& e) { Write(e); });
}

void SessionJournal::Write(const JournalEntry& e) {
    if (m_file && !m_file->Write(e)) Failed(m_file->Path(), m_file->Error());
}

// Said for as long as the console runs, and once in a box.
void SessionJournal::Failed(const std::string& path, const std::string& error) {
    // Disk full is read before the file goes; once m_file is reset, Write skips, so only the first
    // failure is reported.
    const bool diskFull = m_file && m_file->DiskFull();
    m_file.reset();
    std::fprintf(stderr, "vantel: journal file: %s\n", error.c_str());
    m_onFailed(Tr(L"Protokolldatei: ") + FileFailure(path, diskFull));
}

}  // namespace vantel
