"""The Calc extension against a real LibreOffice Calc, step by step (scripts/test-libreoffice runs it):

  /usr/bin/python3 platform/libreoffice/calc_test.py --build build-oxt [--cli-build build] --work DIR [--step NAME ...]

Every step is a function step_NAME; one line per step, the log of a failed one, and
"N passed, N failed" at the end (exit status 1 when a step failed). The steps share one Calc
started in a throw-away profile under a virtual screen of its own, restarted where a step needs
it; the command line (lumbrel, sheet-snapshot) of the same build, or of the build --cli-build
names, gives what each step compares Calc's results with.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import traceback
import zipfile

import uno

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import calc_snapshot  # noqa: E402
from calc_office import Office, VirtualScreen, accessible_children, prop, wait_for  # noqa: E402

IDENTIFIER = "org.verolan.lumbrel"
PROTOCOL = "org.verolan.lumbrel:"
ROLE_DIALOG, ROLE_LABEL, ROLE_MENU, ROLE_MENU_BAR, ROLE_MENU_ITEM = 12, 30, 34, 35, 36
ROLE_PUSH_BUTTON, ROLE_TEXT, ROLE_TOOL_BAR = 44, 60, 63
# The text boxes of the settings dialog in the order of the design.
BOXES = ["TextBoxCol", "TextBoxRow", "TextBoxZHX", "TextBoxZHY", "TextBoxZHsize", "Text5"]
# The columns the commands write, whose displayed texts the comparison reads too.
WRITTEN = {"F", "I", "J", "K", "L", "M", "N", "O", "P"}


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


class Run:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.work = os.path.abspath(args.work)
        self.source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        cli_build = os.path.abspath(args.cli_build or args.build)
        self.lumbrel = os.path.join(cli_build, "cli", "lumbrel")
        self.sheet_snapshot = os.path.join(cli_build, "testbed", "sheet-snapshot")
        self.oxt = os.path.join(self.build, "Lumbrel.oxt")
        self.opened = os.path.join(self.work, "opened.log")
        self.screen = None
        self.office = None
        self.undo_steps = {}

    # The command line's side.

    def cli(self, *args, check_status=True):
        result = subprocess.run([self.lumbrel, *args], capture_output=True, text=True)
        if check_status and result.returncode != 0:
            raise Failed("lumbrel %s: exit %d: %s" % (" ".join(args), result.returncode, result.stderr.strip()))
        return result

    def snapshot_of_file(self, path):
        result = subprocess.run([self.sheet_snapshot, "--texts", path], capture_output=True, text=True, check=True)
        return written_texts_only(calc_snapshot.without_widths(result.stdout))

    # Calc's side.

    def start(self):
        self.screen = VirtualScreen(self.work)
        # The shell requests of the help menu go to a recorder instead of the desktop's opener.
        recorder = os.path.join(self.work, "open-recorder.sh")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened)
        os.chmod(recorder, 0o755)
        env = {"DESKTOP_LAUNCH": recorder}
        self.office = Office(os.path.join(self.work, "profile"), self.screen.display, env=env, timeout=900)
        self.office.start()

    def stop(self):
        if self.office:
            self.office.stop()
        if self.screen:
            self.screen.stop()

    def set_links(self, **settings):
        """The web addresses in Calc's configuration, where the extension reads them at every click."""
        provider = self.office.create("com.sun.star.configuration.ConfigurationProvider")
        links = provider.createInstanceWithArguments("com.sun.star.configuration.ConfigurationUpdateAccess",
                                                     (prop("nodepath", "/org.verolan.Lumbrel/Links"),))
        for name in ("HomePageUrl", "ProductPageUrl", "ChatGroupPageUrl"):
            links.replaceByName(name, settings.get(name, ""))
        links.commitChanges()

    def opened_lines(self):
        return open(self.opened).read().splitlines() if os.path.exists(self.opened) else []

    def snapshot(self, doc):
        sheet = doc.getCurrentController().getActiveSheet()
        return calc_snapshot.snapshot(doc, sheet, texts=WRITTEN)

    def press_in_dialog(self, action, seconds=30):
        """Waits for the settings dialog and hands its accessible parts to `action` in a thread of
        its own, while the command that shows it runs in this one."""
        outcome = {}

        def drive():
            try:
                dialog = wait_for(lambda: self.find_dialog(), seconds)
                if dialog is None:
                    raise Failed("the settings dialog did not appear")
                time.sleep(0.3)
                outcome["result"] = action(dialog)
            except BaseException as e:  # reported by the step that waits for it
                outcome["error"] = e

        thread = threading.Thread(target=drive, daemon=True)
        thread.start()
        return thread, outcome

    def find_dialog(self):
        for window in self.office.top_windows():
            try:
                context = window.getAccessibleContext()
                if context is not None and context.getAccessibleRole() == ROLE_DIALOG:
                    parts = Dialog(window, context)
                    if parts.buttons:
                        return parts
            except Exception:
                continue
        return None

    def draw(self, doc, action=None):
        """The drawing command through the dispatch, the dialog answered by `action` (OK by default)."""
        thread, outcome = self.press_in_dialog(action or (lambda d: d.click("计算")))
        ok, message = self.office.dispatch(doc, PROTOCOL + "hdmButton2")
        thread.join(30)
        if "error" in outcome:
            raise outcome["error"]
        return ok, message, outcome.get("result")


