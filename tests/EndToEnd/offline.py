"""A trader's own exchange files reviewed on a computer without a network, then the network
coming back. run.sh gives this run a network of its own with nothing but the loopback device:
no route out, no answer from any resolver. The program starts pointed at a fixture world that is
not there; the trader imports a Kraken, a Binance and two Coinbase exports (its transaction
history and its Advanced fills), and the window must show their trades, results and open
positions as the files give them, with a line per page saying what waits for the network. Then the world starts and the network's default route appears, as when a
laptop joins a network: the review completes by itself and keeps what the trader did meanwhile.
usage: through day.py offline (run.sh sets up the desktop)"""

import os
import re
import subprocess
import time

import pyatspi

from day import Day, start_world
from desk import StepFailed, showing, text_of, text_of_field, wait_for

DAY = 86400


def stamp(at, form):
    return time.strftime(form, time.gmtime(at))


def trader_files(now):
    """The trader's exports, one in each exchange layout, and what they give by hand: the closed
    trades' results in dollars (fees in the quote counted, fees in a coin not: they wait for its
    price), the open positions, and the trades quoted in a coin."""
    day = (now // DAY) * DAY
    # Kraken, oldest first: 0.0039 BTC bought and 0.00417 sold in the same second. One round trip
    # of about −$0.07 before fees, 0.00027 BTC sold with no buy: oversold, counted nowhere.
    kraken = ("txid,ordertxid,pair,time,type,ordertype,price,cost,fee,vol,margin,misc,ledgers\n"
              "TQ4ZRF-7MJ6X-LD3QGN,OB5VZC-2UQ4N-7RJIXB,XXBTZUSD,2019-03-08 14:31:07.5021,buy,market,3900.1,"
              "15.21039,0.03954,0.0039,0.00000,,\n"
              "TB2NIW-3RJKL-QT7DVM,OP6HGD-XLZ2W-N4YQAC,XXBTZUSD,2019-03-08 14:31:07.5021,sell,market,3882.4,"
              "16.18961,0.04209,0.00417,0.00000,,\n")
    # Binance, newest first as it exports: SOL won, BNB lost, AVAX lost with its fees paid in BNB
    # (they wait for BNB's price), ETH and BTC bought and held, and ETH bought for BTC (quoted in a
    # coin: it waits for BTC's price). A fee in the asset bought or sold comes off its quantity.
    b = "%Y-%m-%d %H:%M:%S"
    binance_rows = [
        # Yesterday, BNB bought and 7 % more sold in one second: the sale, later, listed first.
        (day - DAY + 9 * 3600, "BNBUSDT", "SELL", "598", "0.107BNB", "63.986USDT", "0.064USDT"),
        (day - DAY + 9 * 3600, "BNBUSDT", "BUY", "600", "0.1BNB", "60USDT", "0.06USDT"),
        (day - 2 * DAY + 11 * 3600, "ETHBTC", "BUY", "0.022", "0.05ETH", "0.0011BTC", "0.00005ETH"),
        (day - 2 * DAY + 10 * 3600, "BTCUSDT", "BUY", "94000", "0.002BTC", "188USDT", "0.188USDT"),
        (day - 4 * DAY + 11 * 3600, "AVAXUSDT", "SELL", "33", "10AVAX", "330USDT", "0.00055BNB"),
        (day - 4 * DAY + 8 * 3600, "AVAXUSDT", "BUY", "36", "10AVAX", "360USDT", "0.0006BNB"),
        # Held longer than three days at whatever hour the run starts: the review's one rule, a
        # position age, is found from it, and the overview's replay is that rule's.
        (day - 4 * DAY + 6 * 3600, "ETHUSDT", "BUY", "2050", "0.2ETH", "410USDT", "0.41USDT"),
        (day - 5 * DAY + 12 * 3600, "BNBUSDT", "SELL", "590", "0.5BNB", "295USDT", "0.295USDT"),
        (day - 5 * DAY + 10 * 3600, "BNBUSDT", "BUY", "600", "0.5BNB", "300USDT", "0.3USDT"),
        (day - 6 * DAY + 15 * 3600, "SOLUSDT", "SELL", "112", "2SOL", "224USDT", "0.224USDT"),
        (day - 6 * DAY + 9 * 3600, "SOLUSDT", "BUY", "105", "2SOL", "210USDT", "0.21USDT"),
    ]
    binance = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n" + "".join(
        f"{stamp(at, b)},{pair},{side},{price},{executed},{amount},{fee}\n"
        for at, pair, side, price, executed, amount, fee in binance_rows)
    # Coinbase's transaction history, oldest first: ETH bought twice and sold whole, a send (no
    # trade), AVAX lost, SOL bought and held; yesterday ETH bought and 7 % more sold in one
    # second, the sale listed first.
    c = "%Y-%m-%d %H:%M:%S UTC"
    coinbase = ("ID,Timestamp,Transaction Type,Asset,Quantity Transacted,Price Currency,Price at Transaction,"
                "Subtotal,Total (inclusive of fees and/or spread),Fees and/or Spread,Notes\n"
                f"66e1a0,{stamp(day - 9 * DAY + 36000, c)},Buy,ETH,0.3,USD,$2000.00,$600.00,$606.00,$6.00,\n"
                f"66e1a1,{stamp(day - 8 * DAY + 36000, c)},Advanced Trade Buy,ETH,0.2,USD,$2100.00,$420.00,$424.20,$4.20,\n"
                f"66e1a2,{stamp(day - 7 * DAY + 36000, c)},Sell,ETH,-0.5,USD,$2150.00,$1075.00,$1064.25,$10.75,\n"
                f"66e1a3,{stamp(day - 6 * DAY + 36000, c)},Send,ETH,-0.01,USD,$2150.00,$21.50,$21.50,$0.00,\n"
                f"66e1a4,{stamp(day - 4 * DAY + 36000, c)},Buy,AVAX,5,USD,$35.00,$175.00,$176.75,$1.75,\n"
                f"66e1a5,{stamp(day - 4 * DAY + 43200, c)},Sell,AVAX,-5,USD,$34.00,$170.00,$168.30,$1.70,\n"
                f"66e1a6,{stamp(day - 3 * DAY + 36000, c)},Buy,SOL,3,USD,$100.00,$300.00,$303.00,$3.00,\n"
                f"66e1a8,{stamp(day - DAY + 36000, c)},Sell,ETH,-0.0107,USD,$2090.00,$22.363,$22.143,$0.22,\n"
                f"66e1a7,{stamp(day - DAY + 36000, c)},Buy,ETH,0.01,USD,$2100.00,$21.00,$21.21,$0.21,\n")
    # Coinbase's Advanced fills, a second export of the same account: yesterday, BTC bought and 7 %
    # more sold in one second, the buy listed first and the sale's trade id the lower.
    at = stamp(day - DAY + 14 * 3600, "%Y-%m-%dT%H:%M:%S.000Z")
    fills = ("portfolio,trade id,product,side,created at,size,size unit,price,fee,total,price/fee/total unit\n"
             f"default,9102,BTC-USD,BUY,{at},0.002,BTC,94000,0.94,-188.94,USD\n"
             f"default,9101,BTC-USD,SELL,{at},0.00214,BTC,93800,1.00,199.732,USD\n")
    by_hand = {
        "files": {"kraken-trades.csv": (kraken, "2 fills from Kraken."),
                  "binance-trades.csv": (binance, "11 fills from Binance."),
                  "coinbase-transactions.csv": (coinbase, "8 fills from Coinbase."),
                  "coinbase-fills.csv": (fills, "2 fills from Coinbase.")},
        # The closed trades: the four oversold ones (one a layout), Binance's SOL, BNB and AVAX,
        # Coinbase's ETH and AVAX.
        "closed": 9,
        "counted": 5,
        "oversold": 4,
        # Their result: the counted ones' (SOL 14 − 0.434, BNB −5 − 0.595, AVAX −30 with its BNB
        # fees waiting, ETH 1075 − 1020 − 20.95, AVAX −5 − 3.45), and each oversold one's, the
        # part of its sale that the buy covers: Kraken's 16.18961 × 0.0039 / 0.00417 − 15.21039
        # less its fees of 0.08163, Binance's 63.986 × 0.1 / 0.107 − 60 less 0.124, Coinbase's
        # 22.363 × 0.01 / 0.0107 − 21 less 0.43 and 200.732 × 0.002 / 0.00214 − 188 less 1.94.
        "every closed": (14 - 0.434) + (-5 - 0.595) - 30 + (1075 - 1020 - 20.95) + (-5 - 3.45)
                        + (16.18961 * 0.0039 / 0.00417 - 15.21039 - 0.08163)
                        + (63.986 * 0.1 / 0.107 - 60 - 0.124) + (22.363 * 0.01 / 0.0107 - 21 - 0.43)
                        + (200.732 * 0.002 / 0.00214 - 188 - 1.94),
        # Held: Binance's ETH and BTC (the BTC the coin-quoted buy spent waits for its price), and
        # Coinbase's SOL. Nothing of the oversold trades.
        "open": 3,
    }
    return by_hand


