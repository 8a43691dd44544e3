// The console's own: entries made while a scope lives belong to its context.
#pragma once
#include "jobs/console.h"

namespace vantel {

// One event the console handles (a command, a notification, a key): what it records
// belongs to the context, and shares one clock reading.
class CConsole::ContextScope {
public:
    ContextScope(CConsole& console, Context context) : m_console(console), m_time(console.m_journal) {
        m_console.m_contexts.push_back(std::move(context));
    }
    ~ContextScope() { m_console.m_contexts.pop_back(); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    CConsole& m_console;
    Journal::TimeHold m_time;
};

}  // namespace vantel