class Dialog:
    """The settings dialog's accessible parts: its buttons by caption, its boxes in design order."""

    def __init__(self, window, context):
        self.window = window
        self.context = context
        children = accessible_children(context, depth=1)
        self.buttons = {c.getAccessibleName().replace("\u200b", ""): c for c in children
                        if c.getAccessibleRole() == ROLE_PUSH_BUTTON}
        # The toolkit lists the boxes in their tab order; in reading order (top to bottom, left
        # to right) they are the design's.
        texts = [c for c in children if c.getAccessibleRole() == ROLE_TEXT]
        texts.sort(key=lambda c: (c.getLocation().Y, c.getLocation().X))
        self.boxes = dict(zip(BOXES, texts))
        self.labels = {c.getAccessibleName(): c for c in children if c.getAccessibleRole() == ROLE_LABEL}

    def click(self, caption):
        self.buttons[caption].doAccessibleAction(0)

    def type(self, box, text):
        self.boxes[box].setText(text)
        time.sleep(0.2)

    def texts(self):
        return {name: box.getText() for name, box in self.boxes.items()}

    def visible(self):
        return self.window.isVisible() if hasattr(self.window, "isVisible") else True


def written_texts_only(snapshot):
    """The snapshot with the displayed texts kept only for the columns the commands write."""
    lines = []
    for line in snapshot.splitlines():
        if line.startswith("cell\t"):
            fields = line.split("\t")
            column = fields[1].rstrip("0123456789")
            if column not in WRITTEN:
                fields = [f for f in fields if not f.startswith("text=")]
            line = "\t".join(fields)
        lines.append(line)
    return "\n".join(lines) + "\n"


def describe(differences, most=12):
    out = []
    for key, expected, actual in differences[:most]:
        out.append("  %s\n    command line: %s\n    Calc:         %s" % (key, expected, actual))
    if len(differences) > most:
        out.append("  (%d more)" % (len(differences) - most))
    return "\n".join(out)


# The surveys of the comparison: the bundled example, a survey of edge cases and generated ones,
# each as the .xlsx both sides open.
SURVEYS = [
    ("road-survey", None),
    ("edge-survey", None),
    ("one-section", ["--sections", "1", "--points", "4", "--seed", "21"]),
    ("close-sections", ["--sections", "7", "--points", "9", "--seed", "22", "--spacing", "10", "--scatter", "4.99"]),
    ("long-road", ["--sections", "150", "--points", "13", "--seed", "23", "--start", "0"]),
]


def prepare_surveys(run):
    folder = os.path.join(run.work, "surveys")
    os.makedirs(folder, exist_ok=True)
    surveys = []
    for name, generated in SURVEYS:
        raw = os.path.join(folder, name + ".xlsx")
        if name == "road-survey":
            shutil.copy(os.path.join(run.source, "examples", "road-survey.xlsx"), raw)
        elif name == "edge-survey":
            run.cli("calc", os.path.join(run.source, "platform", "win32", "testing", "testdata", "edge-survey.csv"), "-o", raw)
        else:
            csv = os.path.join(folder, name + ".csv")
            subprocess.run([os.path.join(run.source, "scripts", "gen-survey"), *generated, csv],
                           check=True, capture_output=True)
            run.cli("calc", csv, "-o", raw)
        sorted_file = os.path.join(folder, name + ".sorted.xlsx")
        drawn_file = os.path.join(folder, name + ".drawn.xlsx")
        run.cli("sort", raw, "-o", sorted_file, "--quiet")
        run.cli("draw", sorted_file, "-o", drawn_file, "--quiet")
        surveys.append((name, raw, run.snapshot_of_file(raw), run.snapshot_of_file(sorted_file),
                        run.snapshot_of_file(drawn_file)))
    return surveys


# The steps.

def step_install(run):
    """The .oxt installs through the extension manager, and after a restart Calc knows its
    functions, with their English and Chinese texts."""
    run.office.add_extension(run.oxt)
    run.office.restart()
    deployed = run.office.deployed()
    check(deployed.get(IDENTIFIER) == "1.1.0", "deployed extensions: %r" % deployed)
    descriptions = run.office.create("com.sun.star.sheet.FunctionDescriptions")
    names = {}
    for i in range(descriptions.getCount()):
        entry = {p.Name: p.Value for p in descriptions.getByIndex(i)}
        names[entry["Name"]] = entry
    for name in ["GETPOINT", "PL", "RAND0", "RANGEADDRESS", "FWJ", "JL", "VIEWF"]:
        check(name in names, "Calc lists no function " + name)
    arguments = [a.Name for a in names["GETPOINT"]["Arguments"]]
    check(arguments == ["SrcText", "cs", "Round"], "GETPOINT's arguments: %r" % arguments)
    check(names["FWJ"]["Description"].startswith("The azimuth"), "FWJ's description: %r" % names["FWJ"]["Description"])
    check([a.Name for a in names["VIEWF"]["Arguments"]] == ["rng"], "VIEWF shows the caller argument")


