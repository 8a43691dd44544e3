/*
 * Walks the argument list one item at a time and classifies each word as an option from the table,
 * an operand or an error. m_next moves through the arguments and takes one extra word when an
 * option's value comes separately. "--" sets m_operandsOnly. Asks answers a single question over
 * the raw list.
 */
#include "platform/cli.h"

#include <algorithm>

namespace vantel::cli {

const Option* Parser::Find(std::string_view name) const {
    const auto it = std::find_if(m_options.begin(), m_options.end(), [&](const Option& o) { return o.name == name; });
    return it == m_options.end() ? nullptr : &*it;
}

std::optional<Item> Parser::Next() {
    if (m_next >= m_args.size()) return std::nullopt;
    const std::string& arg = m_args[m_next++];
    // A lone "-" is an operand.
    if (m_operandsOnly || arg.size() < 2 || arg[0] != '-') return Item{Item::Kind::Operand, {}, {}, arg};
    if (arg == "--") {
        m_operandsOnly = true;
        return Next();
    }
    const auto unknown = [&](std::string_view name) {
        return Item{Item::Kind::Error, {}, {}, "unknown option \"" + std::string(name) + "\""};
    };
    const bool isLong = arg[1] == '-';
    // "--name=VALUE"; a short option's value follows its letter: "-j4".
    const std::size_t split = isLong ? arg.find('=') : 2;
    // For a long option without '=', split is npos and the name is the whole word.
    const std::string_view name = std::string_view(arg).substr(0, split);
    const Option* option = Find(name);
    if (option == nullptr) return unknown(name);
    Item item{Item::Kind::Option, option->name, {}, {}};
    const bool attached = split < arg.size();
    if (option->takes == Takes::Nothing) {
        if (attached) {
            // Short options don't bundle: the name is the first two characters, so "-vx" for a
            // flag -v is reported as unknown option "-vx".
            return isLong ? Item{Item::Kind::Error, {}, {}, std::string(name) + " takes no value"} : unknown(arg);
        }
        return item;
    }
    if (attached) {
        item.value = arg.substr(isLong ? split + 1 : split);
    } else if (m_next < m_args.size()) {
        item.value = m_args[m_next++];
    }
    return item;
}

// Only an exact word counts, so "--help=x" does not.
bool Asks(std::span<const std::string> args, std::string_view option) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == option) return true;
    }
    return false;
}

// argv[0] is skipped; argc of 1 or less gives an empty list.
std::vector<std::string> Arguments(int argc, const char* const* argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

}  // namespace vantel::cli
