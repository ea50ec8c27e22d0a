#!/usr/bin/env python3
"""Renames every SCREAMING_CASE constant of the C++ sources to kCamelCase
(WATCH_VIEW -> kWatchView, DESKTOP_UA -> kDesktopUa).

    python3 scripts/one_constant_spelling.py            rename in place
    python3 scripts/one_constant_spelling.py --dry-run  only list the renames

A constant is a variable declared constexpr, or const at namespace or class
scope (or static const in a function), whose name is SCREAMING_CASE. The
list is read from the sources on every run, so the script works on a tree
that has changed since it was written; run it again and it finds nothing.

A constant of a namespace or a class is renamed wherever its name stands as
a whole word; one declared in a function only from its declaration to the
end of its block, so a template parameter N elsewhere keeps its name. A
const local computed at run time (const double W = ...) is a variable that
happens to be upper case, not a constant, and is left alone.

Renamed: code, macro bodies and comments (except one- and two-letter names
in comments, which read as placeholders there: "saved N"). Never renamed:
string and character literals, raw strings included, so no text the
program prints or writes changes; the name of a macro; a name whose new
spelling is already an identifier, or the new spelling of two old names.
What it keeps is listed on standard error, for a person to decide.

Only C++ files under src/, tests/, bench/ and tools/ are read or written;
scripts and web pages are left alone.
"""

import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FOLDERS = ("src", "tests", "bench", "tools")
SUFFIXES = (".cc", ".h", ".cpp", ".hpp")

SCREAMING = re.compile(r"[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*")
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
STRING_PREFIXES = {"u8", "u", "U", "L"}
RAW_PREFIXES = {"R", "u8R", "uR", "UR", "LR"}


def cpp_files():
    listed = subprocess.run(
        ["git", "-C", str(ROOT), "ls-files", "--cached", "--others", "--exclude-standard",
         "--", *FOLDERS],
        check=True, capture_output=True, text=True).stdout.split("\n")
    return [ROOT / name for name in listed
            if name.endswith(SUFFIXES) and (ROOT / name).is_file()]


# ---------------------------------------------------------------------------
# A lexer good enough to tell code from comments, literals and preprocessor
# lines. A token is (kind, start, end) over the file's text; kinds: ident,
# number, string, comment, punct, and pp for a whole preprocessor line.

def lex(text, start=0, end=None, in_pp=False):
    end = len(text) if end is None else end
    tokens = []
    i = start
    at_line_start = True
    while i < end:
        c = text[i]
        if c == "\n":
            at_line_start = True
            i += 1
            continue
        if c in " \t\r\f\v" or (in_pp and c == "\\" and text.startswith("\n", i + 1)):
            i += 1
            continue
        if c == "#" and at_line_start and not in_pp:
            j = pp_line_end(text, i, end)
            tokens.append(("pp", i, j))
            i = j
            continue
        at_line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = end if j < 0 or j > end else j
            tokens.append(("comment", i, j))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = end if j < 0 else min(j + 2, end)
            tokens.append(("comment", i, j))
            i = j
        elif c.isascii() and (c.isalpha() or c == "_"):
            j = IDENT.match(text, i).end()
            word = text[i:j]
            if j < end and text[j] == '"' and word in RAW_PREFIXES:
                k = raw_string_end(text, j)
                tokens.append(("string", i, k))
                i = k
            elif j < end and text[j] in "\"'" and word in STRING_PREFIXES:
                k = quoted_end(text, j, end)
                tokens.append(("string", i, k))
                i = k
            else:
                tokens.append(("ident", i, j))
                i = j
        elif c.isdigit() or (c == "." and i + 1 < end and text[i + 1].isdigit()):
            # Digit separators (2'592'000) and exponents (1e+9) belong to the number.
            j = i + 1
            while j < end and (text[j].isalnum() or text[j] in "._'" or
                               (text[j] in "+-" and text[j - 1] in "eEpP")):
                j += 1
            tokens.append(("number", i, j))
            i = j
        elif c in "\"'":
            j = quoted_end(text, i, end)
            tokens.append(("string", i, j))
            i = j
        else:
            j = i + (2 if text.startswith("::", i) or text.startswith("->", i) else 1)
            tokens.append(("punct", i, j))
            i = j
    return tokens


def pp_line_end(text, i, end):
    """Where the preprocessor line starting at i ends: its line, joined with the
    next by a backslash or by a block comment still open."""
    while True:
        j = text.find("\n", i)
        if j < 0 or j >= end:
            return end
        line = text[i:j].rstrip("\r")
        if line.endswith("\\"):
            i = j + 1
            continue
        opened = line.rfind("/*")
        if opened >= 0 and line.find("*/", opened) < 0 and "//" not in line[:opened]:
            closed = text.find("*/", j)
            i = end if closed < 0 else closed + 2
            continue
        return j