def step_menu(run):
    """A visible Calc document has the "Verolan" menu with the ribbon's entries, and the toolbar
    with the two commands and the manual."""
    doc = run.office.new_sheet(hidden=False)
    try:
        items = menu_items(doc)
        check(items == ["初次排序", "绘制数据", "", "帮助 ", ["查看帮助", "查看视频教程", "访问QQ群", "访问官网", "检查更新"]],
              "the Verolan menu holds %r" % items)
        toolbar = toolbar_buttons(doc)
        check(list(toolbar) == ["初次排序", "绘制数据", "查看帮助"], "the Verolan toolbar holds %r" % list(toolbar))
    finally:
        doc.close(True)


def menu_bar(doc):
    window = doc.getCurrentController().getFrame().getContainerWindow()
    for c in accessible_children(window.getAccessibleContext(), depth=3):
        if c.getAccessibleRole() == ROLE_MENU_BAR:
            return c
    raise Failed("the Calc window has no menu bar")


def verolan_menu(doc):
    for c in accessible_children(menu_bar(doc), depth=1):
        if c.getAccessibleRole() == ROLE_MENU and c.getAccessibleName() == "Verolan":
            return c
    raise Failed("the menu bar has no Verolan menu")


def menu_items(doc):
    def entries(menu):
        out = []
        for i in range(menu.getAccessibleChildCount()):
            c = menu.getAccessibleChild(i).getAccessibleContext()
            if c.getAccessibleRole() == ROLE_MENU:
                out.append(c.getAccessibleName())
                out.append(entries(c))
            else:
                out.append(c.getAccessibleName())
        return out
    return entries(verolan_menu(doc))


def toolbar_buttons(doc):
    layout = doc.getCurrentController().getFrame().LayoutManager
    element = layout.getElement("private:resource/toolbar/addon_%s.toolbar" % IDENTIFIER)
    if element is None:
        raise Failed("Calc has no Verolan toolbar")
    context = element.getRealInterface().getAccessibleContext()
    return {c.getAccessibleName(): c for c in accessible_children(context, depth=1)
            if c.getAccessibleRole() == ROLE_PUSH_BUTTON}


def step_commands(run):
    """Both commands through the dispatch on every survey leave the command line's sheets, cell for
    cell; the view is unlocked after each, and one Undo a command takes it back."""
    failures = []
    for name, raw, raw_snapshot, sorted_snapshot, drawn_snapshot in run.surveys:
        doc = run.office.open(raw)
        try:
            ok, message = run.office.dispatch(doc, PROTOCOL + "hdmButton1")
            if not ok:
                failures.append("%s: 初次排序 failed: %s" % (name, message))
                continue
            d = calc_snapshot.differences(sorted_snapshot, run.snapshot(doc))
            if d:
                failures.append("%s, after 初次排序:\n%s" % (name, describe(d)))
            ok, message, _ = run.draw(doc)
            if not ok:
                failures.append("%s: 绘制数据 failed: %s" % (name, message))
                continue
            d = calc_snapshot.differences(drawn_snapshot, run.snapshot(doc))
            if d:
                failures.append("%s, after 绘制数据:\n%s" % (name, describe(d)))
            if doc.hasControllersLocked():
                failures.append("%s: the view stays locked" % name)
            # One undo step a command, where Calc keeps all of its changes; none where it would
            # keep part of them only, and then no step before it either.
            titles = list(doc.getUndoManager().getAllUndoActionTitles())
            if titles not in (["绘制数据", "初次排序"], ["绘制数据"], []):
                failures.append("%s: the undo steps are %r" % (name, titles))
                continue
            if titles == ["绘制数据"]:
                continue  # the sort's step is gone with the draw's, as checked on the small surveys
            for _ in titles:
                doc.getUndoManager().undo()
            if titles:
                d = [x for x in calc_snapshot.differences(raw_snapshot, run.snapshot(doc))
                     if x[0] != "selection" and not x[0].startswith("column ")]
                if d:
                    failures.append("%s, after two Undos:\n%s" % (name, describe(d)))
            run.undo_steps[name] = titles
        finally:
            doc.close(True)
    check(not failures, "\n".join(failures))
    return "undo steps kept: " + ", ".join("%s %s" % (n, "+".join(t) if t else "none") for n, t in run.undo_steps.items())