def dollars(text):
    """The first dollar figure of a text ("+$3.48", "−$1,020"), as a number."""
    found = re.search(r"([+\u2212-]?)\u2060?\$([0-9,]+(?:\.[0-9]+)?)", text.replace("\u00a0", " "))
    if not found:
        return None
    value = float(found.group(2).replace(",", ""))
    return -value if found.group(1) in ("\u2212", "-") else value


class Offline(Day):
    """The run "offline": the steps of a trader without a network, then with one again."""

    def steps(self):
        return [self.step_start_without_a_network, self.step_import_the_files, self.step_review_without_a_network,
                self.step_trader_acts_offline, self.step_network_comes_back]

    # ---- the steps -------------------------------------------------------------------------

    def step_start_without_a_network(self):
        """The program starts on a computer without a network, pointed at a world that is not there."""
        if os.environ.get("QX_E2E_OWN_NETWORK") != "1":
            raise StepFailed("this run has no network of its own (run.sh gives it one)")
        routes = subprocess.run(["ip", "route", "show", "default"], stdout=subprocess.PIPE, check=True).stdout
        if routes.strip():
            raise StepFailed(f"this run's network has a route out: {routes.decode()!r}")
        # The world's environment, from a start that ends at once: the ports it will serve on
        # when the network is back. Nothing else runs in this network to take them meanwhile.
        world, self.origins = start_world(self.work)
        world.terminate()
        world.wait(30)
        self.env_file = os.path.join(self.work, "world", "env")
        self.by_hand = trader_files(time.time())
        folder = os.path.join(self.work, "exports")
        os.makedirs(folder, exist_ok=True)
        for name, (text, _) in self.by_hand["files"].items():
            with open(os.path.join(folder, name), "w") as out:
                out.write(text)
        self.files = folder
        env = {k: v for k, v in self.origins.items() if k.startswith("QUARVENIX_") or k == "ETHERSCAN_API_KEY"}
        self.desk.start_program(env)
        self.desk.window(name="Vornacle")

    def step_import_the_files(self):
        """Each export picked in the file dialog imports, and says what it found."""
        for name, (_, said) in self.by_hand["files"].items():
            self.desk.choose("File", "Import Trades from File…")
            self.desk.pick_file(os.path.join(self.files, name), "Import")
            alert = self.desk.window(name="Import")
            words = " ".join(self.desk.texts(alert))
            if f"{name}: {said}" not in words:
                raise StepFailed(f"the import of {name} says {words!r}, not {said!r}")
            self.desk.press(self.desk.find("the confirmation's OK", pyatspi.ROLE_PUSH_BUTTON, "OK", root=alert))
            wait_for("the confirmation closed", lambda: not showing(alert))

    def waiting_line(self, limit=None):
        return self.desk.shows("Waiting for the network: ", limit=limit or 180)

    def step_review_without_a_network(self):
        """Offline, the window shows the files' review: the trades list, the overview's result
        and the open positions as the files give them, the oversold note, and on each page a line
        saying what waits for the network."""
        # The trades list: every closed trade of the files, and their result, the oversold ones'
        # covered parts too, as the bar and the overview count it.
        self.desk.choose("View", "Trades")
        listed = self.expect_listed({"BTC", "SOL", "BNB", "AVAX", "ETH"}, "the trades list")
        # The review of the last file may still run: the list is read until it holds every file's.
        seen = [""]

        def every_file():
            line = next((t for t in self.desk.texts() if " closed · " in t), "")
            seen[0] = line or seen[0]
            return line.startswith(f"{self.by_hand['closed']} closed · ") and line
        try:
            line = wait_for(f"{self.by_hand['closed']} closed trades", every_file, 180)
        except StepFailed:
            raise StepFailed(f"the trades list says {seen[0]!r}; the files give {self.by_hand['closed']} closed trades")
        result = dollars(line)
        print(f"   trades: {line!r}")
        if result is None or abs(result - self.by_hand["every closed"]) > 0.006:
            raise StepFailed(f"the trades list says {line!r}; the files give {self.by_hand['every closed']:+.2f}")
        trades_waiting = self.waiting_line()
        if "quoted in a coin" not in trades_waiting:
            raise StepFailed(f"the trades page's line names no trade quoted in a coin: {trades_waiting!r}")
        self.trade_rows = listed
        # The overview: the counted trades and the one the files oversold, and its note.
        self.desk.choose("View", "Overview")
        heading = self.desk.shows(" not counted", limit=60)
        counts = f"{self.by_hand['counted']} trades · {self.by_hand['oversold']} not counted"
        if counts not in heading:
            raise StepFailed(f"the overview says {heading!r}; the files give {counts!r}")
        self.desk.shows(f"In {self.by_hand['oversold']}\u00a0positions, you sold more than these wallets bought")
        # The replay's result as traded runs over every closed trade, the oversold one too.
        traded = self.as_traded()
        print(f"   overview: {heading!r}, as you traded {traded:+.2f}")
        if abs(traded - self.by_hand["every closed"]) > 0.006:
            raise StepFailed(f"the overview's result is {traded:+.2f}; the files give "
                             f"{self.by_hand['every closed']:+.2f} over every closed trade")
        overview_waiting = self.waiting_line()
        if "today's prices of your open positions" not in overview_waiting:
            raise StepFailed(f"the overview's line does not name today's prices: {overview_waiting!r}")
        self.desk.shows("Parts of this report wait for the network")
        # The open positions: the two Binance buys and the Coinbase one, unpriced; no Kraken BTC.
        self.desk.choose("View", "Open Positions")
        line = self.desk.shows(" open · ", limit=60)
        print(f"   open positions: {line!r}")
        if int(line.split()[0]) != self.by_hand["open"]:
            raise StepFailed(f"the open positions say {line!r}; the files hold {self.by_hand['open']}")
        self.expect_listed({"ETH", "BTC", "SOL"}, "the open positions")
        self.waiting_line()

    def as_traded(self):
        """The overview's result as traded, as its replay reads it to a screen reader."""
        def figure():
            for node in self.desk.find_all(None, contains="As you traded "):
                value = dollars(text_of(node))
                if value is not None:
                    return (value,)
            return None
        return wait_for("the overview's result as traded", figure)[0]

    def trade_row(self, symbol):
        """The trades list's row of the closed trade of `symbol` that won."""
        for shown in self.desk.lists():
            for i in range(shown.childCount):
                row = shown.getChildAtIndex(i)
                said = text_of(row)
                result = dollars(said)
                if symbol in said.split(", ") and result is not None and result > 0:
                    return row
        return None

    def open_trade(self, symbol):
        self.desk.choose("View", "Trades")
        row = wait_for(f"the {symbol} trade in the trades list", lambda: self.trade_row(symbol), 60)
        # Opened by the row's own action, as a screen reader opens it, wherever the list is
        # scrolled: a row below the list's foot needs no scrolling first.
        self.press_row(row, f"the {symbol} trade's row")
        return self.desk.find("the trade's note field", pyatspi.ROLE_TEXT, "Add a note")

    def step_trader_acts_offline(self):
        """Offline, the trader writes a note and a tag on a trade, follows a rule and stops for
        the day."""
        self.note = "Sold into the rally, as planned"
        field = self.open_trade("ETH")
        self.desk.type_into(field, self.note)
        tag = self.desk.find("the trade's tag field", pyatspi.ROLE_TEXT, "Tag")
        self.desk.type_into(tag, "plan")
        self.desk.keys("Return")
        self.desk.find("the tag on the trade", pyatspi.ROLE_PUSH_BUTTON, "Remove plan")
        self.desk.keys("Escape")
        # The rule the files' trades propose, from Test to Follow.
        self.desk.choose("View", "Rules")
        self.rule = "Position age on Binance"
        self.follow(self.rule)
        self.counts_become({"Follow": 1}, f"after following {self.rule}")
        self.desk.choose("File", "Stop for Today")
        wait_for("File › End Stop… offered", lambda: self.desk.menu_item("File", "End Stop…").getState()
                 .contains(pyatspi.STATE_ENABLED))

    def step_network_comes_back(self):
        """The world starts and the network's route appears: without a click, the review fills in
        its priced parts, the lines go, and the note, the tag, the followed rule and the stop stay."""
        log = open(os.path.join(self.work, "world.log"), "ab")
        folder = os.path.join(self.work, "world-back")
        os.makedirs(folder, exist_ok=True)
        back_env = os.path.join(folder, "env")
        self.world = subprocess.Popen([os.environ["QX_E2E_WORLD"], "--csv-dir", folder, "--env-file", back_env,
                                       "--ports-of", self.env_file, "--verbose"],
                                      stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        wait_for("the world serving again", lambda: os.path.exists(back_env))
        # As a laptop joins a network: a link with an address and a default route through it.
        for command in (["ip", "link", "add", "qx0", "type", "veth", "peer", "name", "qx1"],
                        ["ip", "addr", "add", "10.77.0.1/24", "dev", "qx0"], ["ip", "link", "set", "qx0", "up"],
                        ["ip", "link", "set", "qx1", "up"], ["ip", "route", "add", "default", "via", "10.77.0.2"]):
            subprocess.run(command, check=True)
        came = time.monotonic()
        # The open positions priced at today's prices, with no line left.
        self.desk.choose("View", "Open Positions")

        def priced():
            line = next((t for t in self.desk.texts() if " open · " in t), "")
            value = dollars(line.split(" open · ", 1)[-1]) if line else None
            waiting = any(t.startswith("Waiting for the network") for t in self.desk.texts())
            return value is not None and value > 0 and not waiting and line
        line = wait_for("the open positions priced and no line waiting", priced, 180)
        print(f"   {time.monotonic() - came:.0f} s after the network came back: {line!r}")
        # The overview whole: no line, no item waiting, the stop still set.
        self.desk.choose("View", "Overview")
        wait_for("the overview without the line", lambda: not any(
            t.startswith("Waiting for the network") or t == "Parts of this report wait for the network"
            for t in self.desk.texts()), 60)
        if not self.desk.menu_item("File", "End Stop…").getState().contains(pyatspi.STATE_ENABLED):
            raise StepFailed("the stop set offline is gone")
        self.desk.choose("View", "Rules")
        self.counts_become({"Follow": 1}, f"with {self.rule} followed offline")
        self.desk.find(f"the followed rule {self.rule!r}", pyatspi.ROLE_PUSH_BUTTON, self.rule)
        # The trades: the AVAX fees paid in BNB priced at BNB's price then (some $610 in this
        # world), and no line left.
        self.desk.choose("View", "Trades")

        def counted():
            line = next((t for t in self.desk.texts() if " closed · " in t), "")
            waiting = any(t.startswith("Waiting for the network") for t in self.desk.texts())
            return not waiting and dollars(line) is not None and line
        line = wait_for("the trades list without the line", counted, 60)
        fees = (0.0006 + 0.00055) * 610
        print(f"   trades: {line!r}")
        if abs(dollars(line) - (self.by_hand["every closed"] - fees)) > 0.02:
            raise StepFailed(f"the trades list says {line!r}; with the BNB fees priced the files give "
                             f"{self.by_hand['every closed'] - fees:+.2f}")
        # The trade keeps its note and its tag.
        field = self.open_trade("ETH")
        wait_for("the note kept", lambda: text_of_field(field) == self.note, 30)
        self.desk.find("the tag kept", pyatspi.ROLE_PUSH_BUTTON, "Remove plan", limit=30)
