#!/usr/bin/env python3
"""Checks that the program's libraries include only what they link.

The program includes by paths from the repository root ("live/VideoWnd.h"), so the compiler
would find any header of any folder. This check stands in for the missing fence: a file may
include headers of its own library, of the libraries it links (directly or through them) and of
the engine's public folder; a header of another program library or from inside the engine
(Viewcore/src) fails the build. With --engine it checks instead that the engine's public
headers include no private ones.

The layout comes from a manifest that CMake writes (ztx_build_layers in cmake/ZtxHelpers.cmake):
    search <dir>...            include folders after the including file's own, in order
    engine-public <dir>        the engine's public include folder
    engine-private <dir>       the engine's sources
    library <name> <dir>...    a program library and the folders it owns
    external <name> <dir>...   a library outside the program whose folders are known
    links <name> <name>...     what a library links (program or external)
External libraries are held to the same rule, so a stand-in or the watchdog cannot reach up into
the program either.
A file belongs to the library that owns the longest folder prefix of its path. Folders are
relative to --root.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = ('.cpp', '.h')


class Layout:
    def __init__(self, path):
        self.search = []
        self.public = None
        self.private = None
        self.owners = {}  # folder -> library
        self.links = {}
        with open(path, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                words = line.split()
                if not words or words[0].startswith('#'):
                    continue
                key, args = words[0], words[1:]
                if key == 'search':
                    self.search += args
                elif key == 'engine-public':
                    self.public = args[0]
                elif key == 'engine-private':
                    self.private = args[0]
                elif key in ('library', 'external'):
                    name = args[0]
                    for d in args[1:]:
                        self.owners[d.rstrip('/')] = name
                    self.links.setdefault(name, [])
                elif key == 'links':
                    self.links.setdefault(args[0], []).extend(args[1:])
                else:
                    sys.exit(f'{path}:{number}: unknown entry "{key}"')

    def owner(self, rel):
        best = None
        for folder, name in self.owners.items():
            if rel == folder or rel.startswith(folder + '/'):
                if best is None or len(folder) > len(best[0]):
                    best = (folder, name)
        return best[1] if best else None

    def reachable(self, name):
        seen, todo = set(), [name]
        while todo:
            n = todo.pop()
            if n not in seen:
                seen.add(n)
                todo += self.links.get(n, [])
        return seen


def inside(rel, folder):
    return folder is not None and (rel == folder or rel.startswith(folder + '/'))


def resolve(root, including, header, quoted, search):
    dirs = ([os.path.dirname(including)] if quoted else []) + search
    for d in dirs:
        rel = os.path.normpath(os.path.join(d, header))
        if not rel.startswith('..') and os.path.isfile(os.path.join(root, rel)):
            return rel.replace(os.sep, '/')
    return None  # a system or generated header


def includes(root, rel):
    with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(2), m.group(1) == '"'


def files_under(root, folder):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCES):
                yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, '/')


def check_library(root, layout, library):
    errors = []
    allowed = layout.reachable(library)
    folders = [d for d, n in layout.owners.items() if n == library]
    for folder in sorted(folders):
        for rel in files_under(root, folder):
            if layout.owner(rel) != library:
                continue  # a subfolder another library owns
            for number, header, quoted in includes(root, rel):
                target = resolve(root, rel, header, quoted, layout.search)
                if target is None:
                    hidden = resolve(root, rel, header, quoted, [layout.private] if layout.private else [])
                    if hidden is not None:
                        errors.append(f'{rel}:{number}: error: "{header}" is the engine\'s private '
                                      f'{hidden}; the program may include only the engine\'s public '
                                      f'headers ({layout.public}/)')
                    continue
                if inside(target, layout.private):
                    errors.append(f'{rel}:{number}: error: "{header}" is inside the engine ({target}); '
                                  f'the program may include only the engine\'s public headers '
                                  f'({layout.public}/)')
                    continue
                if inside(target, layout.public):
                    continue
                owner = layout.owner(target)
                if owner is not None and owner not in allowed:
                    links = ' '.join(sorted(allowed - {library})) or 'nothing'
                    errors.append(f'{rel}:{number}: error: "{header}" belongs to {owner}, which '
                                  f'{library} does not link ({library} links {links})')
    return errors


def check_engine(root, layout):
    errors = []
    for rel in files_under(root, layout.public):
        for number, header, quoted in includes(root, rel):
            target = resolve(root, rel, header, quoted, [layout.public, layout.private])
            if target is not None and inside(target, layout.private):
                errors.append(f'{rel}:{number}: error: the public header includes the engine\'s '
                              f'private "{header}" ({target}); make that header public too or '
                              f'keep it out of the public one')
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', required=True, help='the repository root')
    parser.add_argument('--manifest', required=True)
    parser.add_argument('--library', action='append', default=[],
                        help='check this library (repeatable); default: every library the layout '
                             'names, program and external')
    parser.add_argument('--engine', action='store_true', help="check the engine's public headers")
    parser.add_argument('--stamp', help='touched when the check passes')
    args = parser.parse_args()

    layout = Layout(args.manifest)
    if args.engine:
        errors = check_engine(args.root, layout)
    else:
        unknown = [n for n in args.library if n not in layout.links]
        if unknown:
            sys.exit(f'check_includes: no library named {" ".join(unknown)}')
        errors = []
        for library in args.library or sorted(layout.links):
            errors += check_library(args.root, layout, library)
    for e in errors:
        print(e, file=sys.stderr)
    if errors:
        print(f'check_includes: {len(errors)} include(s) cross the build\'s layers; see '
              f'"Build structure" in docs/architecture.md', file=sys.stderr)
        return 1
    if args.stamp:
        os.makedirs(os.path.dirname(os.path.abspath(args.stamp)), exist_ok=True)
        with open(args.stamp, 'w', encoding='utf-8'):
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
