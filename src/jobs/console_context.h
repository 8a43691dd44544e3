// The console's own: entries made while a scope lives belong to its context.
#pragma once
#include "jobs/console.h"

namespace vantel {

// One event the console handles (a command, a notification, a key): what it records
// belongs to the context, and shares one reading of each clock.
class CConsole::ContextScope {
public:
    ContextScope(CConsole& console, Context context)
        : m_console(console), m_wall(console.m_journal), m_steady(console.m_steadyHeld), m_steadyHolding(console.m_steadyHolding) {
        m_console.m_contexts.push_back(std::move(context));
        m_console.m_steadyHeld.reset();
        m_console.m_steadyHolding = true;
    }
    ~ContextScope() {
        m_console.m_contexts.pop_back();
        m_console.m_steadyHeld = m_steady;
        m_console.m_steadyHolding = m_steadyHolding;
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    CConsole& m_console;
    Journal::TimeHold m_wall;
    std::optional<std::int64_t> m_steady;
    bool m_steadyHolding;
};

}  // namespace vantel
