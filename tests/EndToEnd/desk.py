"""The installed program as a person and a screen reader meet it: its window read and pressed
through the accessibility tree (AT-SPI), keys typed on the X server, and the programs' own
doors (the intents program, the native-messaging host, the session bus). Every wait is for a condition, with a limit generous enough for a loaded two-core
machine; nothing sleeps a fixed time to let the program catch up."""

import json
import os
import struct
import subprocess
import time
import zlib

import pyatspi
from gi.repository import GLib

# A table's or list's cells are read through the table itself; walking every row would cost
# a bus call per cell.
CONTAINERS_READ_WHOLE = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE}
# How long a step waits for what it expects: a debug build with sanitizers on two busy cores.
PATIENCE = float(os.environ.get("QX_E2E_PATIENCE", "60"))


class StepFailed(Exception):
    pass


# The toolkit leaves its pop-up windows (the standing panel, popovers) out of the
# application's list of windows; a screen reader meets them by the events they send when
# they show. Those windows are kept here, found from the events' sources, by their path.
_popups = {}


def _on_showing(event):
    if not event.detail1:
        return
    try:
        node = event.source
        for _ in range(40):
            parent = node.parent
            if parent is None:
                return
            if parent.getRole() == pyatspi.ROLE_APPLICATION:
                if node.getRole() != pyatspi.ROLE_FRAME:
                    _popups[node.path] = node
                return
            node = parent
    except (RuntimeError, AttributeError):
        pass


pyatspi.Registry.registerEventListener(_on_showing, "object:state-changed:showing")


def pump():
    """Hands the accessibility events that came meanwhile to their listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, condition, limit=PATIENCE, every=0.1):
    """Polls `condition` until it gives something true, and returns that; fails naming `what`."""
    end = time.monotonic() + limit
    last = None
    while True:
        pump()
        try:
            got = condition()
            if got:
                return got
        except (RuntimeError, LookupError, AttributeError) as error:
            # A node that went away between two calls: ask again.
            last = error
        except GLib.GError as error:
            # The program busy past the bridge's wait for a reply (a debug build on two
            # loaded cores): ask again until the step's own limit.
            if "Did not receive a reply" not in str(error) and "Timeout was reached" not in str(error):
                raise
            last = error
        if time.monotonic() >= end:
            raise StepFailed(f"waited {limit:.0f} s for {what}" + (f" (last error: {last})" if last else ""))
        time.sleep(every)


def nodes(root, limit=6000):
    """Every node under `root` (a node or a list of them), depth first, without the cells
    of tables and lists."""
    out = []
    stack = list(reversed(root)) if isinstance(root, list) else [root]
    while stack and len(out) < limit:
        node = stack.pop()
        if node is None:
            continue
        out.append(node)
        try:
            if node.getRole() in CONTAINERS_READ_WHOLE:
                continue
            count = node.childCount
            stack.extend(node.getChildAtIndex(i) for i in reversed(range(min(count, 500))))
        except RuntimeError:
            continue
    return out


def plain(name):
    """A control's name without the symbol the window draws before its words ("☺ Use the
    Sample Trader", "▤ Wallets  ▾"): the words a trader looks for."""
    name = (name or "").strip()
    start = next((i for i, c in enumerate(name) if c.isalnum() or c in "+−-$\"'"), len(name))
    end = len(name)
    while end > start and not (name[end - 1].isalnum() or name[end - 1] in ".…)'\"!?%"):
        end -= 1
    return " ".join(name[start:end].split())


def describe(node):
    try:
        return f"{node.getRoleName()} {node.name!r}"
    except RuntimeError:
        return "a node that went away"


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except RuntimeError:
        return False


def text_of(node):
    """A node's text: its name, else its text content."""
    try:
        if node.name:
            return node.name
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except (NotImplementedError, RuntimeError):
        return ""


