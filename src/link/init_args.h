// Init's arguments by name: built into the call's argument list where a backend calls Init
// itself, and read back where one answers it.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "link/plexa_types.h"

namespace vantel::link {

struct InitArgs {
    std::wstring app, robot;
    UINT message = 0;     // the console's message for the link's notifications
    HWND window = 0;      // where they are posted
    std::int32_t options = 0;
    UINT keyMessage = 0;  // the console's message for key presses at the controller
};

// A missing or differently typed argument reads as empty.
InitArgs ReadInitArgs(std::span<const LinkArg> args);

// Init's argument list over values of its own.
class InitArgList {
public:
    explicit InitArgList(InitArgs values);
    InitArgList(const InitArgList&) = delete;
    InitArgList& operator=(const InitArgList&) = delete;

    std::span<const LinkArg> Args() const { return m_args; }

private:
    InitArgs m_values;
    std::array<LinkArg, 6> m_args;
};

}  // namespace vantel::link
