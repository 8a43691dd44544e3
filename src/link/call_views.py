#!/usr/bin/env python3
"""Writes the typed argument views (link/call_view.h) from the call list.

usage: call_views.py plexa_calls.def call_views.h
"""
import re
import sys

# PLEXA_CALL(Name, ret, (types), (names), Kind): a non-const reference type is an out-value.
CALL = re.compile(r'^PLEXA_CALL\((\w+),\s*[\w:]+,\s*\(([^)]*)\),\s*\(((?:\s*L"[^"]*",?)*)\),\s*\w+\)\s*$')


def member(name):
    """"key message" -> keyMessage, "text 1" -> text1."""
    first, *rest = name.split(' ')
    return first + ''.join(w[:1].upper() + w[1:] for w in rest)


def view(call, names):
    members = [member(n) for n in names]
    if len(set(members)) != len(members):
        sys.exit(f'{call}: two arguments make the same member name: {members}')
    init = ''.join(f', {m}(Get<{i}>())' for i, m in enumerate(members))
    lines = [f'template <> struct Args<CallId::{call}> : ArgsOf<CallId::{call}> {{',
             f'    static constexpr std::size_t kMembers = {len(members)};',
             f'    explicit Args(std::span<const LinkArg> args) : ArgsOf(args){init} {{}}']
    lines += [f'    ArgRef<CallId::{call}, {i}> {m};' for i, m in enumerate(members)]
    return '\n'.join(lines) + '\n};\n'


def is_out(type_text):
    """A non-const reference is an out-value."""
    return type_text.endswith('&') and not type_text.startswith('const ')


def in_view(call, types, names):
    """The in-values by name over a source that keeps them (a queued job): Named<C, Src>."""
    lines = [f'template <class Src> struct Named<CallId::{call}, Src> : Src {{']
    lines += [f'    decltype(auto) {member(n)}() const {{ return this->template Get<CallId::{call}, {i}>(); }}'
              for i, (t, n) in enumerate(zip(types, names)) if not is_out(t)]
    return '\n'.join(lines) + '\n};\n'


def job_of(calls):
    """The job a call names, for code that handles many calls alike (the fetch calls)."""
    cases = ''.join(f'        case CallId::{c}: return Args<CallId::{c}>(args).job;\n' for c in calls)
    return ('// The job a call names (its argument "job"); 0 for a call that names none.\n'
            'inline std::int16_t JobOf(CallId call, std::span<const LinkArg> args) {\n'
            '    switch (call) {\n' + cases + '        default: return 0;\n    }\n}\n')


def main(source, target):
    views = []
    with_job = []
    with open(source, encoding='utf-8') as f:
        for line in f:
            if not line.startswith('PLEXA_CALL('):
                continue
            m = CALL.match(line)
            if not m:
                sys.exit(f'{source}: cannot read the names of: {line.strip()}')
            names = re.findall(r'L"([^"]*)"', m.group(3))
            types = [t.strip() for t in m.group(2).split(',') if t.strip()]
            if len(types) != len(names):
                sys.exit(f'{source}: {m.group(1)} has {len(types)} arguments and {len(names)} names')
            views.append(view(m.group(1), names))
            if 'job' in names:
                with_job.append(m.group(1))
            views.append(in_view(m.group(1), types, names))
    text = ('// Generated from plexa_calls.def by call_views.py; include link/call_view.h.\n'
            '#pragma once\n\nnamespace vantel::link {\n\n' + '\n'.join(views) + '\n' + job_of(with_job) + '\n}  // namespace vantel::link\n')
    with open(target, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main(*sys.argv[1:])
