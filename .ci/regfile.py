#!/usr/bin/env python3
"""Reads values out of a file written by `reg export` (UTF-16, CR LF), for .ci/wine-installer.

  regfile.py FILE KEY NAME   prints the value NAME ("" for the default value) of KEY: a string
                             as it stands, a DWORD as dword:<8 hex digits>, others as their
                             .reg text; exit status 1 when the key or the value is absent.
  regfile.py FILE KEY        prints the value names of KEY, one a line ("" for the default);
                             exit status 1 when the key is absent.
  regfile.py FILE            prints every key and value, one a line, sorted, without the
                             timestamps: a text to compare before and after.
"""
import sys


def unquote(text, start):
    """The string starting after the quote at text[start - 1]; returns it and the end index."""
    out, i = [], start
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append(text[i + 1])
            i += 2
        elif c == '"':
            return "".join(out), i + 1
        else:
            out.append(c)
            i += 1
    raise ValueError("unterminated string: " + text)


def parse(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-16")
    # Long binary values go on over lines ending in a backslash.
    text = text.replace("\r\n", "\n").replace("\\\n  ", "")
    keys, current = {}, None
    for line in text.split("\n"):
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(normal(line[1:-1]), {})
        elif current is not None and line.startswith("@="):
            current[""] = line[2:]
        elif current is not None and line.startswith('"'):
            name, end = unquote(line, 1)
            current[name.lower()] = line[end + 1 :]
    return keys


ROOTS = {"hklm": "hkey_local_machine", "hkcu": "hkey_current_user", "hkcr": "hkey_classes_root"}


def normal(key):
    root, _, rest = key.lower().partition("\\")
    return ROOTS.get(root, root) + ("\\" + rest if rest else "")


def shown(data):
    return unquote(data, 1)[0] if data.startswith('"') else data


def main(argv):
    keys = parse(argv[1])
    if len(argv) == 2:
        for key in sorted(keys):
            print(f"[{key}]")
            for name in sorted(keys[key]):
                print(f"  {name!r}={keys[key][name]}")
        return 0
    key = keys.get(normal(argv[2]))
    if key is None:
        return 1
    if len(argv) == 3:
        for name in sorted(key):
            print(name)
        return 0
    data = key.get(argv[3].lower())
    if data is None:
        return 1
    print(shown(data))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