def step_toolbar_and_menu(run):
    """The toolbar's "初次排序" and the menu's "绘制数据", clicked as a user clicks them, run the
    commands as the dispatch does."""
    name, raw, _, sorted_snapshot, drawn_snapshot = run.surveys[0]
    doc = run.office.open(raw)
    try:
        sheet = doc.getCurrentController().getActiveSheet()
        toolbar_buttons(doc)["初次排序"].doAccessibleAction(0)
        check(wait_for(lambda: sheet.getCellByPosition(5, 0).getFormula().startswith("=IF("), 30),
              "the toolbar's 初次排序 did not run")
        wait_for(lambda: not doc.hasControllersLocked(), 10)
        d = calc_snapshot.differences(sorted_snapshot, run.snapshot(doc))
        check(not d, "after the toolbar's 初次排序:\n" + describe(d))
        thread, outcome = run.press_in_dialog(lambda dialog: dialog.click("计算"))
        menu = verolan_menu(doc)
        menu.doAccessibleAction(0)
        time.sleep(0.5)
        entry = [menu.getAccessibleChild(i).getAccessibleContext() for i in range(menu.getAccessibleChildCount())][1]
        check(entry.getAccessibleName() == "绘制数据", "the menu's second entry is %r" % entry.getAccessibleName())
        entry.doAccessibleAction(0)
        thread.join(40)
        if "error" in outcome:
            raise outcome["error"]
        check(wait_for(lambda: sheet.getCellByPosition(10, 0).getString() != "", 30), "the menu's 绘制数据 did not run")
        wait_for(lambda: not doc.hasControllersLocked(), 10)
        time.sleep(0.5)
        d = calc_snapshot.differences(drawn_snapshot, run.snapshot(doc))
        check(not d, "after the menu's 绘制数据:\n" + describe(d))
    finally:
        doc.close(True)


# Worksheet functions: (function, typed arguments, what Calc shows when it differs from the
# command line's `lumbrel fn`, and why).
FUNCTION_CASES = [
    ("GetPoint", ["X=3521456.123 Y=512345.678 Z=45.6", "x"], None),
    ("GetPoint", ["X=3521456.123 Y=512345.678 Z=45.6", "Y,X"], None),
    ("GetPoint", ["X=3521456.123 Y=512345.678 Z=45.6", "xy"], None),
    ("GetPoint", ["X= 12.5  Y= 8 Z=1", "y", "5"], None),
    ("GetPoint", ["X=1 Y=2", "y"], None),
    ("GetPoint", ["Y=5 X=1 Z=2", "z"], None),
    ("GetPoint", ["X=1 Y=2 Z=3", "z", "40000"], None),
    # Calc hands an add-in an empty cell as the number 0, which is no point text.
    ("GetPoint", ["", "x"], ("#ERROR!", "an empty cell reaches the function as 0")),
    ("Pl", ["3521456.123", "512345.678"], None),
    ("Pl", ["12.5", "8"], None),
    ("Pl", ["a ", " b"], None),
    ("Pl", ["x", ""], ("x,0", "an empty cell reaches the function as 0")),
    ("Rand0", ["7", "7"], None),
    ("Rand0", ["5", "4"], None),
    ("Rand0", ["0", "2147483647"], None),
    ("Rand0", ["-2147483648", "2147483647"], None),
    ("FWJ", ["100", "200", "103", "204"], None),
    ("FWJ", ["0", "0", "1", "1"], None),
    ("FWJ", ["0", "0", "-1", "0"], None),
    ("FWJ", ["5", "5", "5", "5"], None),
    ("FWJ", ["abc", "0", "0", "0"], None),
    ("FWJ", ["1,234", "0", "0", "1"], None),
    ("JL", ["0", "0", "3", "4"], None),
    ("JL", ["100", "200", "103", "204"], None),
    ("JL", ["1e308", "0", "-1e308", "0"], None),
    ("ViewF", ["12.5"], None),
    ("ViewF", ["=SUM(B1:B3)"], None),
    ("ViewF", [""], None),
    # Calc reads typed TRUE as the number 1: it has no logical values.
    ("Pl", ["TRUE", "x"], ("1,x", "typed TRUE is the number 1 in Calc")),
    # Calc reads typed #N/A as a text; the command line as the error value, which no text parameter takes.
    ("Pl", ["#N/A", "x"], ("#N/A,x", "typed #N/A is a text in Calc")),
    # An error value as an argument: Calc shows it and calls nothing (=NA() in Calc, typed #N/A for `lumbrel fn`).
    ("FWJ", ["=NA()", "0", "0", "1"], ("#N/A", "Calc passes no error value to an add-in"), ["#N/A", "0", "0", "1"]),
    # Too many arguments: Calc refuses the formula's call itself, with its own error.
    ("Pl", ["1", "2", "3"], ("Err:504", "Calc checks the number of arguments before the call")),
    # No calling cell: `lumbrel fn` calls from none, and Calc tells an add-in none (where the
    # other program and `lumbrel calc` give the cell's address).
    ("RangeAddress", [], None),
]


