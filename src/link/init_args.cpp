/*
 * Converts Init's arguments between named fields and the positional argument list. Reading goes
 * through the generated Args view, and building goes through MakeArgs over values this object
 * keeps.
 */
#include "link/init_args.h"

#include <utility>

#include "link/call_view.h"

namespace vantel::link {

InitArgs ReadInitArgs(std::span<const LinkArg> args) {
    const Args<CallId::Init> init(args);
    return InitArgs{init.app, init.robot, init.message, init.window, init.options, init.keyMessage};
}

// Members initialize in declaration order, so m_values is filled before MakeArgs reads its fields.
InitArgList::InitArgList(InitArgs values)
    : m_values(std::move(values)),
      m_args(MakeArgs<CallId::Init>(m_values.app, m_values.robot, m_values.message, m_values.window, m_values.options,
                                    m_values.keyMessage)) {}

}  // namespace vantel::link
