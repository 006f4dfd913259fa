#!/usr/bin/env python3
"""The include check: the fixture tree under data/tree holds one forbidden include, which the check names by
file and line; a table of includes between folders shows what each rule allows and forbids."""

import io
import os
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, HERE)
import check_includes  # noqa: E402

CHECKER = os.path.join(HERE, "check_includes.py")


def run_checker(root):
    done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout.splitlines()


class FixtureTree(unittest.TestCase):
    def test_names_the_one_forbidden_include(self):
        rc, lines = run_checker(os.path.join(HERE, "data", "tree"))
        self.assertEqual(rc, 1)
        self.assertEqual(lines, ["codec/Decoder.cpp:5: folder codec may not include devices/capdev"])


# (folder of the including file, include, allowed)
CASES = [
    ("platform", '"document/CTimecode.h"', False),
    ("document", '"platform/Files.h"', True),
    ("document", '"app/resources/StringTable.inc"', False),
    ("document", '"ui/core/CommandIds.h"', False),
    ("devices", '"ui/core/CommandIds.h"', True),
    ("grid", '"ui/core/CommandIds.h"', True),
    ("grid", '"app/resources/Dialogs.inc"', False),
    ("devices/ui", '"app/resources/ControlIds.h"', False),
    ("live/ui", '"app/resources/ControlIds.h"', False),
    ("devices/capdev", '"document/CQuilloDoc.h"', False),
    ("devices/tcvtr", '"devices/capdev/Block.h"', False),
    ("codec", '"devices/capdev/Block.h"', False),
    ("codec", "<document/CQuilloDoc.h>", True),
    ("codec", "<QString>", False),
    ("devices", '"devices/capdev/Block.h"', True),
    ("devices", '"ui/core/Commands.h"', True),
    ("devices", '"formats/FormatTable.h"', False),
    ("formats/broadcast", '"devices/Facade.h"', True),
    ("formats/timedtext", '"formats/common/Lines.h"', True),
    ("formats", '"live/Server.h"', False),
    ("formats", "<QtCore/QString>", False),
    ("live", '"formats/FormatTable.h"', True),
    ("live", '"video/Player.h"', False),
    ("media", '"ui/qt/Widget.h"', False),
    ("ui/core", '"ui/qt/Widget.h"', False),
    ("ui/qt", '"ui/core/Commands.h"', True),
    ("ui/qt", '"document/CQuilloDoc.h"', False),
    ("ui/qt", "<QtWidgets/QWidget>", True),
    ("formats/ui", '"formats/timedtext/SubRip.h"', True),
    ("formats/ui", '"ui/qt/Widget.h"', True),
    ("formats/ui", '"live/Server.h"', False),
    ("devices/ui", '"formats/FormatTable.h"', False),
    ("devices/ui", "<QDialog>", True),
    ("live/ui", '"formats/FormatTable.h"', True),
    ("live/ui", '"video/ui/Player.h"', False),
    ("grid", '"live/Server.h"', True),
    ("grid", "<QTableView>", True),
    ("grid", '"app/Shell.h"', False),
    ("app", '"grid/Grid.h"', True),
    ("app", "<QApplication>", True),
    ("platform", "<openssl/evp.h>", True),
    ("platform", '"gtest/gtest.h"', True),
]


class IncludeTable(unittest.TestCase):
    def test_each_rule(self):
        for folder, include, allowed in CASES:
            with self.subTest(folder=folder, include=include), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, folder))
                name = include.strip('"<>')
                # The included project header exists, so an angle-bracket project include is recognised too.
                target = os.path.join(root, name)
                if "/" in name and name.split("/")[0] in check_includes.TOP_LEVEL:
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    open(target, "w").close()
                with open(os.path.join(root, folder, "Source.cpp"), "w") as f:
                    f.write("// one include\n#include %s\n" % include)
                out = io.StringIO()
                with redirect_stdout(out):
                    rc = check_includes.main(["check_includes.py", root])
                if allowed:
                    self.assertEqual((rc, out.getvalue()), (0, ""))
                else:
                    self.assertEqual(rc, 1)
                    self.assertRegex(out.getvalue(), r"^%s/Source\.cpp:2: folder %s may not include \S+\n$"
                                     % (folder, folder))


