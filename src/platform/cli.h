// One command-line parser for every executable: GNU long options ("--name VALUE",
// "--name=VALUE"), short ones ("-j N", "-jN"), "--" ending the options, options and
// operands in any order.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::cli {

enum class Takes { Nothing, Value };

struct Option {
    std::string_view name;  // "--journal" or "-j"
    Takes takes = Takes::Nothing;
};

struct Item {
    enum class Kind { Option, Operand, Error } kind;
    std::string_view name;             // Option: the table's name
    std::optional<std::string> value;  // Option taking a value: it, or nothing when the option came last
    std::string text;                  // Operand: the word; Error: what is wrong
};

class Parser {
public:
    Parser(std::span<const Option> options, std::span<const std::string> args) : m_options(options), m_args(args) {}

    // The next item; nothing when all are read.
    std::optional<Item> Next();
    // The index of the argument Next reads first.
    std::size_t Position() const { return m_next; }

private:
    const Option* Find(std::string_view name) const;

    std::span<const Option> m_options;
    std::span<const std::string> m_args;
    std::size_t m_next = 0;
    bool m_operandsOnly = false;
};

// Whether the arguments ask for --help or --version (before any "--"): the one question a
// program answers before anything else it would check.
bool Asks(std::span<const std::string> args, std::string_view option);

std::vector<std::string> Arguments(int argc, const char* const* argv);

}  // namespace vantel::cli
