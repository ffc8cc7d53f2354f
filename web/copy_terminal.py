#!/usr/bin/env python3
"""Copies the console's terminal emulator into the site: copy_terminal.py PACKAGE SITE.

PACKAGE is the installed npm package @xterm/xterm (pinned by web/package-lock.json).
The site gets its script and its style sheet without their comments (the header
comments name other origins) and without the source map's reference, and a notice
file NOTICE.txt with the copyright lines of those comments and the package's licence,
its addresses taken out. Fails when a copied file still names another origin.
"""
import json
import pathlib
import re
import sys

ADDRESS = re.compile(r"[a-z]+://|//[a-z0-9-]+\.[a-z]", re.IGNORECASE)
# Names of XML namespaces, which the script passes to createElementNS: names, never
# fetched.
NAMESPACES = ("http://www.w3.org/1999/xhtml", "http://www.w3.org/2000/svg")


def without_addresses(text):
    """A notice's text with each address, and the parentheses around one, taken out."""
    text = re.sub(r"\s*\(https?://[^)\s]*\)", "", text)
    return re.sub(r"\s*https?://\S+", "", text)


def leading_comments(text):
    """The block comments before the module's first statement, and the rest."""
    comments = []
    rest = text.lstrip()
    while rest.startswith("/*"):
        end = rest.index("*/") + 2
        comments.append(rest[:end])
        rest = rest[end:].lstrip()
    return comments, rest


def check(name, text):
    for namespace in NAMESPACES:
        text = text.replace(namespace, "")
    found = ADDRESS.search(text)
    if found:
        sys.exit(f"copy_terminal.py: {name} still names another origin: {found.group(0)!r}")


def main():
    package, site = map(pathlib.Path, sys.argv[1:3])
    version = json.loads((package / "package.json").read_text())["version"]
    module = (package / "lib" / "xterm.js").read_text(encoding="utf-8")
    comments, module = leading_comments(module)
    module = re.sub(r"\n//# sourceMappingURL=\S*\s*$", "\n", module)
    if module.lstrip().startswith("/*") or "sourceMappingURL" in module:
        sys.exit("copy_terminal.py: the module's comments are not where they were")
    style = (package / "css" / "xterm.css").read_text(encoding="utf-8")
    style_comments = re.findall(r"/\*.*?\*/", style, flags=re.DOTALL)
    style = re.sub(r"/\*.*?\*/\s*", "", style, flags=re.DOTALL)

    copyrights = []
    for comment in comments + style_comments:
        for line in comment.splitlines():
            line = without_addresses(line.strip(" */-")).strip()
            if line.startswith("Copyright") and line not in copyrights:
                copyrights.append(line)
    licence = without_addresses((package / "LICENSE").read_text(encoding="utf-8"))
    notice = (f"The console's terminal emulator, xterm.js and xterm.css, is xterm.js {version}\n"
              "(the npm package @xterm/xterm), its comments taken out. Its copyright notices:\n\n"
              + "".join(f"  {line}\n" for line in copyrights)
              + "\nIts licence:\n\n" + licence)

    site.mkdir(parents=True, exist_ok=True)
    for name, text in (("xterm.js", module), ("xterm.css", style), ("NOTICE.txt", notice)):
        check(name, text)
        (site / name).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