# The batch job's files of app (named by the root's CMakeLists.txt): (include, allowed).
BATCH_CASES = [
    ('"formats/FormatRegistry.h"', True),
    ('"live/CBwkStream.h"', True),
    ('"ui/core/StringTable.h"', True),
    ('"app/Other.h"', True),  # another batch file
    ('"app/resources/StringTable.inc"', True),
    ('"ui/core/CommandIds.h"', True),
    ('"app/CMainFrame.h"', False),
    ('"video/CVideoCtrl.h"', False),
    ('"video/export/CImageSubtitleExport.h"', True),  # the converter's image layer of the text exports
    ('"video/export/CSubtitleImageRender.h"', False),
    ('"video/render/CCaptionRender.h"', False),
    ('"media/CMediaCaptionStandIn.h"', False),
    ('"formats/ui/WizardQt.h"', False),
    ("<QString>", False),
]


def check_in_process(root):
    """The check's exit code and printed lines on ROOT."""
    out = io.StringIO()
    with redirect_stdout(out):
        rc = check_includes.main(["check_includes.py", root])
    return rc, out.getvalue()


class BatchFiles(unittest.TestCase):
    def make_tree(self, root, include):
        cmake = ("set(QUILLO_BATCH_SOURCES app/Job.cpp\n  app/Other.cpp)\n"
                 "add_executable(quillo app/main/main.cpp)\nadd_executable(quillo-full app/main/full.cpp)\n")
        files = {"CMakeLists.txt": cmake, "app/Job.cpp": "#include %s\n" % include, "app/Other.h": "",
                 "app/CMainFrame.h": "", "app/resources/StringTable.inc": "", "formats/FormatRegistry.h": "",
                 "live/CBwkStream.h": "", "ui/core/StringTable.h": "", "video/CVideoCtrl.h": "",
                 "video/export/CImageSubtitleExport.h": "", "video/export/CSubtitleImageRender.h": "",
                 "video/render/CCaptionRender.h": "",
                 "media/CMediaCaptionStandIn.h": "", "formats/ui/WizardQt.h": "",
                 "app/main/main.cpp": "#include \"app/Other.h\"\n",
                 "app/main/full.cpp": "#include \"app/CMainFrame.h\"\n#include <QApplication>\n"}
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)

    def test_each_rule(self):
        for include, allowed in BATCH_CASES:
            with self.subTest(include=include), tempfile.TemporaryDirectory() as root:
                self.make_tree(root, include)
                rc, out = check_in_process(root)
                if allowed:
                    self.assertEqual((rc, out), (0, ""))
                else:
                    self.assertEqual((rc, out.splitlines()),
                                     (1, ["app/Job.cpp:1: folder app (batch) may not include %s" % (
                                         "Qt" if include.startswith("<") else
                                         check_includes.folder_of(include.strip('"')))]))

    def test_the_converter_main_is_a_batch_file(self):
        with tempfile.TemporaryDirectory() as root:
            self.make_tree(root, '"formats/FormatRegistry.h"')
            with open(os.path.join(root, "app/main/main.cpp"), "a") as f:
                f.write("#include \"video/CVideoCtrl.h\"\n")
            self.assertEqual(check_in_process(root), (1, "app/main/main.cpp:2: folder app (batch) may not include video\n"))


