"""A trader's day with the installed program, driven as a person drives it: by the names and
roles a screen reader reads, the keys a person types, and the programs' own doors. Each step
checks what the window, the files and the satellites show.
usage: day.py day|tray|windows|offline   (run.sh sets up the desktop and calls it; offline.py holds
the run "offline")"""

import csv
import json
import os
import re
import subprocess
import sys
import time
import traceback

import pyatspi

from desk import Desk, StepFailed, nodes, showing, text_of, text_of_field, wait_for


# The token every door checks, as a trading site's page names it.
TOKEN = "0x6982508145454ce325ddbe47a25d4ec3d2311933"
LINK = "https://gmgn.ai/eth/token/" + TOKEN
# The short month names the lists write and the long ones titles write, and the weekdays.
MONTHS = {"Jan": "January", "Feb": "February", "Mar": "March", "Apr": "April", "May": "May", "Jun": "June",
          "Jul": "July", "Aug": "August", "Sep": "September", "Oct": "October", "Nov": "November", "Dec": "December"}
WEEKDAYS = ("Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday")
# A wallet of the trader's, as they paste it.
WALLET = "0x1111111111111111111111111111111111111111"
# The programs as installed, each of which answers --help and --version and ends.
PROGRAMS = ["bin/Quarvenix", "bin/quarvenix-intents", "bin/quarvenix-widgets", "bin/quarvenix-cli",
            "libexec/quarvenix-host"]
# The pages of the sidebar, by the names its rows read.
PAGES = ["Overview", "Trades", "Open positions", "All rules", "Habits", "Days", "Fees", "Chains", "More Charts"]
# Words that name a tray.
TRAY = re.compile(r"\btray\b", re.IGNORECASE)
# Every origin the programs read, each set from the environment.
ORIGINS = ["QUARVENIX_EXPLORER_URL", "QUARVENIX_KEYLESS_EXPLORER_URL", "QUARVENIX_SOLANA_PUBLIC_URL",
           "QUARVENIX_HYPERLIQUID_URL", "QUARVENIX_DEXSCREENER_URL", "QUARVENIX_GECKOTERMINAL_URL",
           "QUARVENIX_DUNE_URL", "QUARVENIX_ETHEREUM_NODE_URL"]


def file_trades(path):
    """The trader's exchange file as the window should count it: its fills (one a row), and its
    round trips, each product's buys and sells taken first in, first out, a trip closed when
    what was bought is sold."""
    with open(path) as f:
        rows = list(csv.DictReader(f))
    held = {}
    closed = 0
    for row in sorted(rows, key=lambda r: r["created at"]):
        product = row["product"]
        size = float(row["size"])
        left = held.get(product, 0.0) + (size if row["side"] == "BUY" else -size)
        if row["side"] == "SELL" and abs(left) < 1e-9:
            closed += 1
        held[product] = left
    return len(rows), closed


def plain(text):
    """A window's text as a person reads it: without the word joiners that keep a figure's sign
    with its digits."""
    return text.replace("\u2060", "")