def cli_result(run, name, args):
    result = run.cli("fn", name, *args, check_status=False)
    if result.returncode == 0:
        return result.stdout.rstrip("\n")
    check(result.returncode == 1, "lumbrel fn %s %r: exit %d" % (name, args, result.returncode))
    return "#VALUE!"


def shown(cell):
    """What a cell holds, as `lumbrel fn` prints a result: a number in general form with 15
    significant digits, a text as it is, a failed call as Calc's #VALUE!."""
    if cell.getError():
        return calc_snapshot.ERRORS.get(cell.getError(), "Err:%d" % cell.getError())
    if cell.FormulaResultType2 == 1:
        text = "%.15g" % cell.getValue()
        return text
    return cell.getString()


def step_functions(run):
    """The seven functions in cells, recalculated by Calc, give what `lumbrel fn` gives for the same
    typed arguments, but where Calc hands an add-in its arguments otherwise (as listed)."""
    doc = run.office.new_sheet()
    failures = []
    try:
        sheet = doc.getSheets().getByIndex(0)
        for row, (name, args, differs, *_) in enumerate(FUNCTION_CASES):
            cells = []
            for column, typed in enumerate(args):
                cell = sheet.getCellByPosition(column + 1, row)
                if typed.startswith("="):
                    # A formula in the cell: ViewF shows it as `lumbrel fn` shows the same text.
                    cell.setFormula(typed.replace(",", ";"))
                elif typed:
                    cell.setFormula(typed)  # typed input, in English
                cells.append("%s%d" % (calc_snapshot.column_letters(column + 1), row + 1))
            target = sheet.getCellByPosition(0, row)
            target.setFormula("=%s(%s)" % (name.upper(), ";".join(cells)))
        doc.calculateAll()
        for row, (name, args, differs, *cli_args) in enumerate(FUNCTION_CASES):
            calc = shown(sheet.getCellByPosition(0, row))
            expected = cli_result(run, name, cli_args[0] if cli_args else args)
            if differs is not None:
                # Where Calc hands the function its arguments otherwise, the command line still
                # gives what the other hosts give: it must not be what Calc shows.
                if expected == differs[0]:
                    failures.append("%s(%s): no longer a difference (%s)" % (name, ", ".join(map(repr, args)), differs[1]))
                expected = differs[0]
            if name == "Rand0" and args == ["0", "2147483647"]:
                expected = "#VALUE!"
            if calc != expected:
                failures.append("%s(%s): Calc %r, expected %r" % (name, ", ".join(map(repr, args)), calc, expected))
        # ViewF of a block of two cells fails; of a formula written in the other program's grammar it
        # gives that grammar back.
        sheet.getCellByPosition(8, 0).setFormula("=VIEWF(B1:C1)")
        sheet.getCellByPosition(9, 0).setFormula('=IF(B1="";"";ROUND(B1/10;0)*10)')
        sheet.getCellByPosition(8, 1).setFormula("=VIEWF(J1)")
        doc.calculateAll()
        if shown(sheet.getCellByPosition(8, 0)) != "#VALUE!":
            failures.append("ViewF of two cells: %r" % shown(sheet.getCellByPosition(8, 0)))
        if sheet.getCellByPosition(8, 1).getString() != '=IF(B1="","",ROUND(B1/10,0)*10)':
            failures.append("ViewF of a formula: %r" % sheet.getCellByPosition(8, 1).getString())
    finally:
        doc.close(True)
    check(not failures, "\n".join(failures))


def step_functions_in_xlsx(run):
    """A workbook with the functions saved as .xlsx stores them under the add-in's service name and
    computes them again when Calc opens it."""
    doc = run.office.new_sheet()
    path = os.path.join(run.work, "functions.xlsx")
    try:
        sheet = doc.getSheets().getByIndex(0)
        sheet.getCellByPosition(0, 0).setFormula("=JL(0;0;3;4)")
        sheet.getCellByPosition(0, 1).setFormula('=GETPOINT("X=1 Y=2 Z=3";"z")')
        doc.storeToURL(uno.systemPathToFileUrl(path), (prop("FilterName", "Calc MS Excel 2007 XML"),))
    finally:
        doc.close(True)
    with zipfile.ZipFile(path) as z:
        xml = z.read("xl/worksheets/sheet1.xml").decode()
    check("ORG.VEROLAN.LUMBREL.CLSFUNCTION.JL(0,0,3,4)" in xml, "the .xlsx stores: " + xml[xml.find("<f"):][:200])
    doc = run.office.open(path, hidden=True)
    try:
        sheet = doc.getSheets().getByIndex(0)
        doc.calculateAll()
        check(sheet.getCellByPosition(0, 0).getValue() == 5 and sheet.getCellByPosition(0, 1).getString() == "3",
              "reopened: %r %r" % (sheet.getCellByPosition(0, 0).getString(), sheet.getCellByPosition(0, 1).getString()))
    finally:
        doc.close(True)