# The main view's files and its modules reach the main window through its interface: (file, include, allowed).
VIEW_FRAME_CASES = [
    ("app/CCapFormView.cpp", '"app/CMainFrame.h"', False),
    ("app/CCapFormViewPreview.cpp", '"app/CMainFrame.h"', False),
    ("app/CCapFormView.h", '"app/CMainFrame.h"', False),
    ("app/CViewTransport.cpp", '"app/CMainFrame.h"', False),
    ("app/CViewImageCommands.cpp", '"app/CMainFrame.h"', False),
    ("app/CViewEditingCommands.h", '"app/CMainFrame.h"', False),
    ("app/CViewTriggerCommands.cpp", '"app/CMainFrame.h"', False),
    ("app/CViewToolCommands.cpp", '"app/CMainFrame.h"', False),
    ("app/CViewPreview.h", '"CMainFrame.h"', False),  # relative to the including file
    ("devices/CViewDeviceCommands.cpp", '"app/CMainFrame.h"', False),
    ("app/CCapFormView.cpp", '"app/IViewFrame.h"', True),
    ("app/CMainFrameCommands.cpp", '"app/CMainFrame.h"', True),
    ("app/CQuilloApp.cpp", '"app/CMainFrame.h"', True),
    ("devices/CCaptionControl.cpp", '"devices/CViewDeviceCommands.h"', True),
]


def run_view_frame_check(source, include):
    """The --view-frame check's exit code and output on a tree of empty headers and one source of one include."""
    with tempfile.TemporaryDirectory() as root:
        for name in (source, "app/CMainFrame.h", "app/IViewFrame.h", "app/CCapFormView.h", "app/CQuilloApp.h",
                     "app/IViewHost.h", "app/CViewTranscriptTyping.h", "devices/CViewDeviceCommands.h"):
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            open(os.path.join(root, name), "a").close()
        with open(os.path.join(root, source), "w") as f:
            f.write("// one include\n#include %s\n" % include)
        out = io.StringIO()
        with redirect_stdout(out):
            rc = check_includes.main(["check_includes.py", "--view-frame", root])
        return rc, out.getvalue()


class ViewReachesFrameByInterface(unittest.TestCase):
    def test_each_file(self):
        for source, include, allowed in VIEW_FRAME_CASES:
            with self.subTest(source=source, include=include):
                if allowed:
                    self.assertEqual(run_view_frame_check(source, include), (0, ""))
                else:
                    self.assertEqual(run_view_frame_check(source, include),
                                     (1, "%s:2: the main view reaches the frame through "
                                         "app/IViewFrame.h, not app/CMainFrame.h\n" % source))


# The modules (CView* files of app and devices) reach the view through app/IViewHost.h: a source, an include,
# and the line printed for it (None where it is allowed).
MODULE_VIEW = "a view module reaches the view through app/IViewHost.h, not app/CCapFormView.h"
MODULE_APP = "a view module reaches the application's services through app/IViewHost.h, not app/CQuilloApp.h"
VIEW_HOST_CASES = [
    ("app/CViewTransport.cpp", '"app/CCapFormView.h"', MODULE_VIEW),
    ("app/CViewEditingCommands.h", '"app/CCapFormView.h"', MODULE_VIEW),
    ("app/CViewPreview.h", '"CCapFormView.h"', MODULE_VIEW),  # relative to the including file
    ("devices/CViewDeviceCommands.cpp", '"app/CCapFormView.h"', MODULE_VIEW),
    ("app/CViewSpeech.cpp", '"app/CQuilloApp.h"', MODULE_APP),
    ("app/CViewDocumentHost.cpp", '"app/CQuilloApp.h"', MODULE_APP),
    ("app/CViewSpeech.cpp", '"app/IViewHost.h"', None),
    ("app/CViewDocumentHost.cpp", '"app/CViewTranscriptTyping.h"', None),
    # The view's own files make the modules and hand them the application's services.
    ("app/CCapFormView.cpp", '"app/CQuilloApp.h"', None),
    ("app/CCapFormViewLive.cpp", '"app/CCapFormView.h"', None),
    ("app/CMainFrame.cpp", '"app/CCapFormView.h"', None),
]


class ModulesReachViewByHost(unittest.TestCase):
    def test_each_file(self):
        for source, include, problem in VIEW_HOST_CASES:
            with self.subTest(source=source, include=include):
                expected = (0, "") if problem is None else (1, "%s:2: %s\n" % (source, problem))
                self.assertEqual(run_view_frame_check(source, include), expected)


if __name__ == "__main__":
    unittest.main()