def start_world(work):
    """Starts the fixture world and waits for the environment it writes once it serves: every
    origin at 127.0.0.1, the trader's wallets and exchange file."""
    folder = os.path.join(work, "world")
    os.makedirs(folder, exist_ok=True)
    env_file = os.path.join(folder, "env")
    log = open(os.path.join(work, "world.log"), "ab")
    process = subprocess.Popen([os.environ["QX_E2E_WORLD"], "--csv-dir", folder, "--env-file", env_file, "--verbose"],
                               stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def ready():
        if process.poll() is not None:
            raise StepFailed(f"the fixture world ended with status {process.returncode}")
        return os.path.exists(env_file)
    wait_for("the fixture world's environment", ready)
    env = {}
    with open(env_file) as lines:
        for line in lines:
            line = line.strip()
            if line.startswith("export ") and "=" in line:
                name, value = line[len("export "):].split("=", 1)
                env[name] = value
    named = set(ORIGINS) | {name for name in env if name.startswith("QUARVENIX_") and name.endswith("_URL")}
    missing = sorted(name for name in named if not env.get(name, "").startswith("http://127.0.0.1:"))
    if missing:
        raise StepFailed(f"the fixture world does not point {missing} at 127.0.0.1")
    return process, env


def spaced(text):
    """A text with its no-break and narrow spaces as plain spaces, as a terminal shows them
    (the bus's reply writes them as escapes)."""
    for space in ("\\u202f", "\\u00a0", "\u202f", "\u00a0"):
        text = text.replace(space, " ")
    return text


class Day:
    def __init__(self, run):
        self.run = run
        self.work = os.environ["QX_E2E_WORK"]
        self.desk = Desk(self.work, os.environ["QX_E2E_PREFIX"])
        self.passed = []
        self.origins = {}

    # ---- what several steps share ------------------------------------------------------

    def start(self):
        self.world, self.origins = start_world(self.work)
        env = dict(self.origins)
        # The window keeps, in this file, every figure it showed with two values at once.
        env["QX_FIGURES_FILE"] = os.path.join(self.work, "figures.txt")
        if self.run == "tray":
            # This run's trader has no review: every origin refuses every read, as offline.
            for name in [n for n in env if n.startswith("QUARVENIX_") and n.endswith("_URL")]:
                env[name] = "http://127.0.0.1:9"
        self.desk.start_program(env)
        return self.desk.window(name="Vornacle")

    def main_window(self):
        """The main window, whatever page its title names."""
        return wait_for("the main window", lambda: next(
            (w for w in self.desk.windows() if w is not None and w.getRole() == pyatspi.ROLE_FRAME), None))

    def main_xid(self):
        """The main window's X id, found by the title it has now."""
        return self.desk.x_window(self.main_window().name)

    def main_takes_input(self, after):
        """After `after` went: the main window comes forward with nothing in its way, and keys
        typed on the X server reach it (Ctrl+K opens the command bar over a review; before one,
        the welcome's address field takes what is typed)."""
        main = self.main_window()
        xid = self.main_xid()
        asked = [0.0]

        def in_front():
            # Asked to come forward as a click on it would, again while it has not: a request
            # made while the window that went was still modal is refused.
            if main.getState().contains(pyatspi.STATE_ACTIVE):
                return True
            if time.monotonic() - asked[0] > 3:
                asked[0] = time.monotonic()
                subprocess.run(["xdotool", "windowactivate", xid], env=self.desk.env, stderr=subprocess.DEVNULL)
            return False
        wait_for(f"the main window in front after {after}", in_front, 30)
        welcome = next(iter(self.desk.find_all(pyatspi.ROLE_TEXT, "Address", root=main)), None)
        if welcome is not None:
            self.desk.click(welcome)
            self.desk.keys("ctrl+a", "BackSpace")
            self.desk.type_text("0x")
            wait_for(f"keys reaching the window after {after}", lambda: text_of_field(welcome) == "0x", 20)
            self.desk.keys("ctrl+a", "BackSpace")
            return
        self.desk.keys("ctrl+k")
        bar = self.desk.find(f"the command bar opened by a key after {after}", pyatspi.ROLE_TEXT, "Search", limit=20)
        self.desk.keys("Escape")
        wait_for("the command bar closed", lambda: not showing(bar), 20)

    def closed_by_manager(self, node, title, what):
        """The window `node` (titled `title`; none: the window in front) lies inside the screen;
        the window manager's close takes it away, and the main window takes input after it."""
        xid = self.desk.expect_inside(title, what, None if title else wait_for("the window in front",
                                                                                self.desk.active_window))
        self.desk.close_by_manager(xid)
        wait_for(f"{what} closed by the window manager", lambda: not showing(node), 30)
        self.main_takes_input(what)

    def opened(self, menu, item, what=None, by=None):
        """A menu item (or the control `by`) that opens a window of its own: the window, once
        it shows."""
        known = {w.path for w in self.desk.windows() if showing(w)}
        if by is not None:
            self.desk.press(by)
        else:
            self.desk.choose(menu, item)
        return wait_for(f"the window {what or item!r}", lambda: next(
            (w for w in self.desk.windows() if showing(w) and w.getRole() != pyatspi.ROLE_FRAME and w.path not in known),
            None))

    def look_in(self, dialog):
        """The folder a file dialog shows, as its "Look in" choice reads."""
        return wait_for("the file dialog's folder", lambda: next(
            (n.name for n in self.desk.find_all(pyatspi.ROLE_COMBO_BOX, root=dialog) if (n.name or "").startswith("/")),
            None))

    def tray_words(self, root=None):
        """Every text and description shown that names a tray, with where it stands."""
        said = []
        for node in nodes(root or self.desk.windows()):
            try:
                if not showing(node):
                    continue
                for text in (text_of(node), node.description or ""):
                    if TRAY.search(text):
                        said.append(f"{node.getRoleName()} {text[:100]!r}")
            except RuntimeError:
                continue
        return said

    def page(self, name):
        """A page of the sidebar, opened by its row's action as a screen reader takes it."""
        main = self.main_window()
        self.desk.press(self.desk.find(f"the sidebar's row {name!r}", pyatspi.ROLE_CHECK_BOX, name, root=main))
        # The sidebar builds its rows again for the page it shows: the row is looked up anew.
        wait_for(f"the page {name!r} chosen", lambda: any(
            row.getState().contains(pyatspi.STATE_CHECKED)
            for row in self.desk.find_all(pyatspi.ROLE_CHECK_BOX, name, root=main)))

    def press_row(self, row, what):
        """A list's row opened by its own accessibility action, "Press"."""
        action = row.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            raise StepFailed(f"{what} offers {names}, no action that opens it")
        action.doAction(names.index("Press"))

    def standing_panel(self):
        """The day's standing as this desktop offers it without a tray: Window › Today's Standing."""
        self.desk.choose("Window", "Today's Standing")
        return wait_for("the standing panel with its stop control",
                        lambda: next(iter(self.desk.find_all(pyatspi.ROLE_PUSH_BUTTON, "Stop for Today")
                                          + self.desk.find_all(pyatspi.ROLE_PUSH_BUTTON, "End Stop…")), None))

    def setting(self, tab, name, on=True):
        """Edit › Settings…, the tab, and the switch turned to `on`; the window is closed after."""
        self.desk.choose("Edit", "Settings…")
        settings = self.desk.window(name="Settings")
        self.desk.press(self.desk.find(f"the settings tab {tab!r}", pyatspi.ROLE_PAGE_TAB, tab, root=settings))
        switch = wait_for(f"the switch {name!r}", lambda: next(
            (n for n in self.desk.find_all(None, name, root=settings)
             if n.getRole() in (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_PUSH_BUTTON)), None))
        if switch.getState().contains(pyatspi.STATE_CHECKED) != on:
            self.desk.press(switch)
        wait_for(f"the switch {name!r} {'on' if on else 'off'}",
                 lambda: switch.getState().contains(pyatspi.STATE_CHECKED) == on)
        self.desk.close_window("Settings")
        wait_for("the settings window closed", lambda: not showing(settings))

    def add_wallet(self, wallet, network):
        self.desk.choose("File", "Add Wallet…")
        sheet = self.desk.window(contains="Add a wallet")
        self.desk.type_into(self.desk.find("the sheet's address field", pyatspi.ROLE_TEXT, "Address", root=sheet), wallet)
        self.desk.shows(network, root=sheet, limit=120)
        # Grown to the networks it found, the sheet still lies inside the screen.
        self.desk.expect_inside("Add a wallet", "the add-wallet sheet")
        add = self.desk.find("the sheet's Add and Read", pyatspi.ROLE_PUSH_BUTTON, "Add and Read", root=sheet)
        wait_for("Add and Read enabled", lambda: add.getState().contains(pyatspi.STATE_ENABLED))
        self.desk.press(add)
        wait_for("the sheet closed", lambda: not showing(sheet))

    def satellites_hold_the_day(self):
        answer = self.desk.intents("can-i-trade")
        if not answer.startswith("Stop "):
            raise StepFailed(f"quarvenix-intents can-i-trade answered {answer!r} while the stop holds")
        status = self.desk.host({"type": "status"})
        if status.get("stop") is not True:
            raise StepFailed(f"the host's status does not hold the stop: {status}")
        gate = self.desk.host({"type": "gate", "url": LINK})
        if gate.get("hold") is not True:
            raise StepFailed(f"the host's gate lets a buy through while the stop holds: {gate}")
        return answer

    # ---- the steps -------------------------------------------------------------------------

    def step_programs_answer_help(self):
        """Every program as installed answers --help with its usage and --version with its
        version, and ends, whatever the desktop (the window program starts no window)."""
        for program in PROGRAMS:
            name = os.path.basename(program)
            for option, wanted in (("--help", "usage"), ("--version", name + " ")):
                try:
                    done = subprocess.run([os.path.join(self.desk.prefix, program), option], env=self.desk.env,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                          timeout=30)
                except subprocess.TimeoutExpired:
                    raise StepFailed(f"{name} {option} did not end within 30 s")
                said = done.stdout.decode(errors="replace")
                answered = wanted in said.lower() if option == "--help" else said.startswith(wanted)
                if done.returncode != 0 or not answered:
                    raise StepFailed(f"{name} {option} ended with {done.returncode} saying {said[:200]!r}")

    def step_first_window(self):
        """The program as installed opens its window on the welcome, inside the screen."""
        self.start()
        self.desk.find("the welcome's sample button", pyatspi.ROLE_PUSH_BUTTON, "Use the Sample Trader")
        self.desk.find("the welcome's address field", pyatspi.ROLE_TEXT, "Address")
        self.desk.expect_inside("Vornacle", "the main window")

    def step_every_control_named(self):
        """Every focusable control of the window has a name a screen reader can read."""
        bad = self.desk.unnamed_controls()
        if bad:
            raise StepFailed(f"{len(bad)} focusable controls without a name: " + "; ".join(bad[:20]))

    def step_review_of_wallets_and_file(self):
        """The trader's two wallets and their exchange file: the review of all three appears.
        The sheet, the file dialog and the import's message box closed with the window
        manager's close each leave the window taking input."""
        sheet = self.opened("File", "Add Wallet…", "the add-wallet sheet")
        self.closed_by_manager(sheet, "Add a wallet", "the add-wallet sheet")
        # Each wallet from the wallets menu's sheet, once it has found the wallet's networks.
        for wallet, network, count in ((self.origins["QX_WORLD_EVM_WALLET"], "Ethereum", 1),
                                       (self.origins["QX_WORLD_SOLANA_WALLET"], "Solana", 2)):
            self.add_wallet(wallet, network)
            self.desk.shows(f"{count} wallet", limit=180)
        # The file dialog opens in the home folder, not in the program's working folder.
        dialog = self.opened("File", "Import Trades from File…", "the import's file dialog")
        if self.look_in(dialog) != os.environ["HOME"]:
            raise StepFailed(f"the import's file dialog opens in {self.look_in(dialog)!r}, not the home folder")
        self.closed_by_manager(dialog, None, "the import's file dialog")
        # The exchange's file, chosen in the file dialog as a person chooses it.
        self.desk.choose("File", "Import Trades from File…")
        self.desk.pick_file(self.origins["QX_WORLD_CSV"], "Import")
        alert = self.desk.window(name="Import")
        said = " ".join(self.desk.texts(alert))
        # The file's rows are fills, which the review pairs into trades: the confirmation counts
        # them as fills.
        fills, file_closed = file_trades(self.origins["QX_WORLD_CSV"])
        if f"{fills} fills from Coinbase" not in said:
            raise StepFailed(f"the import's confirmation says {said!r}; the file holds {fills} fills")
        self.closed_by_manager(alert, "Import", "the import's message box")
        # The trades list holds the wallets' trades and the file's.
        self.desk.choose("View", "Trades")
        self.expect_listed({"PEPE", "WOJAK", "MOON", "UNI", "DOGE"}, "the trades list")
        self.closed = self.counts_agree(file_closed + int(self.origins["QX_WORLD_WALLET_CLOSED"]))
        # The positions still held: one from each wallet, and the file's two coin buys.
        self.desk.choose("View", "Open Positions")
        self.expect_listed({"MOG", "FROG"}, "the open positions")
        self.open = int(self.desk.shows(" open · ").split()[0])

    def counts_agree(self, expected):
        """The Trades page's line, its bar and the overview count one set of trades: the closed
        round trips of the file and the wallets, with one result for them in the line and the
        bar, and the overview's counted and not counted trades adding up to them."""
        line = re.compile(r"^(\d[\d,]*) closed · (.+) · all time$")

        def read():
            subtitle = next((plain(t) for t in self.desk.texts() if line.match(plain(t))), None)
            bar = next((plain(n.name) for n in self.desk.find_all(None, contains=" trades, ")
                        if plain(n.name).startswith("All ")), None)
            if not subtitle or not bar:
                return None
            count, result = line.match(subtitle).groups()
            if int(count.replace(",", "")) != expected:
                return None
            return subtitle, bar, int(count.replace(",", "")), result
        subtitle, bar, count, result = wait_for(f"the Trades page's line counting {expected} closed trades", read, 180)
        parts = bar.split(", ")
        print(f"   trades: {subtitle!r} · bar {bar[:80]!r}")
        if parts[0] != f"All {count} trades" or parts[1] != result:
            raise StepFailed(f"the Trades page says {subtitle!r} above a bar of {bar!r}")
        self.desk.choose("View", "Overview")
        overview = re.compile(r"^3 wallets · (\d+) trades?(?: · (\d+) not counted)?$")
        said = plain(self.desk.shows(" wallets · "))
        counted = overview.match(said)
        if not counted or int(counted.group(1)) + int(counted.group(2) or 0) != count:
            raise StepFailed(f"the overview says {said!r} of the {count} closed trades the Trades page lists")
        print(f"   overview: {said!r}")
        self.desk.choose("View", "Trades")
        return count

    def step_figures_agree(self):
        """Every figure the window showed over the day had one value at a time wherever it stood
        (the window's own check, kept in its figures file)."""
        path = os.path.join(self.work, "figures.txt")
        if not os.path.exists(path):
            raise StepFailed("the window kept no figures file")
        with open(path) as f:
            lines = f.read().splitlines()
        looks = int(lines[0].split()[1]) if lines and lines[0].startswith("looks ") else 0
        keys = int(lines[1].split()[1]) if len(lines) > 1 and lines[1].startswith("keys ") else 0
        faults = [line for line in lines if line.startswith("FAIL ")]
        print(f"   figures: {looks} looks, {keys} keys at the last one, {len(faults)} shown with two values")
        if looks == 0:
            raise StepFailed("the window never looked at its figures")
        if faults:
            raise StepFailed(f"{len(faults)} figures shown with two values at once: " + "; ".join(faults[:5]))

    def expect_listed(self, symbols, where):
        def listed():
            entries = [entry for shown in self.desk.lists() for entry in self.desk.rows(shown)]
            words = {w for entry in entries for w in entry.replace("/", " ").replace(",", " ").split()}
            return symbols <= words and entries
        return wait_for(f"{sorted(symbols)} in {where}", listed, 120)

    def step_one_token_every_door(self):
        """One token checked at every door: the command bar offers its check; the session bus's
        check service (the window's card), the intents program and the browser's host give one
        verdict."""
        # Ctrl+K and the link pasted: the command bar offers the check as its first entry.
        self.main_window().queryComponent().grabFocus()
        self.desk.keys("ctrl+k")
        bar = self.desk.find("the command bar's field", pyatspi.ROLE_TEXT, "Search")
        self.desk.type_into(bar, LINK)
        self.desk.find("the command bar's check entry", None, contains="Check ")
        self.desk.keys("Escape")
        # The bus's check service, called as a desktop's text service calls it.
        bus = self.bus_check(LINK)
        examined = self.desk.intents("examine", LINK)
        check = self.desk.host({"type": "check", "url": LINK})
        headline = check.get("headline", "")
        first = examined.splitlines()[0] if examined else ""
        verdicts = {"bus": bus, "intents": first, "host": headline}
        print("   verdicts:", verdicts)
        if not headline or check.get("ok") is not True:
            raise StepFailed(f"the host gave no verdict: {check}")
        if first != headline or headline not in bus:
            raise StepFailed(f"the doors disagree: {verdicts}")
        self.verdict = headline
        self.clipboard_door(check.get("tone") == "ok")

    def bus_check(self, link):
        """The session bus's token check, called as a desktop's text service calls it: the
        selection's first line names the token."""
        out = subprocess.run(["gdbus", "call", "--session", "--dest", os.environ["QX_E2E_APP_ID"], "--object-path",
                              "/Services", "--method", "app.quarvenix.Services.checkToken", "  " + link + "\nmore"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if out.returncode != 0:
            raise StepFailed(f"the check service failed: {out.stderr.decode()}")
        return out.stdout.decode().strip()

    def check_cards(self):
        return [w for w in self.desk.windows() if showing(w) and w.getRole() != pyatspi.ROLE_FRAME
                and (w.name or "").startswith("Check ")]

    def clipboard_door(self, allowed):
        """The clipboard: with "Check copied token links" on, the link copied while another
        program is in front opens the check card, with the other doors' verdict: the card's
        banner allows the buy exactly when the host's check does."""
        self.setting("Notifications", "Check copied token links")
        # The card the bus's check opened is closed first, as a trader closes it. The cards are
        # listed again at each look: a card's window closes and opens anew (a card that closes
        # by itself, a door that opens the card again), so a window listed a moment before can
        # be gone, and its Close with it.
        def closed():
            cards = self.check_cards()
            for card in cards:
                close = next(iter(self.desk.find_all(pyatspi.ROLE_PUSH_BUTTON, "Close", root=card)), None)
                if close is not None:
                    self.desk.press(close)
            return not cards
        wait_for("every check card closed by its Close", closed)
        self.put_away()
        # As a browser copies a page's address.
        self.desk.copy(LINK)
        card = wait_for("the check card of the copied link", lambda: next(iter(self.check_cards()), None), 120)
        # The banner's words for each verdict of the trader's rules.
        wanted = {"Your rules allow it"} if allowed else {"Wait", "Do not buy"}
        others = {"Your rules allow it", "Wait", "Do not buy"} - wanted
        seen = [""]

        def verdict():
            # Each time from the windows shown: a card is built again as its check's stages answer.
            said = [t for shown in self.check_cards() for t in self.desk.texts(shown)]
            if said:
                seen[0] = " · ".join(said)
            if others & set(said):
                raise StepFailed(f"the copied link's card says {seen[0]!r}; the host's check "
                                 f"{'allows' if allowed else 'holds'} the buy")
            # Held by the trader's own stop, which no rule line explains: the card says why
            # in the other doors' words.
            if not allowed and "You set a stop" in self.verdict:
                plain = [t.replace("\u00a0", " ") for t in said]
                if not any(self.verdict in t for t in plain):
                    return None
            return wanted & set(said)
        shown = wait_for(f"the card's verdict ({' or '.join(sorted(wanted))})", verdict)
        print("   clipboard card:", card.name, "·", ", ".join(shown), "·", seen[0][:120])
        self.desk.stop_copying()
        self.bring_back()

    def put_away(self):
        """The main window put away, as a trader turns to another program; waited for until
        the program itself knows it is no longer in front (a copy made before it knows is one
        made inside it)."""
        main = self.main_window()
        self.window_id = wait_for("the window in front", self.desk.active_window)
        self.desk.minimize(self.window_id)
        wait_for("the program no longer in front", lambda: not main.getState().contains(pyatspi.STATE_ACTIVE), 30)

    def bring_back(self):
        subprocess.run(["xdotool", "windowactivate", self.window_id], env=self.desk.env, check=True)
        wait_for("the window back in front", lambda: self.main_window().getState().contains(pyatspi.STATE_ACTIVE), 30)

    def step_stop_with_a_review(self):
        """Stop for Today from the menu over the trader's review: the standing panel, the menu,
        the intents program and the host hold the day."""
        self.setting("Browsers", "Check buys before signing")
        self.desk.choose("File", "Stop for Today")
        wait_for("File › End Stop… offered", lambda: self.desk.menu_item("File", "End Stop…").getState()
                 .contains(pyatspi.STATE_ENABLED))
        panel = self.standing_panel()
        if panel.name != "End Stop…":
            raise StepFailed(f"the standing panel offers {panel.name!r} while the stop holds")
        self.desk.shows("You set a stop at")
        self.desk.keys("Escape")
        self.satellites_hold_the_day()
        check = self.desk.host({"type": "check", "url": LINK})
        if check.get("tone") == "ok":
            raise StepFailed(f"the browser's check lets the token through while the stop holds: {check}")
        # The End Stop box closed with the window manager's close ends nothing.
        box = self.opened("File", "End Stop…", "the End Stop box")
        self.closed_by_manager(box, None, "the End Stop box")
        if not self.desk.menu_item("File", "End Stop…").getState().contains(pyatspi.STATE_ENABLED):
            raise StepFailed("closing the End Stop box with the window manager's close ended the stop")

    def step_export(self):
        """The trades exported as CSV and as JSON through the save dialog, and read back: every
        trade the window lists is in both files."""
        import csv
        # The save dialog opens in the folder the trader chose a file in last, the exchange
        # file's; closed with the window manager's close, it saves nothing and leaves the window
        # taking input.
        dialog = self.opened("File", "Export Trades…", "the export's save dialog")
        last = os.path.dirname(self.origins["QX_WORLD_CSV"])
        if self.look_in(dialog) != last:
            raise StepFailed(f"the export's save dialog opens in {self.look_in(dialog)!r}, not {last!r}, "
                             "where the last file was chosen")
        self.closed_by_manager(dialog, "Export Trades", "the export's save dialog")
        for kind in ("CSV", "JSON"):
            path = os.path.join(self.work, "exports", "trades." + kind.lower())
            os.makedirs(os.path.dirname(path), exist_ok=True)
            self.desk.choose("File", "Export Trades…")
            dialog = self.desk.window(name="Export Trades")
            if kind == "JSON" and self.look_in(dialog) != os.path.dirname(path):
                raise StepFailed(f"the save dialog opens in {self.look_in(dialog)!r}, not the folder chosen last")
            if kind == "JSON":
                # The format's choice reads as what it holds.
                combo = self.desk.find("the format choice", pyatspi.ROLE_COMBO_BOX, "CSV", root=dialog)
                # Chosen from its list of choices, as a screen reader's user picks one.
                choices = combo.getChildAtIndex(0)
                names = [choices.getChildAtIndex(i).name for i in range(choices.childCount)]
                if "JSON" not in names:
                    raise StepFailed(f"the format choice offers {names}")
                # Its list opened, and the next choice taken with the keys.
                self.desk.press(combo)
                wait_for("the format's list open", lambda: showing(choices), 20)
                self.desk.keys("Down")
                self.desk.keys("Return")
                wait_for("JSON chosen", lambda: "JSON" in (combo.name + text_of_field(combo)))
            self.desk.pick_file(path, "Save", dialog)
            wait_for(f"the {kind} file", lambda: os.path.exists(path) and os.path.getsize(path) > 0)
            with open(path) as f:
                text = f.read()
            if kind == "CSV":
                rows = list(csv.DictReader(text.splitlines()))
            else:
                data = json.loads(text)
                rows = data if isinstance(data, list) else data.get("trades", [])
            symbols = {str(v) for row in rows for v in row.values() if isinstance(v, str)}
            for symbol in ("PEPE", "WOJAK", "MOON", "MOG", "FROG"):
                if not any(symbol == v or v.startswith(symbol) for v in symbols):
                    raise StepFailed(f"{symbol} is not in the exported {kind}")
            if len(rows) != self.closed + self.open:
                raise StepFailed(f"the {kind} holds {len(rows)} trades; the window lists {self.closed} closed "
                                 f"and {self.open} open")

    def step_tray_holds_the_stop(self):
        """Under a tray host, with no review (every origin refuses every read): the stop set from
        the menu, the tray item opens the day's standing with it, and the satellites hold it."""
        field = self.desk.find("the welcome's address field", pyatspi.ROLE_TEXT, "Address")
        self.desk.type_into(field, self.origins["QX_WORLD_EVM_WALLET"])
        self.desk.press(self.desk.find("the welcome's Start button", pyatspi.ROLE_PUSH_BUTTON, "Start"))
        self.desk.shows("can't build the report", limit=120)
        self.setting("Browsers", "Check buys before signing")
        self.desk.choose("File", "Stop for Today")
        wait_for("File › End Stop… offered", lambda: self.desk.menu_item("File", "End Stop…").getState()
                 .contains(pyatspi.STATE_ENABLED))
        # The tray host's window, found by its class; its icons stand in a row in it.
        def tray_host():
            for how in (["--class", "trayer"], ["--classname", "trayer"], ["--name", "^panel$"]):
                found = subprocess.run(["xdotool", "search", "--onlyvisible"] + how, stdout=subprocess.PIPE,
                                       env=self.desk.env).stdout.split()
                for window in found:
                    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                              stdout=subprocess.PIPE, env=self.desk.env).stdout.decode()
                    values = {k: int(v) for k, v in (line.split("=", 1) for line in geometry.split() if "=" in line)
                              if v.lstrip("-").isdigit()}
                    if values.get("WIDTH", 0) >= 16 and values.get("HEIGHT", 0) >= 16:
                        return values
            return None
        host = wait_for("the tray host's window", tray_host)
        # The icons stand side by side, each some 22 pixels wide; they are pressed from the
        # right until one opens the standing panel.
        size = 22
        count = max(1, host["WIDTH"] // size)
        opened = False
        for i in range(count):
            x = host["X"] + host["WIDTH"] - size // 2 - i * size
            y = host["Y"] + host["HEIGHT"] // 2
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.desk.env, check=True)
            try:
                wait_for("the standing panel", lambda: self.desk.find_all(pyatspi.ROLE_PUSH_BUTTON, "End Stop…"), 15)
                opened = True
                break
            except StepFailed:
                self.desk.keys("Escape")
        if not opened:
            raise StepFailed(f"none of the {count} icons of the tray host opened the standing panel")
        self.desk.find("the tray panel's end control", pyatspi.ROLE_PUSH_BUTTON, "End Stop…")
        self.desk.shows("You set a stop at")
        self.satellites_hold_the_day()
        self.desk.keys("Escape")
        # One token at every door with no review: the session bus's check, the intents program
        # and the browser's host give one verdict, the stop's.
        bus = self.bus_check(LINK)
        examined = self.desk.intents("examine", LINK)
        first = examined.splitlines()[0] if examined else ""
        headline = self.desk.host({"type": "check", "url": LINK}).get("headline", "")
        verdicts = {"bus": bus, "intents": first, "host": headline}
        print("   verdicts without a review:", verdicts)
        if not first.startswith("Don't buy right now.") or headline != first or spaced(first) not in spaced(bus):
            raise StepFailed(f"the doors disagree with no review: {verdicts}")
        # Where a tray exists its switch stands, and can be turned on and off.
        self.desk.choose("Edit", "Settings…")
        settings = self.desk.window(name="Settings")
        self.desk.press(self.desk.find("the settings tab 'Notifications'", pyatspi.ROLE_PAGE_TAB, "Notifications",
                                       root=settings))
        switch = self.desk.find("the tray switch", pyatspi.ROLE_CHECK_BOX, "Show status in the tray", root=settings)
        wait_for("the tray switch offered under a tray host", lambda: switch.getState().contains(pyatspi.STATE_ENABLED))
        self.desk.close_window("Settings")
        wait_for("the settings window closed", lambda: not showing(settings))

    def rules_counts(self):
        """The Rules page's section heads as they read ("Follow 1 · In the replay and the
        panel"): the count of each state shown."""
        texts = self.desk.texts()
        counts = {}
        for i, t in enumerate(texts[:-1]):
            if t in ("Follow", "Test") and texts[i + 1].isdigit():
                counts.setdefault(t, int(texts[i + 1]))
        return counts

    def counts_become(self, wanted, what):
        return wait_for(f"the Rules page's heads to read {wanted} {what}",
                        # A state no rule is in has no head.
                        lambda: all(self.rules_counts().get(k, 0) == v for k, v in wanted.items()))

    def follow(self, rule):
        """Opens a rule from its row on the Rules page and chooses Follow in its inspector."""
        self.desk.press(self.desk.find(f"the rule row {rule!r}", pyatspi.ROLE_PUSH_BUTTON, rule))

        def segment():
            # The inspector is built again after each change: its control is looked up anew.
            control = next(iter(self.desk.find_all(pyatspi.ROLE_PANEL, rule)), None)
            return control and next(
                (n for n in self.desk.find_all(pyatspi.ROLE_PUSH_BUTTON, root=control) if n.name == "Follow"), None)
        self.desk.press(wait_for(f"the Follow segment of {rule!r}", segment))
        wait_for(f"{rule!r} followed", lambda: (lambda n: n and n.getState().contains(pyatspi.STATE_SELECTED))(segment()))

    def step_rules_follow_and_undo(self):
        """The Rules page: every control named; two rules followed from their inspector, each
        told by the undo toast and counted in the page's heads; Edit › Undo takes the second back."""
        # Alerts are wanted before any rule is followed: the first look of the standing
        # watch (and the week's notice) happens then.
        self.setting("Notifications", "Send notifications about your rules")
        self.desk.choose("View", "Rules")
        before = wait_for("the Rules page's heads", lambda: (lambda c: len(c) == 2 and c)(self.rules_counts()))
        bad = self.desk.unnamed_controls()
        if bad:
            raise StepFailed(f"{len(bad)} focusable controls of the Rules page without a name: " + "; ".join(bad[:20]))
        if before["Test"] < 2:
            raise StepFailed(f"the Rules page has no two rules in test to follow: {before}")
        first, second = "Position age on Coinbase", "Entry filter on Coinbase"
        self.follow(first)
        # Without a tray the first rule followed shows in the standing panel the window opens,
        # and the toast says so; no word of the page and its inspector names a tray.
        self.desk.shows(f"{first}: Follow. Vornacle shows it in the standing panel")
        said = self.tray_words()
        if said:
            raise StepFailed("the Rules page names a tray on a desktop without one: " + "; ".join(said[:10]))
        self.counts_become({"Follow": before["Follow"] + 1, "Test": before["Test"] - 1}, f"after following {first}")
        self.follow(second)
        self.desk.shows(f"{second}: Follow")
        self.counts_become({"Follow": before["Follow"] + 2, "Test": before["Test"] - 2}, f"after following {second}")
        # The sidebar lists the followed rules by their short names.
        self.desk.find("the sidebar's followed rule", None, contains=second.split(" on ")[0])
        self.desk.choose("Edit", "Undo")
        self.counts_become({"Follow": before["Follow"] + 1, "Test": before["Test"] - 1}, "after the undo")
        self.followed = first

    def step_position_note_and_undo(self):
        """Open positions: the position the followed rule flags opens its card; a note written
        in its decision field and kept clears the decision in the card and the list; Edit › Undo
        brings the decision back."""
        self.desk.choose("View", "Open Positions")
        positions = wait_for("the open positions list", lambda: next(
            (n for n in self.desk.lists() if n.name == "Open positions"), None))

        def row_with(words):
            return next((positions.getChildAtIndex(i) for i in range(positions.childCount)
                         if words in text_of(positions.getChildAtIndex(i))), None)
        row = wait_for("a position that needs a decision", lambda: row_with("decision necessary"), 120)
        symbol = text_of(row).split(",")[0]
        self.press_row(row, f"{symbol}'s row")
        field = wait_for(f"the decision note of {symbol}'s card", lambda: next(
            (n for n in self.desk.find_all(pyatspi.ROLE_TEXT) if (n.name or "").startswith("Why you")), None))
        self.desk.shows("Hold it, or sell in your wallet")
        note = "Staking it for the month"
        self.desk.type_into(field, note)
        self.desk.press(self.desk.find("the card's Keep It", pyatspi.ROLE_PUSH_BUTTON, "Keep It"))
        self.desk.shows(f"Note added to {symbol}")
        self.desk.shows("Note added. No action needed.")
        wait_for(f"{symbol}'s row keeping the note", lambda: row_with(f"you keep it: {note}"))
        self.desk.choose("Edit", "Undo")
        self.desk.shows("Hold it, or sell in your wallet")
        wait_for(f"{symbol}'s row asking again", lambda: (lambda r: r is not None and symbol in text_of(r))(
            row_with("decision necessary")))
        wait_for("the note field emptied", lambda: text_of_field(field) == "")

    def step_alert_comes_back(self):
        """An alert of the day reaches the notification server; its action, taken there, brings
        the put-away window back."""
        wait_for("a notification shown", lambda: self.desk.notifications_shown() > 0, 180)
        main = self.main_window()
        self.put_away()
        # The notification's own action, as a click on it takes it.
        subprocess.run(["dunstctl", "action", "0"], env=self.desk.env, check=True)
        wait_for("the window back in front", lambda: main.getState().contains(pyatspi.STATE_ACTIVE))
        wait_for("the window showing", lambda: showing(main))
        # Closed, it goes into the server's history, where its words are read.
        subprocess.run(["dunstctl", "close-all"], env=self.desk.env, check=True)
        told = wait_for("the notification in the server's history", lambda: next(
            (n for n in self.desk.notifications() if n.get("appname") == "Vornacle"), None))
        print("   notification:", {k: told.get(k) for k in ("summary", "body")})
        if not told.get("summary"):
            raise StepFailed(f"the notification has no title: {told}")
        self.told = told

    def step_weekly_review(self):
        """The week the notification told of (the fixture world gives the last finished week
        a trade whatever the weekday): the overview offers its review with the notification's
        title, and the Weekly Review opens on its trades."""
        title = self.told["summary"]
        self.desk.choose("View", "Overview")
        if title.endswith("no trades"):
            raise StepFailed(f"the week's notification counts no trades in a week the world traded in ({title!r})")
        self.desk.shows(title)
        self.desk.press(self.desk.find("the overview's Start Review", pyatspi.ROLE_PUSH_BUTTON, "Start Review"))
        review = self.desk.window(name="Weekly Review")
        self.desk.shows("Add tags", root=review)
        texts = self.desk.texts(review)
        traded = {"ETH", "AVAX", "LINK", "DOGE", "UNI", "SOL", "PEPE", "WOJAK", "MOON"}
        listed = traded & {w.strip(",") for t in texts + [text_of(r) for l in self.desk.lists(review) for r in
                                                             (l.getChildAtIndex(i) for i in range(l.childCount))]
                           for w in t.split()}
        print(f"   weekly review: {title!r}: {sorted(listed)}")
        if not listed:
            raise StepFailed(f"the Weekly Review of {title!r} lists none of the week's trades: {texts[:30]}")
        self.closed_by_manager(review, "Weekly Review", "the Weekly Review")

    def step_film_room(self):
        """A closed trade's inspector plays its day: the Film Room opens on that day, with the
        day's trades as its lanes."""
        self.desk.choose("View", "Trades")
        def trade_row():
            # The first trade in view: a day's rows follow its head ("Tuesday, Dec 29, 5 trades closed, …").
            for shown in self.desk.lists():
                for i in range(shown.childCount):
                    row = shown.getChildAtIndex(i)
                    words = text_of(row).split(", ")
                    if showing(row) and len(words) > 3 and not words[0].startswith(WEEKDAYS) and words[0].isupper():
                        return row
            return None
        row = wait_for("a trade in the trades list", trade_row)
        said = text_of(row)
        symbol = said.split(", ")[0]
        self.press_row(row, f"{symbol}'s row")
        play = self.desk.find("the inspector's Play This Day", pyatspi.ROLE_PUSH_BUTTON, "Play This Day")
        wait_for("Play This Day enabled", lambda: play.getState().contains(pyatspi.STATE_ENABLED))
        self.desk.press(play)
        film = self.desk.window(name="Film Room")
        texts = wait_for("the Film Room's day", lambda: (lambda t: any(" trade" in x and "·" in x for x in t) and t)(
            self.desk.texts(film)))
        print("   film room:", texts[:2], "·", said)
        if symbol not in texts:
            raise StepFailed(f"the Film Room of {symbol}'s day shows {texts[:30]}")
        # The day played is the day of the buy, which the button's help names ("Replay trades
        # for Dec 28, 2026 with your rules."); the row shows the sale's, a later day for a
        # trade held over midnight.
        hint = (play.description or "").replace("\u00a0", " ")
        if not hint.startswith("Replay trades for ") or " with your rules" not in hint:
            raise StepFailed(f"Play This Day names no day in its help: {hint!r}")
        month, day = hint[len("Replay trades for "):].split(",")[0].split()[:2]
        if month not in MONTHS:
            raise StepFailed(f"Play This Day's help names no day: {hint!r}")
        if not any(x.startswith(tuple(WEEKDAYS)) and MONTHS[month] in x and f" {day}," in x for x in texts):
            raise StepFailed(f"the Film Room's title is not the day {symbol} was bought ({hint}; {said}): {texts[:3]}")
        # The day as the list heads it ("Tuesday, Dec 29, 5 trades closed, −$900, …"), for the journal.
        title = next(x for x in texts if x.startswith(tuple(WEEKDAYS)))
        self.day_shown = (title, next((text_of(n) for shown in self.desk.lists() for n in
                                       (shown.getChildAtIndex(i) for i in range(shown.childCount))
                                       if text_of(n).startswith(title.split(" ")[0] + " " + month + " " + day + ",")),
                                      None))
        self.closed_by_manager(film, "Film Room", "the Film Room")

    def step_journal(self):
        """Settings › Journal: a folder chosen in the folder dialog and every day exported; the
        pages are the days of the trader's trades, each with its tokens. The tab names no
        tray on a desktop without one."""
        folder = os.path.join(self.work, "journal")
        os.makedirs(folder, exist_ok=True)
        self.desk.choose("Edit", "Settings…")
        settings = self.desk.window(name="Settings")
        self.desk.press(self.desk.find("the settings tab 'Journal'", pyatspi.ROLE_PAGE_TAB, "Journal", root=settings))
        self.desk.shows("A row in the standing panel", root=settings)
        said = self.tray_words(settings)
        if said:
            raise StepFailed("the Journal tab names a tray on a desktop without one: " + "; ".join(said))
        choose = self.desk.find("Choose Folder…", pyatspi.ROLE_PUSH_BUTTON, "Choose Folder…", root=settings)
        # The folder dialog closed with the window manager's close chooses nothing.
        dialog = self.opened(None, None, "the journal's folder dialog", by=choose)
        self.closed_by_manager(dialog, None, "the journal's folder dialog")
        if self.desk.find_all(pyatspi.ROLE_PUSH_BUTTON, "Export All Days", root=settings)[0].getState().contains(
                pyatspi.STATE_ENABLED):
            raise StepFailed("the folder dialog closed by the window manager chose a folder")
        self.desk.press(choose)
        self.desk.pick_file(folder, "Choose")
        export = self.desk.find("Export All Days", pyatspi.ROLE_PUSH_BUTTON, "Export All Days", root=settings)
        wait_for("Export All Days enabled", lambda: export.getState().contains(pyatspi.STATE_ENABLED))
        self.desk.press(export)
        outcome = self.desk.shows("Vornacle wrote ", root=settings, limit=120)
        pages = sorted(n for n in os.listdir(folder) if n.endswith(".md"))
        print(f"   journal: {outcome} ({', '.join(pages)})")
        if f"wrote {len(pages)} page" not in outcome:
            raise StepFailed(f"the journal's outcome says {outcome!r}; the folder holds {pages}")
        text = ""
        for page in pages:
            with open(os.path.join(folder, page)) as f:
                text += f.read()
        for symbol in ("PEPE", "WOJAK", "MOON", "UNI"):
            if f"| {symbol} |" not in text:
                raise StepFailed(f"no journal page lists {symbol}: {pages}")
        # The film room's day: its page says what the trades list's head of that day says.
        title, head = self.day_shown
        weekday, month_day, year = title.split(", ")
        month = next(k for k, v in MONTHS.items() if v == month_day.split()[0])
        name = f"{year}-{list(MONTHS).index(month) + 1:02d}-{int(month_day.split()[1]):02d}.md"
        if name not in pages:
            raise StepFailed(f"no journal page for {title}: {pages}")
        with open(os.path.join(folder, name)) as f:
            page = f.read()
        # The window keeps a figure's sign with its digits (U+2060); a page is plain text. The
        # head counts the trades sold that day ("5 trades closed"), as the page does.
        trades, result = head.split(", ")[2], head.split(", ")[3].replace("\u2060", "")
        if f"Trading on {title}" not in page or f"{trades}, " not in page or f"Result: {result}." not in page:
            raise StepFailed(f"the journal's page of {title} does not say the list's {head!r}: {page[:400]!r}")
        self.closed_by_manager(settings, "Settings", "Settings")

    # ---- the run "windows": every window of the program on the screen it has ----------------

    def step_sample_window(self):
        """The sample trader's review in the main window, which lies inside the screen."""
        self.start()
        self.desk.press(self.desk.find("the welcome's sample button", pyatspi.ROLE_PUSH_BUTTON, "Use the Sample Trader"))
        self.desk.find("the sidebar's trades", pyatspi.ROLE_CHECK_BOX, "Trades", limit=180)
        self.desk.expect_inside(self.main_window().name, "the main window over a review")

    def step_every_window_inside_and_closed(self):
        """Every window and dialog the menus open lies inside the screen; each closed with the
        window manager's close leaves the main window taking input: Settings on each of its
        tabs and the dialogs they open, the keyboard shortcuts, Report a Problem, About, the
        add-wallet sheet, the import's file dialog, the own-rules editor, the share card and
        the Film Room."""
        for menu, item, title in (("Help", "Keyboard Shortcuts", "Keyboard Shortcuts"),
                                  ("Help", "Report a Problem…", "Report a Problem"),
                                  ("Help", "About Vornacle", "About Vornacle"),
                                  ("File", "Add Wallet…", "Add a wallet"),
                                  ("File", "Import Trades from File…", None),
                                  ("File", "Write Your Own Rules…", None),
                                  ("File", "Share Card…", None)):
            what = f"{menu} › {item}"
            self.closed_by_manager(self.opened(menu, item, what), title, what)
        # Settings, on each tab as the trader goes through them, and what they open.
        settings = self.opened("Edit", "Settings…", "Settings")
        for tab in ("Data", "Second Opinion", "Notifications", "Journal", "Browsers", "Vault"):
            self.desk.press(self.desk.find(f"the settings tab {tab!r}", pyatspi.ROLE_PAGE_TAB, tab, root=settings))
            # The window takes the tab's height once the tab is built.
            wait_for(f"the tab {tab!r} built", lambda: self.desk.settled(settings), 30, every=0.5)
            self.desk.expect_inside("Settings", f"Settings on its tab {tab!r}")
            if tab == "Journal":
                choose = self.desk.find("Choose Folder…", pyatspi.ROLE_PUSH_BUTTON, "Choose Folder…", root=settings)
                folder = self.opened(None, None, "the journal's folder dialog", by=choose)
                if self.look_in(folder) != os.environ["HOME"]:
                    raise StepFailed(f"the journal's folder dialog opens in {self.look_in(folder)!r}, not the home folder")
                self.closed_by_manager(folder, None, "the journal's folder dialog")
                self.desk.press(self.desk.find(f"the settings tab {tab!r}", pyatspi.ROLE_PAGE_TAB, tab, root=settings))
        self.closed_by_manager(settings, "Settings", "Settings")
        # The Film Room, from a trade's inspector.
        self.page("Trades")
        shown = wait_for("the trades list", lambda: next((n for n in self.desk.lists() if n.name == "Trades"), None))
        row = wait_for("a trade's row", lambda: next(
            (shown.getChildAtIndex(i) for i in range(shown.childCount) if shown.getChildAtIndex(i).queryAction().nActions),
            None))
        self.press_row(row, "a trade's row")
        play = self.desk.find("the inspector's Play This Day", pyatspi.ROLE_PUSH_BUTTON, "Play This Day")
        wait_for("Play This Day enabled", lambda: play.getState().contains(pyatspi.STATE_ENABLED))
        self.desk.press(play)
        film = self.desk.window(name="Film Room")
        self.closed_by_manager(film, "Film Room", "the Film Room")

    def step_a_window_destroyed_from_outside(self):
        """A dialog whose window another X client destroys (no window manager's close) goes,
        and the main window takes input again; opened again, it shows."""
        for attempt in ("first", "again"):
            box = self.opened("Help", "About Vornacle", f"About Vornacle, {attempt}")
            xid = self.desk.expect_inside("About Vornacle", "About Vornacle")
            subprocess.run(["xdotool", "windowclose", xid], env=self.desk.env, check=True)
            wait_for(f"About Vornacle gone after its window was destroyed ({attempt})", lambda: not showing(box), 30)
            self.main_takes_input("About Vornacle's window destroyed")

    def step_every_page_named_without_a_tray(self):
        """Every page of the sidebar, opened by its row's accessibility action: each focusable
        control and container is named, and no word names a tray on a desktop without one.
        Settings' tray switch shows off and cannot be turned on there."""
        main = self.main_window()
        for name in PAGES:
            self.page(name)
            wait_for(f"the page {name!r} built", lambda: self.desk.settled(main), 30, every=0.5)
            bad = self.desk.unnamed_controls(main)
            if bad:
                raise StepFailed(f"{len(bad)} focusable controls of the page {name!r} without a name: " + "; ".join(bad[:20]))
            said = self.tray_words(main)
            if said:
                raise StepFailed(f"the page {name!r} names a tray on a desktop without one: " + "; ".join(said[:10]))
        self.desk.choose("Edit", "Settings…")
        settings = self.desk.window(name="Settings")
        self.desk.press(self.desk.find("the settings tab 'Notifications'", pyatspi.ROLE_PAGE_TAB, "Notifications",
                                       root=settings))
        switch = self.desk.find("the tray switch", pyatspi.ROLE_CHECK_BOX, "Show status in the tray", root=settings)
        state = switch.getState()
        if state.contains(pyatspi.STATE_ENABLED) or state.contains(pyatspi.STATE_CHECKED):
            raise StepFailed("the tray switch is on or can be turned on on a desktop without a tray")
        self.desk.shows("This desktop has no tray", root=settings)
        self.desk.close_window("Settings")
        wait_for("the settings window closed", lambda: not showing(settings))

    def step_rows_open_from_keys_and_reader(self):
        """A row of every list opens by its accessibility action ("Press") and from the keys
        (the arrows move the row and open it, Return opens it): trades, open positions, rules
        and habits."""
        main = self.main_window()

        def list_named(name):
            return wait_for(f"the list {name!r}", lambda: next((n for n in self.desk.lists() if n.name == name), None))

        def rows_of(shown):
            return [shown.getChildAtIndex(i) for i in range(shown.childCount)]

        def openable(shown):
            return [r for r in rows_of(shown) if r.queryAction().nActions > 0]

        def selected(shown):
            rows = openable(shown)
            return next((i for i, r in enumerate(rows) if r.getState().contains(pyatspi.STATE_SELECTED)), None)

        for page, name, opened in (("Trades", "Trades", lambda: self.desk.find_all(pyatspi.ROLE_PUSH_BUTTON, "Play This Day")),
                                   ("Open positions", "Open positions",
                                    lambda: self.desk.find_all(None, contains="Open since"))):
            self.page(page)
            shown = list_named(name)
            rows = wait_for(f"rows that open in {name!r}", lambda: openable(shown))
            second = min(1, len(rows) - 1)
            self.press_row(rows[second], f"a row of {name!r}")
            wait_for(f"the row of {name!r} opened by its action", opened)
            # Asked of the list again each time: a live price redraws the list, and the row's
            # accessible object read before it is then gone.
            wait_for(f"the row of {name!r} read as selected", lambda: selected(shown) == second)
            # From the keys: Escape closes the row, Return opens the row again, and Down
            # moves to the next one and opens it.
            shown.queryComponent().grabFocus()
            wait_for(f"the focus in {name!r}", lambda: shown.getState().contains(pyatspi.STATE_FOCUSED), 20)
            self.desk.keys("Escape")
            wait_for(f"the row of {name!r} closed by Escape", lambda: not opened())
            self.desk.keys("Return")
            wait_for(f"a row of {name!r} opened by Return", opened)
            at = wait_for(f"the row of {name!r} Return opened read as selected", lambda: selected(shown))
            self.desk.keys("Down")
            wanted = min(at + 1, len(openable(shown)) - 1)
            wait_for(f"the next row of {name!r} opened by Down", lambda: opened() and selected(shown) == wanted)
            self.desk.keys("Escape")

        # The rules: the list takes the keys (its rows take no focus of their own): Return opens
        # the first rule with none open, Down opens the next; a row's own action opens it too.
        self.page("All rules")
        # The page's scrolling frame reads "Rules" as well: the list is the one inside it.
        rules = wait_for("the rules list", lambda: next(
            (n for n in reversed(self.desk.find_all(None, "Rules", root=main))
             if n.getState().contains(pyatspi.STATE_FOCUSABLE)), None))
        # A rule open in its pane: an inspector, or the card of a rule followed, each closes by
        # its "Close the rule".
        inspector = lambda: self.desk.find_all(pyatspi.ROLE_PUSH_BUTTON, "Close the rule", root=main)
        rules.queryComponent().grabFocus()
        wait_for("the focus in the rules list", lambda: rules.getState().contains(pyatspi.STATE_FOCUSED), 20)
        self.desk.keys("Escape")
        wait_for("no rule open", lambda: not inspector())
        self.desk.keys("Return")
        wait_for("a rule's inspector opened by Return", inspector)
        self.desk.keys("Escape")
        wait_for("the rule's inspector closed by Escape", lambda: not inspector())
        self.desk.keys("Down")
        wait_for("a rule's inspector opened by Down", inspector)
        self.desk.keys("Escape")
        wait_for("the rule's inspector closed again", lambda: not inspector())
        self.press_row(self.desk.find("a rule's row", pyatspi.ROLE_PUSH_BUTTON, self.followed), "a rule's row")
        wait_for("the rule's inspector opened by its row's action",
                 lambda: self.desk.find_all(pyatspi.ROLE_PANEL, self.followed))
        self.desk.keys("Escape")

        # The habits: a habit's row shows its trades by its action and by Return; Down moves
        # the focus to the next habit.
        for how in ("action", "keys"):
            self.page("Habits")
            habits = wait_for("the habits that show trades", lambda: [
                b for b in self.desk.find_all(pyatspi.ROLE_PUSH_BUTTON, root=main)
                if (b.description or "").startswith("Shows ") and " trade" in (b.description or "")])
            if how == "action":
                self.press_row(habits[0], "a habit's row")
            else:
                habits[0].queryComponent().grabFocus()
                wait_for("the focus on the habit's row", lambda: habits[0].getState().contains(pyatspi.STATE_FOCUSED), 20)
                if len(habits) > 1:
                    self.desk.keys("Down")
                    wait_for("the focus moved to the next habit by Down",
                             lambda: habits[1].getState().contains(pyatspi.STATE_FOCUSED), 20)
                self.desk.keys("Return")
            wait_for(f"the habit's trades shown by its {how}",
                     lambda: self.desk.find_all(pyatspi.ROLE_CHECK_BOX, "Trades", root=main)[0].getState()
                     .contains(pyatspi.STATE_CHECKED))

    def steps(self):
        if self.run == "tray":
            return [self.step_first_window, self.step_tray_holds_the_stop]
        if self.run == "windows":
            return [self.step_sample_window, self.step_every_window_inside_and_closed,
                    self.step_a_window_destroyed_from_outside]
        return [self.step_programs_answer_help, self.step_first_window, self.step_every_control_named,
                self.step_review_of_wallets_and_file, self.step_every_control_named,
                self.step_every_page_named_without_a_tray, self.step_rules_follow_and_undo,
                self.step_rows_open_from_keys_and_reader, self.step_stop_with_a_review, self.step_one_token_every_door,
                self.step_position_note_and_undo, self.step_alert_comes_back, self.step_weekly_review, self.step_export,
                self.step_film_room, self.step_journal, self.step_figures_agree]

    def main(self):
        began = time.monotonic()
        try:
            for step in self.steps():
                at = time.monotonic()
                try:
                    step()
                except StepFailed as failure:
                    shot = self.desk.screenshot(step.__name__)
                    tree = self.desk.tree(step.__name__)
                    print(f"FAIL {step.__name__}: {failure}\n   (the screen: {shot}; the tree: {tree})")
                    return 1
                except Exception:
                    print(f"FAIL {step.__name__}:")
                    traceback.print_exc()
                    return 1
                print(f"ok   {step.__name__} ({time.monotonic() - at:.1f} s): {step.__doc__.splitlines()[0]}")
            print(f"passed {len(self.steps())} steps in {time.monotonic() - began:.0f} s")
            return 0
        finally:
            self.desk.stop_program()
            if getattr(self, "world", None) is not None:
                self.world.terminate()
                self.world.wait(30)


if __name__ == "__main__":
    if sys.argv[1] == "offline":
        from offline import Offline
        sys.exit(Offline(sys.argv[1]).main())
    sys.exit(Day(sys.argv[1]).main())