def quoted_end(text, i, end):
    quote = text[i]
    j = i + 1
    while j < end and text[j] != quote and text[j] != "\n":
        j += 2 if text[j] == "\\" else 1
    return min(j + 1, end)


def raw_string_end(text, quote):
    paren = text.index("(", quote)
    delimiter = ")" + text[quote + 1:paren] + '"'
    close = text.find(delimiter, paren)
    return len(text) if close < 0 else close + len(delimiter)


def pp_parts(text, start, end):
    """A directive's name, the macro it names (#define X, #ifdef X, ...) and
    the tokens of the whole line."""
    body = lex(text, start + 1, end, in_pp=True)
    words = [text[s:e] for kind, s, e in body if kind == "ident"]
    directive = words[0] if words else ""
    named = None
    if directive in ("define", "undef", "ifdef", "ifndef") and len(words) > 1:
        named = words[1]
    return directive, named, body


# ---------------------------------------------------------------------------
# Finding the constants.

TYPE_END = {">", "*", "&"}
NOT_A_TYPE = {"return", "case", "new", "delete", "throw", "co_return", "goto", "else", "do"}
DECLARATOR_END = {"=", "{", "[", ";"}
STATEMENT_START = {";", "{", "}"}
FUNCTION_BODY_AFTER = {")", "]", "const", "override", "noexcept", "mutable", "final",
                       "else", "do", "try", "}", ":"}
INITIALIZER_AFTER = {"=", ",", "(", "{", "[", "return", "<", ">"}


class Found:
    def __init__(self):
        self.shared = set()      # namespace and class constants: renamed everywhere
        self.local = []          # (name, start, end): renamed in that stretch of one file
        self.variables = set()   # const locals computed at run time: kept


def find_constants(text, tokens, found):
    code = [t for t in tokens if t[0] not in ("comment", "pp")]
    words = [text[s:e] for _, s, e in code]
    blocks = enclosing_blocks(words)
    for n, (kind, start, _) in enumerate(code):
        name = words[n]
        if kind != "ident" or not SCREAMING.fullmatch(name) or n == 0:
            continue
        if n + 1 >= len(code) or words[n + 1] not in DECLARATOR_END:
            continue
        before = words[n - 1]
        if not (code[n - 1][0] == "ident" or before in TYPE_END) or before in NOT_A_TYPE:
            continue
        qualifiers = declaration_words(words, n)
        block_kind, close = blocks[n]
        in_function = block_kind == "function"
        if not ("constexpr" in qualifiers or "const" in qualifiers):
            continue
        if not in_function:
            found.shared.add(name)
        elif "constexpr" in qualifiers or "static" in qualifiers:
            end = code[close][2] if close is not None else len(text)
            found.local.append((name, start, end))
        else:
            found.variables.add(name)


def declaration_words(words, n):
    """The words before index n in its declaration, outside template brackets
    and parentheses."""
    out = []
    depth = 0
    for k in range(n - 1, max(n - 200, -1), -1):
        w = words[k]
        if w in (">", ")"):
            depth += 1
        elif w in ("<", "(") and depth > 0:
            depth -= 1
        elif depth == 0 and (w in STATEMENT_START or w in ("(", ",", ":")):
            break
        if depth == 0:
            out.append(w)
    return out


def enclosing_blocks(words):
    """For each code token, the kind of the innermost brace block around it
    ('namespace' for file scope too, 'class' or 'function') and the index of
    that block's closing brace. An initializer's braces count as part of the
    block they stand in."""
    result = [None] * len(words)
    stack = [("namespace", None, [])]   # kind, index of "{", tokens inside
    for n, w in enumerate(words):
        stack[-1][2].append(n)
        if w == "{":
            kind = opened_block(words, n, stack[-1][0])
            stack.append((kind, n, []))
        elif w == "}" and len(stack) > 1:
            kind, _, inside = stack.pop()
            for k in inside:
                result[k] = (kind, n)
            stack[-1][2].append(n)
    for kind, _, inside in stack:
        for k in inside:
            if result[k] is None:
                result[k] = (kind, None)
    return result


def opened_block(words, n, outer):
    if outer == "function":
        return "function"
    trailing_return = False
    for k in range(n - 1, max(n - 60, -1), -1):
        w = words[k]
        if w in (";", "{", "}", "=", "(", ")"):
            break
        if w in ("namespace", "extern"):
            return "namespace"
        if w in ("class", "struct", "union", "enum"):
            return "class"
        if w == "->":
            trailing_return = True
    before = words[n - 1] if n > 0 else ";"
    if trailing_return or before in FUNCTION_BODY_AFTER:
        return "function"
    if before in INITIALIZER_AFTER or IDENT.fullmatch(before):
        return outer
    return "function"


