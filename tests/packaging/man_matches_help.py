#!/usr/bin/env python3
"""The manual pages and the bash completion say what the programs' own help says.

zuna-iso(1): the same subcommands, each with the same synopsis (so the same options), its
summary and its help paragraphs; the global options and exit statuses of 'zuna-iso help'.
ZUNA_UMD(1): every option of the usage text of 'ZUNA_UMD --help'.
"""
import argparse
import os
import re
import subprocess
import sys


def run(args):
    res = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return res.returncode, res.stdout


def flat(text):
    """One line, single spaces, plain ASCII hyphens and quotes."""
    for a, b in (("\u2010", "-"), ("\u2212", "-"), ("\u2018", "'"), ("\u2019", "'"),
                 ("\u201c", '"'), ("\u201d", '"')):
        text = text.replace(a, b)
    return " ".join(text.split())


def render(page):
    """The page as text, neither hyphenated nor justified, one line per paragraph."""
    env = dict(os.environ, MANWIDTH="4000", LANG="C.UTF-8")
    res = subprocess.run(["man", "--nh", "--nj", "-l", page], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, env=env, check=True)
    return res.stdout


def sections(text):
    """Section name -> list of (tag, body): a tag line at the first indent, its body below."""
    out = {}
    current = None
    for line in text.splitlines():
        if line and not line[0].isspace():
            current = out.setdefault(line.strip(), [])
        elif current is not None and line.strip():
            indent = len(line) - len(line.lstrip())
            if indent <= 7 or not current:
                current.append([flat(line), ""])
            else:
                current[-1][1] = flat(current[-1][1] + " " + line)
    return out


def tagged(section):
    """Entries of a tagged list; the tag may be on the line of its body (".TP" with a
    short tag)."""
    entries = []
    for tag, body in section:
        m = re.match(r"^(\S+(?: \S+)*?)\s{2,}(.*)$", tag) if not body else None
        if m:
            tag, body = m.group(1), m.group(2)
        entries.append((tag, body))
    return entries


def option_tags(section):
    """The options a tagged list of options names ("--help, -h" names two)."""
    names = []
    for tag, _ in tagged(section):
        if tag.startswith("-"):
            names += re.findall(r"(?:^|, )(--?[\w-]*=?)", tag)
    return names


failures = []


def expect(cond, what):
    if not cond:
        failures.append(what)


def check_zuna_iso(exe, page):
    man = sections(render(page))
    status, usage = run([exe, "help"])
    expect(status == 0, "zuna-iso help: status %d" % status)
    commands = {}
    in_list = False
    for line in usage.splitlines():
        if line == "commands:":
            in_list = True
        elif in_list and line.startswith("  "):
            name, summary = line.split(None, 1)
            commands[name] = summary.strip()
        elif in_list:
            in_list = False

    man_commands = {}
    for tag, body in tagged(man.get("COMMANDS", [])):
        man_commands[tag.split()[0]] = (tag, body)
    expect(set(man_commands) == set(commands) | {"help"},
           "subcommands: help lists %s, the manual %s" % (sorted(commands), sorted(man_commands)))

    for name, summary in commands.items():
        status, text = run([exe, "help", name])
        expect(status == 0, "zuna-iso help %s: status %d" % (name, status))
        lines = text.splitlines()
        synopsis = re.sub(r"^usage: zuna-iso ", "", lines[0])
        synopsis = re.sub(r" \[--generic\]$", "", synopsis)
        if name not in man_commands:
            continue
        tag, body = man_commands[name]
        expect(tag == synopsis, "%s: the manual's synopsis '%s', help's '%s'" % (name, tag, synopsis))
        expect(body.lower().startswith(summary.lower() + "."),
               "%s: the manual does not start with the summary '%s': %s" % (name, summary, body))
        details = flat(" ".join(lines[3:]))
        expect(details in body, "%s: help's text '%s' is not in the manual: %s" % (name, details, body))

    # Global options and exit statuses of the usage text.
    options = option_tags(man.get("OPTIONS", []))
    for option in sorted(set(re.findall(r"(?<![\w-])--?[a-z][\w-]*", usage))):
        expect(option in options, "zuna-iso option %s is not in the manual's OPTIONS %s" %
               (option, options))
    m = re.search(r"Exit status: (.*)", usage)
    help_statuses = set(re.findall(r"(\d+) [a-z]", m.group(1))) if m else set()
    man_statuses = {tag.split()[0] for tag, _ in tagged(man.get("EXIT STATUS", []))}
    expect(help_statuses and help_statuses == man_statuses,
           "exit statuses: help %s, the manual %s" % (sorted(help_statuses), sorted(man_statuses)))


def check_completion(exe, script):
    """The completion offers the subcommands of 'zuna-iso help' and each one's options."""
    text = open(script, encoding="utf-8").read()
    m = re.search(r'local commands="([^"]*)"', text)
    offered = set(m.group(1).split()) if m else set()
    _, usage = run([exe, "help"])
    commands = set(re.findall(r"^  (\S+)", usage, re.M))
    expect(offered == commands | {"help"},
           "completion offers %s, help lists %s" % (sorted(offered), sorted(commands)))
    own = dict(re.findall(r'^\s*([a-z-]+)\) options\+=" ([^"]*)"', text, re.M))
    for name in commands:
        _, help_text = run([exe, "help", name])
        wanted = set(re.findall(r"(?<![\w-])--?[a-zA-Z][\w-]*", help_text.splitlines()[0]))
        wanted.discard("--generic")
        expect(set(own.get(name, "").split()) == wanted,
               "completion of %s offers %s, help names %s" % (name, own.get(name), sorted(wanted)))


def check_zuna_umd(exe, page):
    man = sections(render(page))
    status, usage = run([exe, "--help"])
    expect(status == 0, "ZUNA_UMD --help: status %d" % status)
    usage_line = next((l for l in usage.splitlines() if "--iso=" in l), "")
    options = re.findall(r"--[a-z]+=?", usage_line)
    expect(options, "no options in the usage line '%s'" % usage_line)
    man_options = option_tags(man.get("OPTIONS", []))
    for option in options + ["--help", "--version"]:
        expect(option in man_options,
               "ZUNA_UMD option %s is not in the manual's OPTIONS %s" % (option, man_options))
    for option in man_options:
        expect(option in options + ["--help", "--version"],
               "the manual's option %s is not one the program takes" % option)
    status, text = run([exe, "--version"])
    expect(status == 0 and text.startswith("ZUNA_UMD "), "ZUNA_UMD --version: " + text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zuna-iso", required=True)
    parser.add_argument("--zuna-umd", required=True)
    parser.add_argument("--man-dir", required=True)
    parser.add_argument("--completion", required=True)
    args = parser.parse_args()
    check_zuna_iso(args.zuna_iso, os.path.join(args.man_dir, "zuna-iso.1"))
    check_completion(args.zuna_iso, args.completion)
    check_zuna_umd(args.zuna_umd, os.path.join(args.man_dir, "ZUNA_UMD.1"))
    for f in failures:
        print("FAIL: " + f)
    print("manual pages and completion checked: %d differences" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