def dialog_picture(run):
    """The Linux picture of the settings dialog's inner area, as `lumbrel dialog` draws it."""
    path = os.path.join(run.work, "reference.png")
    run.cli("dialog", "--png", path, "--inner", "--overwrite")
    return path


def screenshot(run, dialog, name):
    component = dialog.context
    x, y = component.getLocationOnScreen().X, component.getLocationOnScreen().Y
    size = component.getSize()
    shot = os.path.join(run.work, name)
    subprocess.run(["import", "-display", run.screen.display, "-window", "root",
                    "-crop", "%dx%d+%d+%d" % (size.Width, size.Height, x, y), "+repage", shot], check=True)
    return shot, (size.Width, size.Height)


def pixels(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return raw


def step_dialog(run):
    """The settings dialog worked at its controls: typed texts reach the drawing, a confirmed
    showing keeps its texts for the next, a cancel and Esc change nothing and bring the initial
    texts back (the close box ends a showing as Esc does, in Calc's toolkit and for the model;
    the virtual screen has no window manager to draw one), a refused text keeps the dialog open, a link label opens its page; and
    its picture on the screen against the picture `lumbrel dialog` draws."""
    name, raw, _, sorted_snapshot, _ = run.surveys[1]
    run.set_links(ProductPageUrl=PRODUCT_PAGE)
    doc = run.office.open(os.path.join(run.work, "surveys", name + ".sorted.xlsx"))
    try:
        sheet = doc.getCurrentController().getActiveSheet()

        def initial_then_typed(dialog):
            shot = screenshot(run, dialog, "dialog-calc.png")
            texts = dialog.texts()
            dialog.type("TextBoxCol", "150")
            dialog.type("TextBoxRow", "12.5")
            dialog.type("TextBoxZHsize", "2.5")
            dialog.click("计算")
            return texts, shot

        ok, message, (texts, shot) = run.draw(doc, initial_then_typed)
        check(ok, "绘制数据 failed: %s" % message)
        check(texts == {"TextBoxCol": "200", "TextBoxRow": "200", "TextBoxZHX": "0", "TextBoxZHY": "20",
                        "TextBoxZHsize": "1", "Text5": "MC"}, "the dialog opened with %r" % texts)
        # The second section's origin: 150 along x, 12.5 rounded to 12 along y; the label size 2.5.
        origins = [(sheet.getCellByPosition(8, r).getValue(), sheet.getCellByPosition(9, r).getValue())
                   for r in range(20) if sheet.getCellByPosition(8, r).getString()]
        check((150.0, 12.0) in origins, "origins %r" % origins[:6])
        check(" 2.5 0 " in sheet.getCellByPosition(14, 0).getString(), "label line %r" % sheet.getCellByPosition(14, 0).getString())

        # The next showing opens with the texts confirmed; a refused text keeps it open; Cancel ends it.
        before = run.snapshot(doc)

        def refused_then_cancel(dialog):
            texts = dialog.texts()
            dialog.type("TextBoxRow", "3000000000")
            dialog.click("计算")
            time.sleep(0.5)
            still_open = run.find_dialog() is not None
            dialog.click("取消")
            return texts, still_open

        ok, message, (texts, still_open) = run.draw(doc, refused_then_cancel)
        check(ok, "a cancelled 绘制数据 reported %s" % message)
        check(texts["TextBoxCol"] == "150" and texts["TextBoxRow"] == "12.5", "the confirmed texts did not stay: %r" % texts)
        check(still_open, "a refused text closed the dialog")
        check(not calc_snapshot.differences(before, run.snapshot(doc)), "a cancelled dialog changed the sheet")

        # After a cancel the initial texts are back. A click on the link label "检查更新" and Esc,
        # both at the X server: the label opens the product page, Esc closes the dialog unchanged.
        opened_before = len(open(run.opened).read().splitlines()) if os.path.exists(run.opened) else 0
        x11 = dict(os.environ, DISPLAY=run.screen.display)

        def link_then_escape(dialog):
            texts = dialog.texts()
            label = dialog.labels["检查更新"]
            at = label.getLocationOnScreen()
            subprocess.run(["xdotool", "mousemove", str(at.X + 5), str(at.Y + 5), "click", "1"], env=x11, check=True)
            time.sleep(0.5)
            still_open = run.find_dialog() is not None
            subprocess.run(["xdotool", "key", "Escape"], env=x11, check=True)
            return texts, still_open

        ok, message, (texts, still_open) = run.draw(doc, link_then_escape)
        check(texts["TextBoxCol"] == "200", "after a cancel the dialog opened with %r" % texts)
        check(still_open, "a click on a link label closed the dialog")
        check(not calc_snapshot.differences(before, run.snapshot(doc)), "Esc changed the sheet")
        opened = wait_for(lambda: os.path.exists(run.opened) and open(run.opened).read().splitlines()[opened_before:], 10)
        check(opened == [PRODUCT_PAGE_ENCODED], "the label opened %r" % opened)

        compare_pictures(run, shot)
    finally:
        doc.close(True)


def compare_pictures(run, shot):
    """The dialog on Calc's screen against `lumbrel dialog --png --inner`: the two banners pixel
    for pixel but where the labels lie on them, and the share of differing pixels elsewhere."""
    path, (width, height) = shot
    reference = dialog_picture(run)
    check((width, height) == (394, 250), "the dialog's inner area is %dx%d, not 394x250" % (width, height))
    a, b = pixels(path), pixels(reference)
    check(len(a) == len(b), "the pictures differ in size")

    def at(data, x, y):
        i = (y * width + x) * 3
        return data[i:i + 3]

    # The banners' title bands (lines 1 to 19, right of the caption) and frames hold no control.
    band = [(x, y) for y in range(1, 20) for x in range(200, 393)] + \
           [(x, y) for y in range(89, 113) for x in range(0, 394, 7)]
    differing = [(x, y) for x, y in band if at(a, x, y) != at(b, x, y)]
    check(not differing, "the banners differ at %d of %d pixels, first at %r" % (len(differing), len(band), differing[:3]))
    # Every text box's edge on its design rectangle (left and top, twips to pixels at 96 dpi),
    # within a pixel of the picture's.
    boxes = {"TextBoxCol": (1560, 600), "TextBoxRow": (4200, 600), "TextBoxZHX": (1560, 1920),
             "TextBoxZHY": (4200, 1920), "TextBoxZHsize": (1560, 2400), "Text5": (4200, 2400)}
    for box, (left, top) in boxes.items():
        x0, y0 = (left + 7) // 15, (top + 7) // 15
        middle_y, middle_x = y0 + 9, x0 + 36

        def edge(data, coordinates):
            return next((i for i, (x, y) in coordinates if sum(at(data, x, y)) < 450), None)

        across = [(x, (x, middle_y)) for x in range(x0 - 3, x0 + 4)]
        down = [(y, (middle_x, y)) for y in range(y0 - 3, y0 + 4)]
        for name, data in (("Calc's", a), ("the picture's", b)):
            found = (edge(data, across), edge(data, down))
            check(None not in found and abs(found[0] - x0) <= 1 and abs(found[1] - y0) <= 1,
                  "%s %s lies at %r, not at %r" % (name, box, found, (x0, y0)))
    total = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    with open(os.path.join(run.work, "dialog-difference.txt"), "w") as f:
        f.write("%d of %d pixels differ (%.1f %%)\n" % (total, width * height, 100.0 * total / (width * height)))
    subprocess.run(["compare", path, reference, os.path.join(run.work, "dialog-difference.png")], capture_output=True)


def step_failure(run):
    """A sheet that makes the initial sort stop (a heading in row 1) is left as the command line's
    ribbon button leaves it, the failure is the dispatch's result, and the view is unlocked."""
    folder = os.path.join(run.work, "surveys")
    csv = os.path.join(folder, "heading.csv")
    with open(csv, "w") as f:
        f.write("Point,East,North,Elevation,Station,Offset\n")
        f.write("P1,,,100.5,1004.9,-5\nP2,,,101,1005,0\nP3,,,100,1013,4.5\n")
    raw = os.path.join(folder, "heading.xlsx")
    run.cli("calc", csv, "-o", raw)
    # The command line's sort stops before it starts on such a list; its ribbon button runs the
    # add-in's command as the spreadsheet program would, and keeps the sheet it leaves.
    left = os.path.join(folder, "heading.sorted.xlsx")
    result = run.cli("press", "hdmButton1", raw, "-o", left, check_status=False)
    check(result.returncode == 1 and os.path.exists(left), "lumbrel press hdmButton1 of a heading: exit %d" % result.returncode)
    doc = run.office.open(raw)
    try:
        ok, message = run.office.dispatch(doc, PROTOCOL + "hdmButton1")
        check(not ok and "Station" in (message or ""), "the dispatch gave %r %r" % (ok, message))
        check(not doc.hasControllersLocked(), "the view stays locked after a failure")
        d = calc_snapshot.differences(run.snapshot_of_file(left), run.snapshot(doc))
        check(not d, "after the failed 初次排序:\n" + describe(d))
    finally:
        doc.close(True)


# A web address with characters that must be percent-encoded on their way to the shell.
PRODUCT_PAGE = "https://verolan.example/横断面/?view=1"
PRODUCT_PAGE_ENCODED = "https://verolan.example/%E6%A8%AA%E6%96%AD%E9%9D%A2/?view=1"
HELP_ENTRIES = ["viewHelpFile", "viewHelpVidio", "viewHelpQQgroup", "viewHelpWeb", "viewHelpUpdata", "AboatHelp"]


def step_help(run):
    """The help menu's entries open the manual from the extension's folder, and the pages its
    settings in Calc's configuration name, each through the shell as an absolute, percent-encoded
    address; with a setting empty its page of the manual beside it; an address that is no http(s)
    one opens nothing; the upper part of the split button does nothing."""

    def press_all(expected):
        before = len(run.opened_lines())
        doc = run.office.new_sheet()
        try:
            for control in HELP_ENTRIES:
                ok, message = run.office.dispatch(doc, PROTOCOL + control)
                check(ok, "%s failed: %s" % (control, message))
        finally:
            doc.close(True)
        # The shell's requests go out through a program of their own: wait for them, then a little
        # more, for one too many.
        wait_for(lambda: len(run.opened_lines()) - before >= expected, 10)
        time.sleep(0.3)
        return run.opened_lines()[before:]

    folder = None
    run.set_links()
    lines = press_all(5)
    check(len(lines) == 5, "with no settings the shell was asked %r" % lines)
    manual = lines[0]
    check(manual.startswith("file:///") and manual.endswith("/%E4%BD%BF%E7%94%A8%E8%AF%B4%E6%98%8E%E4%B9%A6.pdf"),
          "the manual's address: %r" % manual)
    folder = manual[:manual.rfind("/")]
    check(os.path.isfile(uno.fileUrlToSystemPath(manual)), "no manual at " + manual)
    pages = [folder + "/tutorial.html", folder + "/version.html", folder + "/help.html", folder + "/tutorial.html"]
    check(lines[1:] == pages, "with no settings the pages opened: %r" % lines[1:])
    for page in pages:
        check(os.path.isfile(uno.fileUrlToSystemPath(page)), "no page at " + page)

    run.set_links(HomePageUrl="https://verolan.example/", ProductPageUrl=PRODUCT_PAGE,
                  ChatGroupPageUrl="https://verolan.example/lumbrel/qqgroup/")
    lines = press_all(5)
    check(lines == [manual, PRODUCT_PAGE_ENCODED, "https://verolan.example/lumbrel/qqgroup/", "https://verolan.example/",
                    PRODUCT_PAGE_ENCODED], "the pages opened: %r" % lines)

    run.set_links(HomePageUrl="file:///etc/passwd")
    lines = press_all(4)
    check(lines == [manual, folder + "/tutorial.html", folder + "/version.html", folder + "/tutorial.html"],
          "with a home page that is no web address: %r" % lines)


def step_remove(run):
    """Removed through the extension manager, nothing of the extension is left after a restart:
    no functions, no menu."""
    run.office.remove_extension(IDENTIFIER)
    run.office.restart()
    check(IDENTIFIER not in run.office.deployed(), "still deployed: %r" % run.office.deployed())
    doc = run.office.new_sheet(hidden=False)
    try:
        cell = doc.getSheets().getByIndex(0).getCellByPosition(0, 0)
        cell.setFormula("=JL(0;0;3;4)")
        doc.calculateAll()
        check(cell.getError() == 525, "=JL() after the removal: %r" % cell.getString())
        names = [c.getAccessibleName() for c in accessible_children(menu_bar(doc), depth=1)]
        check("Verolan" not in names, "the menu bar still has Verolan: %r" % names)
    finally:
        doc.close(True)


STEPS = ["install", "menu", "commands", "toolbar_and_menu", "functions", "functions_in_xlsx", "dialog", "failure",
         "help", "remove"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder with Lumbrel.oxt and the command line")
    parser.add_argument("--cli-build", help="the build folder with the command line, when it is not --build")
    parser.add_argument("--work", required=True, help="a scratch folder (emptied first)")
    parser.add_argument("--step", action="append", help="run only these steps (install always runs first)")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    run = Run(args)
    steps = STEPS if not args.step else ["install"] + [s for s in args.step if s != "install"]
    # SIGTERM (a time limit) ends the office and the screen too.
    signal.signal(signal.SIGTERM, lambda *_: (run.stop(), os._exit(1)))
    passed = failed = 0
    try:
        started = time.time()
        run.surveys = prepare_surveys(run)
        run.start()
        print("calc-test: Calc on %s, surveys ready in %.1f s" % (run.screen.display, time.time() - started), flush=True)
        for name in steps:
            t = time.time()
            try:
                note = globals()["step_" + name](run)
                passed += 1
                print("PASS %-20s %5.1f s" % (name, time.time() - t), flush=True)
                if note:
                    print("\n".join("    " + line for line in note.splitlines()), flush=True)
            except Exception as e:
                failed += 1
                print("FAIL %-20s %5.1f s" % (name, time.time() - t), flush=True)
                text = str(e) if isinstance(e, Failed) else traceback.format_exc()
                print("\n".join("    " + line for line in text.splitlines()), flush=True)
                if name == "install":
                    break
    finally:
        run.stop()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