class Desk:
    def __init__(self, work, prefix):
        self.work = work
        self.prefix = prefix
        self.env = dict(os.environ)
        self.app_process = None

    # ---- the programs ------------------------------------------------------------------

    def start_program(self, environment):
        """Starts the installed program as the desktop's entry does, with the accessibility
        bridge on, and waits for its main window on the accessibility bus."""
        env = dict(self.env)
        env.update(environment)
        env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_QPA_PLATFORM": "xcb",
                    "QT_ACCESSIBILITY": "1", "LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8"})
        self.app_env = env
        log = open(os.path.join(self.work, "app.log"), "ab")
        self.app_process = subprocess.Popen([os.path.join(self.prefix, "bin", "Quarvenix")], env=env,
                                            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        return self.app()

    def stop_program(self):
        self.stop_copying()
        if self.app_process and self.app_process.poll() is None:
            self.app_process.terminate()
            try:
                self.app_process.wait(30)
            except subprocess.TimeoutExpired:
                self.app_process.kill()
                self.app_process.wait()

    def app(self):
        """The program's node on the accessibility bus, found once and kept while it answers."""
        known = getattr(self, "_app", None)
        if known is not None:
            try:
                if known.childCount > 0:
                    return known
            except RuntimeError:
                pass
        self._app = self._find_app()
        return self._app

    def _find_app(self):
        def found():
            if self.app_process and self.app_process.poll() is not None:
                raise StepFailed(f"the program ended with status {self.app_process.returncode}")
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name in ("Vornacle", "Quarvenix") and a.childCount > 0:
                    return a
            return None
        return wait_for("the program on the accessibility bus", found)

    def satellite(self, program, arguments, stdin=b"", limit=PATIENCE):
        """Runs an installed satellite with the program's environment; its standard output."""
        done = subprocess.run([os.path.join(self.prefix, program)] + arguments, input=stdin, env=self.app_env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=limit)
        if done.returncode != 0:
            raise StepFailed(f"{program} {' '.join(arguments)} ended with {done.returncode}: "
                             f"{done.stderr.decode(errors='replace')}")
        return done.stdout

    def intents(self, *arguments):
        return self.satellite("bin/quarvenix-intents", list(arguments)).decode().strip()

    def host(self, message):
        """One message to the native-messaging host, framed as a browser frames it."""
        text = json.dumps(message).encode()
        out = self.satellite("libexec/quarvenix-host", [], struct.pack("<I", len(text)) + text)
        if len(out) < 4:
            raise StepFailed(f"the host answered {message} with nothing")
        (length,) = struct.unpack("<I", out[:4])
        return json.loads(out[4:4 + length])

    # ---- the window ------------------------------------------------------------------

    def windows(self):
        """The program's windows a person sees: its own and the pop-ups that show."""
        pump()
        a = self.app()
        listed = [a.getChildAtIndex(i) for i in range(a.childCount)]
        return listed + [p for p in list(_popups.values()) if showing(p)]

    def find_all(self, role=None, name=None, contains=None, root=None, only_showing=True):
        found = []
        for node in nodes(root or self.windows()):
            try:
                if role is not None and node.getRole() != role:
                    continue
                if name is not None and node.name != name and plain(node.name) != name:
                    continue
                if contains is not None and contains not in text_of(node):
                    continue
                if only_showing and not showing(node):
                    continue
                found.append(node)
            except RuntimeError:
                continue
        return found

    def find(self, what, role=None, name=None, contains=None, root=None, limit=PATIENCE, only_showing=True):
        return wait_for(what, lambda: next(iter(self.find_all(role, name, contains, root, only_showing)), None), limit)

    def window(self, name=None, contains=None, limit=PATIENCE):
        def found():
            for w in self.windows():
                if w is None:
                    continue
                if (name is not None and w.name == name) or (contains is not None and contains in w.name):
                    return w
            return None
        return wait_for(f"the window {name or contains!r}", found, limit)

    def press(self, node):
        """Presses a control as a screen reader does. A control that the press itself takes
        off the screen (a sheet's button that closes it) may go before the bridge answers:
        what the press did is for the step's next check to see."""
        action = node.queryAction()
        index = next((i for i in range(action.nActions)
                      if action.getName(i) in ("Press", "press", "click", "Toggle", "toggle")), 0)
        try:
            action.doAction(index)
        except GLib.GError as error:
            # A press whose work keeps the window busy past the bridge's wait for its reply
            # (a debug build on a loaded machine) was still delivered.
            if "No such object path" not in str(error) and "Did not receive a reply" not in str(error):
                raise

    def menu_item(self, menu, item):
        """A command of the main menu, found by the names a screen reader reads; the menu
        bar's menus keep their items in the tree while closed."""
        # The main window's title follows its page; its menu bar is the program's one.
        bar = self.find("the menu bar", pyatspi.ROLE_MENU_BAR, only_showing=False)
        bar_menu = self.find(f"the menu {menu!r}", pyatspi.ROLE_MENU_ITEM, menu, root=bar, only_showing=False)
        return self.find(f"the item {item!r} of {menu!r}", pyatspi.ROLE_MENU_ITEM, item, root=bar_menu.getChildAtIndex(0),
                         only_showing=False)

    def choose(self, menu, item):
        node = self.menu_item(menu, item)
        if not node.getState().contains(pyatspi.STATE_ENABLED):
            raise StepFailed(f"{menu} › {item} is not enabled")
        self.press(node)

    def pick_file(self, path, accept, dialog=None):
        """Types a file's (or a folder's) path into the open file dialog and takes it with its
        `accept` button."""
        dialog = dialog or wait_for("the file dialog", lambda: next(
            (w for w in self.windows() if showing(w) and w.getRole() == pyatspi.ROLE_DIALOG), None))
        field = wait_for("the dialog's file name field", lambda: next(
            (n for n in self.find_all(pyatspi.ROLE_TEXT, root=dialog)
             if n.getState().contains(pyatspi.STATE_EDITABLE)
             and any(w in (n.name or "").lower() for w in ("name", "directory"))), None))
        self.type_into(field, path)
        self.press(self.find(f"the dialog's {accept!r}", pyatspi.ROLE_PUSH_BUTTON, accept, root=dialog))
        wait_for("the file dialog closed", lambda: not showing(dialog))

    def close_window(self, title):
        """Closes a window as its title bar's close button does, through the window manager."""
        subprocess.run(["wmctrl", "-F", "-c", title], env=self.env, check=True)

    # ---- the windows as the X server and the window manager hold them ---------------------

    def x_windows(self):
        """The managed windows, newest last: their X ids and titles."""
        done = subprocess.run(["wmctrl", "-l"], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        listed = []
        for line in done.stdout.decode(errors="replace").splitlines():
            parts = line.split(None, 3)
            if len(parts) >= 3:
                listed.append((parts[0], parts[3] if len(parts) > 3 else ""))
        return listed

    def x_window(self, title, limit=PATIENCE):
        """The X id of the newest managed window of that title."""
        return wait_for(f"the window manager's window {title!r}", lambda: next(
            (xid for xid, named in reversed(self.x_windows()) if named == title), None), limit)

    def frame(self, xid):
        """Where the window manager has put the window's frame, title bar included: x, y,
        width and height on the screen; none before it has framed it."""
        info = subprocess.run(["xwininfo", "-id", xid], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout.decode(errors="replace")
        values = {}
        for line in info.splitlines():
            if ":" in line:
                key, value = line.split(":", 1)
                values[key.strip()] = value.strip()
        extents = subprocess.run(["xprop", "-id", xid, "_NET_FRAME_EXTENTS"], env=self.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL).stdout.decode(errors="replace")
        if "=" not in extents or "Width" not in values:
            return None
        left, right, top, bottom = (int(v) for v in extents.split("=", 1)[1].split(","))
        x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
        return (x - left, y - top, int(values["Width"]) + left + right, int(values["Height"]) + top + bottom)

    def room(self):
        """The screen's free area as the window manager gives it: x, y, width and height."""
        said = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], env=self.env, stdout=subprocess.PIPE).stdout.decode()
        return tuple(int(v) for v in said.split("=", 1)[1].split(",")[:4])

    def expect_inside(self, title=None, what=None, xid=None):
        """Waits for the window of that title (or X id) to be framed and placed inside the
        screen's free area; fails saying where it lies. Its X id."""
        xid = xid or self.x_window(title)
        room = self.room()
        seen = [None]

        def inside():
            box = seen[0] = self.frame(xid)
            return box and box[0] >= room[0] and box[1] >= room[1] and box[0] + box[2] <= room[0] + room[2] \
                and box[1] + box[3] <= room[1] + room[3]
        try:
            wait_for(f"{what or title!r} inside the screen", inside, 30)
        except StepFailed:
            raise StepFailed(f"{what or title!r} lies outside the screen's free area {room}: its frame is {seen[0]}")
        return xid

    def settled(self, root=None):
        """Whether the tree under `root` holds as many showing nodes as at the last look: a
        page being built grows between two looks."""
        count = sum(1 for node in nodes(root or self.windows()) if showing(node))
        last, self._last_count = getattr(self, "_last_count", None), count
        return last == count

    def close_by_manager(self, xid):
        """The window manager's close of one window, as its title bar's × does."""
        subprocess.run(["wmctrl", "-i", "-c", xid], env=self.env, check=True)

    def click(self, node):
        """A pointer's click in the middle of a node, for a row a screen reader can read but the
        toolkit's bridge cannot select."""
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1"],
                       env=self.env, check=True)

    def active_window(self):
        """The X window in front, as the window manager says; none when no window is."""
        done = subprocess.run(["xdotool", "getactivewindow"], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
        return done.stdout.decode().strip() or None

    def minimize(self, window):
        """Puts a window away, as a trader turns to another program."""
        subprocess.run(["xdotool", "windowminimize", window], env=self.env, check=True)

    def copy(self, text):
        """Copies `text` as another program does: xclip owns the clipboard until it is stopped
        or another program copies."""
        self.stop_copying()
        self.clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        self.clipboard.stdin.write(text.encode())
        self.clipboard.stdin.close()

    def stop_copying(self):
        holder = getattr(self, "clipboard", None)
        if holder is not None and holder.poll() is None:
            holder.terminate()
            holder.wait(10)
        self.clipboard = None

    def notifications(self):
        """The notification server's history, newest first: each notification's fields."""
        done = subprocess.run(["dunstctl", "history"], env=self.env, stdout=subprocess.PIPE, check=True)
        listed = json.loads(done.stdout or b"{}").get("data", [[]])
        return [{k: v.get("data") for k, v in n.items()} for n in (listed[0] if listed else [])]

    def notifications_shown(self):
        done = subprocess.run(["dunstctl", "count", "displayed"], env=self.env, stdout=subprocess.PIPE, check=True)
        return int(done.stdout.decode().strip() or "0")

    def keys(self, *combination):
        """Keys typed on the X server as a keyboard types them, to the focused window."""
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(combination), env=self.env, check=True)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=self.env, check=True)

    def type_into(self, node, text):
        """Focuses a text field and types `text` over what it holds, key by key."""
        node.queryComponent().grabFocus()
        wait_for(f"the focus in {describe(node)}", lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 20)
        self.keys("ctrl+a")
        self.type_text(text)
        wait_for(f"{text!r} in {describe(node)}", lambda: text in text_of_field(node), 20)

    def texts(self, root=None):
        """Every label's and text's words under `root`, as a screen reader would read them."""
        out = []
        for node in nodes(root or self.windows()):
            try:
                if not showing(node):
                    continue
                if node.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_TEXT,
                                      pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_HEADING):
                    t = text_of(node)
                    if t:
                        out.append(t)
            except RuntimeError:
                continue
        return out

    def rows(self, container):
        """A list's or table's entries as a screen reader reads them: each child's words."""
        return [text_of(container.getChildAtIndex(i)) for i in range(container.childCount)]

    def lists(self, root=None):
        return [n for n in self.find_all(None, root=root) if n.getRole() in CONTAINERS_READ_WHOLE]

    def shows(self, words, root=None, limit=PATIENCE):
        return wait_for(f"the words {words!r} in the window",
                        lambda: next((t for t in self.texts(root) if words in t), None), limit)

    def unnamed_controls(self, root=None):
        """Everything a trader can focus that a screen reader could not name: a control, and a
        container that takes the focus (a scrolling frame, a list's column) as well."""
        bad = []
        for node in nodes(root or self.windows()):
            try:
                state = node.getState()
                if not state.contains(pyatspi.STATE_FOCUSABLE) or not state.contains(pyatspi.STATE_SHOWING):
                    continue
                if not (node.name or "").strip():
                    parent = node.parent
                    bad.append(f"{node.getRoleName()} in {describe(parent)}"
                               f" (in {describe(parent.parent) if parent is not None else 'nothing'})")
            except RuntimeError:
                continue
        return bad

    def tree(self, name):
        """The accessibility tree as it is now, written beside the run's logs for a person
        reading a failure: role, name and whether it shows (S) and takes focus (F)."""
        path = os.path.join(self.work, name + ".tree")
        lines = []

        def walk(node, depth):
            if node is None or len(lines) > 4000:
                return
            try:
                state = node.getState()
                marks = ("S" if state.contains(pyatspi.STATE_SHOWING) else "-") + \
                        ("F" if state.contains(pyatspi.STATE_FOCUSABLE) else "-")
                lines.append("  " * depth + f"{node.getRoleName()}: {node.name!r} {marks}")
                if node.getRole() in CONTAINERS_READ_WHOLE:
                    lines.append("  " * depth + f"  ({node.childCount} children)")
                    return
                for i in range(min(node.childCount, 500)):
                    walk(node.getChildAtIndex(i), depth + 1)
            except RuntimeError:
                lines.append("  " * depth + "(went away)")
        try:
            walk(self.app(), 0)
        except StepFailed as failure:
            lines.append(str(failure))
        with open(path, "w") as out:
            out.write("\n".join(lines) + "\n")
        return path

    def screenshot(self, name):
        """The screen as it is now, as a PNG beside the run's logs, for a person reading a
        failure: the X server keeps its screen in a file (XWD, 32 bits a pixel)."""
        try:
            with open(os.path.join(self.work, "Xvfb_screen0"), "rb") as screen:
                data = screen.read()
            header = struct.unpack(">25I", data[:100])
            size, width, height, order, per_line, colours = header[0], header[4], header[5], header[7], header[12], header[19]
            start = size + colours * 12
            rows = []
            for y in range(height):
                line = data[start + y * per_line: start + y * per_line + width * 4]
                pixels = bytearray(width * 3)
                # Little-endian BGRX to RGB.
                if order == 0:
                    pixels[0::3], pixels[1::3], pixels[2::3] = line[2::4], line[1::4], line[0::4]
                else:
                    pixels[0::3], pixels[1::3], pixels[2::3] = line[1::4], line[2::4], line[3::4]
                rows.append(b"\x00" + bytes(pixels))

            def chunk(kind, body):
                return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
            png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(b"".join(rows), 3)) + chunk(b"IEND", b""))
            path = os.path.join(self.work, name + ".png")
            with open(path, "wb") as out:
                out.write(png)
            return path
        except (OSError, struct.error) as error:
            return f"not taken ({error})"


def text_of_field(node):
    """What a field holds; for a node without the text interface, the words it shows."""
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except (NotImplementedError, RuntimeError):
        return text_of(node)
