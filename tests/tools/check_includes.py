#!/usr/bin/env python3
"""Checks every #include of the project's source folders against the allowed includes between folders.

    check_includes.py [ROOT]

ROOT is the source tree (the repository by default). A project include names its folder by its path prefix
("devices/capdev/X.h" is devices/capdev); an include relative to the including file is resolved first. Qt
headers are allowed only in ui/qt, the subsystems' window folders, grid and app; other system and third-party
headers are free. Prints "file:line: folder X may not include Y" for each forbidden include and exits 1 when
there is one. tests/, bench/, fuzz/ and tools/ are not checked.

The batch job's files of app (the sources CMakeLists.txt lists in QUILLO_BATCH_SOURCES and those of the
converter `add_executable(quillo ...)`, each with its header) are the folder "app (batch)": they may include
the core, the formats, live, one another and the string tables of app/resources, and no window, video or
media header, so that the converter is built without those libraries; of the video subsystem only the image
export's header (BATCH_IMAGE_HEADER), whose text exports (IMSC text, EBU-TT) the converter runs itself.

The main view and the modules it hosts (app/CCapFormView*, and every CView* file of app and devices) reach the
main window only through app/IViewFrame.h: none of them includes app/CMainFrame.h ("file:line: the main view
reaches the frame through app/IViewFrame.h, not app/CMainFrame.h"). The modules (the CView* files) reach the
view only through app/IViewHost.h and the application only through the services it hands them: none of them
includes app/CCapFormView.h or app/CQuilloApp.h ("file:line: a view module reaches the view through
app/IViewHost.h, not app/CCapFormView.h"). With --view-frame only these rules are checked.
"""

import os
import re
import sys

CORE = ["platform", "document", "devices/capdev", "devices/tcvtr", "codec", "ui/core", "devices"]
FORMATS = ["formats/common", "formats/broadcast", "formats/timedtext", "formats"]
SUBSYSTEMS = ["live", "video", "media"]
VIDEO_PARTS = ["video/render", "video/export"]
WINDOWS = {"formats/ui": "formats", "devices/ui": "devices", "live/ui": "live", "video/ui": "video",
           "media/ui": "media"}
QT = "Qt"
BATCH = "app (batch)"
BATCH_RESOURCES = "app/resources"
# The one video header of the batch files: the converter's image layer of the text exports.
BATCH_IMAGE_HEADER = "video/export/CImageSubtitleExport.h"


def allowed_table():
    """Folder -> the set of folders (and QT) it may include, None for all; a folder may include itself."""
    allowed = {
        "platform": set(),
        "document": {"platform"},
        "devices/capdev": {"platform"},
        "devices/tcvtr": {"platform"},
        "codec": {"platform", "document"},
        "ui/core": {"platform"},
        "devices": {"platform", "document", "codec", "devices/capdev", "devices/tcvtr", "ui/core"},
    }
    for f in FORMATS:
        allowed[f] = set(CORE) | set(FORMATS)
    for f in SUBSYSTEMS:
        allowed[f] = set(CORE) | set(FORMATS)
    # The video subsystem's inner folders: what video may include, and video itself.
    for f in VIDEO_PARTS:
        allowed[f] = set(CORE) | set(FORMATS) | {"video"}
    # The image exports draw their subtitles with the renderer.
    allowed["video/export"] |= {"video/render"}
    # Captions in media files draw with the video subsystem's renderer.
    allowed["media"] |= {"video"} | set(VIDEO_PARTS)
    # The burn-ins render with the image export's renderer; the media layer's export entries reach them.
    allowed["video/burnin"] = set(CORE) | set(FORMATS) | {"video", "video/export"}
    allowed["media"] |= {"video/burnin"}
    allowed["ui/qt"] = {"ui/core", "platform", QT}
    for window, subsystem in WINDOWS.items():
        allowed[window] = {subsystem} | allowed[subsystem] | allowed["ui/qt"] | {"ui/qt"}
    # The video windows show what the renderer draws.
    allowed["video/ui"] |= set(VIDEO_PARTS)
    allowed["grid"] = set().union(*allowed.values()) | set(allowed)
    for folder, names in allowed.items():
        names.add(folder)
    allowed["app"] = None  # app may include everything
    allowed[BATCH] = set(CORE) | set(FORMATS) | {"live", BATCH, BATCH_RESOURCES}
    return allowed


def batch_files(root):
    """The batch job's files of app, read from ROOT/CMakeLists.txt (empty when it names none)."""
    try:
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return set()
    names = []
    for pattern in (r"set\(QUILLO_BATCH_SOURCES\s([^)]*)\)", r"add_executable\(quillo\s([^)]*)\)"):
        m = re.search(pattern, text)
        if m:
            names += m.group(1).split()
    files = set()
    for name in names:
        if name.startswith("app/") and name.endswith(".cpp"):
            files |= {name, name[:-len(".cpp")] + ".h"}
    return files