def camel(name):
    return "k" + "".join(part[:1] + part[1:].lower() for part in name.split("_") if part)


# ---------------------------------------------------------------------------
# Renaming.

def renames(text, tokens, rename_at):
    """(start, end, new) for each mention; rename_at(word, position) gives the
    new name or None."""
    edits = []

    def in_comment(start, end):
        for m in IDENT.finditer(text, start, end):
            if len(m.group()) > 2 and not text[m.start() - 1].isdigit():
                new = rename_at(m.group(), m.start())
                if new:
                    edits.append((m.start(), m.end(), new))

    for kind, s, e in tokens:
        if kind == "ident":
            new = rename_at(text[s:e], s)
            if new:
                edits.append((s, e, new))
        elif kind == "comment":
            in_comment(s, e)
        elif kind == "pp":
            directive, named, body = pp_parts(text, s, e)
            if directive in ("include", "pragma", "error", "warning"):
                continue
            for k, bs, be in body:
                word = text[bs:be]
                if k == "ident" and word != named:
                    new = rename_at(word, bs)
                    if new:
                        edits.append((bs, be, new))
                elif k == "comment":
                    in_comment(bs, be)
    return edits


def apply(text, edits):
    out, last = [], 0
    for s, e, new in sorted(edits):
        out += [text[last:s], new]
        last = e
    return "".join(out) + text[last:]


def literals(text):
    """Every string and character literal of a file, in order: what a rename
    must never touch."""
    out = []
    for kind, s, e in lex(text):
        if kind == "string":
            out.append(text[s:e])
        elif kind == "pp":
            out += [text[bs:be] for k, bs, be in pp_parts(text, s, e)[2] if k == "string"]
    return out


def main(argv):
    dry_run = "--dry-run" in argv
    unknown = [a for a in argv if a != "--dry-run"]
    if unknown:
        print(__doc__, file=sys.stderr)
        return 2
    files = cpp_files()
    sources = {path: path.read_text(encoding="utf-8") for path in files}
    lexed = {path: lex(text) for path, text in sources.items()}

    found = Found()
    locals_by_file = {}
    macros, identifiers = set(), set()
    for path, text in sources.items():
        tokens = lexed[path]
        before = len(found.local)
        find_constants(text, tokens, found)
        locals_by_file[path] = found.local[before:]
        for kind, s, e in tokens:
            if kind == "ident":
                identifiers.add(text[s:e])
            elif kind == "pp":
                directive, named, body = pp_parts(text, s, e)
                if directive == "define":
                    macros.add(named)
                identifiers |= {text[bs:be] for k, bs, be in body if k == "ident"}

    names = found.shared | {name for name, _, _ in found.local}
    by_new = {}
    for name in sorted(names):
        by_new.setdefault(camel(name), []).append(name)
    allowed, kept = {}, []
    for new, olds in sorted(by_new.items()):
        if len(olds) > 1:
            kept += [(old, f"{new} would also be the new name of "
                           f"{', '.join(o for o in olds if o != old)}") for old in olds]
        elif olds[0] in macros:
            kept.append((olds[0], "it is also the name of a macro"))
        elif new in identifiers:
            kept.append((olds[0], f"{new} is already an identifier"))
        else:
            allowed[olds[0]] = new
    # A local constant whose name a shared constant also has is only ever
    # renamed the shared way, which already covers its stretch.
    shared = {name: new for name, new in allowed.items() if name in found.shared}

    changed = []
    for path, text in sources.items():
        stretches = [(name, s, e) for name, s, e in locals_by_file[path]
                     if name in allowed and name not in shared]

        def rename_at(word, position, stretches=stretches):
            if word in shared:
                return shared[word]
            for name, s, e in stretches:
                if word == name and s <= position < e:
                    return allowed[name]
            return None

        edits = renames(text, lexed[path], rename_at)
        if edits:
            new_text = apply(text, edits)
            if literals(text) != literals(new_text):
                print(f"{path.relative_to(ROOT)}: a literal would change; nothing written",
                      file=sys.stderr)
                return 1
            changed.append((path, new_text))
    if not dry_run:
        for path, new_text in changed:
            path.write_text(new_text, encoding="utf-8")

    for old, new in sorted(allowed.items()):
        where = "" if old in found.shared else "  (in its block only)"
        print(f"{old} -> {new}{where}")
    for old, why in kept:
        print(f"kept {old}: {why}", file=sys.stderr)
    for name in sorted(found.variables - names):
        print(f"kept {name}: a const local computed at run time, not a constant",
              file=sys.stderr)
    verb = "would change" if dry_run else "changed"
    print(f"{len(allowed)} constants renamed; {verb} {len(changed)} files", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