ALLOWED = allowed_table()
# Longest first, so "devices/capdev/X.h" is devices/capdev and not devices.
FOLDERS = sorted(ALLOWED, key=lambda f: (-f.count("/"), f))
TOP_LEVEL = sorted({f.split("/")[0] for f in ALLOWED})
SOURCE_EXTENSIONS = (".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inc", ".ipp", ".tpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_HEADER = re.compile(r"^(Qt[A-Za-z0-9]*(/|$)|Q[A-Z][A-Za-z0-9]*$)")


def folder_of(path):
    """The table folder of a path relative to ROOT, or None when it is outside the checked folders."""
    path = path.replace(os.sep, "/")
    for folder in FOLDERS:
        if path == folder or path.startswith(folder + "/"):
            return folder
    top = path.split("/")[0]
    return top if top in TOP_LEVEL and "/" in path else None


def strip_comments(lines):
    """Yields (line number, text) with comments blanked, so a commented-out include is not read."""
    in_block = False
    for number, line in enumerate(lines, 1):
        out = []
        i = 0
        while i < len(line):
            if in_block:
                end = line.find("*/", i)
                if end < 0:
                    break
                in_block = False
                i = end + 2
            elif line.startswith("/*", i):
                in_block = True
                i += 2
            elif line.startswith("//", i):
                break
            else:
                out.append(line[i])
                i += 1
        yield number, "".join(out)


def batch_folder_of(path, batch):
    """folder_of, with the batch job's files of app as BATCH and app/resources as its own folder."""
    path = path.replace(os.sep, "/")
    if path in batch:
        return BATCH
    if path.startswith(BATCH_RESOURCES + "/"):
        return BATCH_RESOURCES
    return folder_of(path)


def included_folder(root, source, kind, name, batch=frozenset()):
    """The folder (or QT) an include names, or None for a system or third-party header."""
    if kind == '"':
        local = os.path.normpath(os.path.join(os.path.dirname(source), name))
        if not local.startswith("..") and os.path.isfile(os.path.join(root, local)) and os.path.dirname(local):
            return batch_folder_of(local, batch)
        if folder_of(name) is not None:
            return batch_folder_of(name, batch)
    elif folder_of(name) is not None and os.path.isfile(os.path.join(root, name)):
        return batch_folder_of(name, batch)
    if QT_HEADER.match(name):
        return QT
    return None


def includes_of(root, source):
    """(line number, '"' or '<', name) of each #include of a source file, commented-out ones left out."""
    with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
        for number, text in strip_comments(f.read().splitlines()):
            m = INCLUDE.match(text)
            if m:
                yield number, m.group(1), m.group(2)


def check_file(root, source, batch=frozenset()):
    """The violations of one source file (path relative to ROOT) as printed lines."""
    folder = BATCH if source in batch else folder_of(source)
    allowed = ALLOWED.get(folder, {folder})
    if allowed is None:
        return []
    problems = []
    for number, kind, name in includes_of(root, source):
        if folder == BATCH and name == BATCH_IMAGE_HEADER:
            continue
        target = included_folder(root, source, kind, name, batch if folder == BATCH else frozenset())
        if target is not None and target not in allowed:
            problems.append(f"{source}:{number}: folder {folder} may not include {target}")
    return problems


FRAME_HEADER = "app/CMainFrame.h"
VIEW_FILE = re.compile(r"^(app/CCapFormView[A-Za-z0-9_]*|(app|devices)/CView[A-Za-z0-9_]*)\.(h|cpp|inc)$")
MODULE_FILE = re.compile(r"^(app|devices)/CView[A-Za-z0-9_]*\.(h|cpp|inc)$")
# What a module may not include: the view's and the application's headers (it has the host for them).
MODULE_FORBIDDEN = {"app/CCapFormView.h": "a view module reaches the view through app/IViewHost.h",
                    "app/CQuilloApp.h": "a view module reaches the application's services through app/IViewHost.h"}


def is_view_file(source):
    """TRUE for the main view's files and those of the modules it hosts."""
    return VIEW_FILE.match(source.replace(os.sep, "/")) is not None


def check_view_frame(root, source):
    """The includes of the main window's header in one of the view's files, as printed lines."""
    if not is_view_file(source):
        return []
    problems = []
    for number, kind, name in includes_of(root, source):
        local = os.path.normpath(os.path.join(os.path.dirname(source), name)).replace(os.sep, "/")
        if name == FRAME_HEADER or (kind == '"' and local == FRAME_HEADER):
            problems.append(f"{source}:{number}: the main view reaches the frame through app/IViewFrame.h, "
                            f"not {FRAME_HEADER}")
        if MODULE_FILE.match(source.replace(os.sep, "/")) is None:
            continue
        for header, why in MODULE_FORBIDDEN.items():
            if name == header or (kind == '"' and local == header):
                problems.append(f"{source}:{number}: {why}, not {header}")
    return problems


def source_files(root):
    for top in TOP_LEVEL:
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXTENSIONS):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def main(argv):
    args = argv[1:]
    view_frame_only = "--view-frame" in args
    args = [a for a in args if a != "--view-frame"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), "..", ".."))
    problems = []
    batch = batch_files(root)
    for source in source_files(root):
        if folder_of(source) is not None and not view_frame_only:
            problems.extend(check_file(root, source, batch))
        problems.extend(check_view_frame(root, source))
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
