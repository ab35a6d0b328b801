"""The whole suite on this machine, on loopback, in a home of its own: what
`scripts/run` starts for a person, and what every acceptance test starts.

    suite.py --build <build folder> [--home <folder>] [--port <n>]
             [--standalone | --launch-link <url>] [--second-advisor [--beside <home>]]
             [--stand-ins <command>]... [--record] [--customer-size <WxH>]
             [--customer-screen <host:port> --customer-password-file <file>]
             [--without-console] [--without-diagnostics-agent] [--debug-logs]

It lays out the home (suite_home.py) and starts, in this order:
  - the stand-in services (tessera_standins): the web service, the storage,
    recording and event collection services;
  - a session bus with the desktop's notification service, when the desktop has
    none (no session bus, or nobody owns its notification service);
  - the simulated customer device, for customer@corvana.example;
  - the local diagnostics agent's stand-in;
  - the agent, and the host (testing/host_peer.py), for which the agent starts
    Tessera; or, with --standalone or --launch-link, Tessera as an advisor or a
    launcher starts it.
With --second-advisor it starts a second advisor beside a running suite
(its home in --beside, build/dev-home by default): a Tessera of its own, with its
own home, agent, host and notifications, on the first suite's stand-ins and
customer device, for a consult or a transfer.

Each program's lines are printed with its name in front ("[stand-ins] ...").
What this program says itself starts with "[suite]"; "[suite] ready" once
everything has started. Lines typed on standard input go to the host; once the
host has ended, "host" connects a new one. The other programs take commands from
files of the home (the names are printed at the start, and kept with the ports
in <home>/suite.json). Ctrl-C (or SIGTERM) stops everything: Tessera first, so
that it signs out while the stand-ins still answer.
"""
import argparse
import collections
import fcntl
import json
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import suite_home  # noqa: E402

TESTING = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(TESTING)
# Starting a program and signing in take a while on a loaded machine; only a
# program that does not come up is waited for this long.
PATIENCE = 60.0
# A line is kept to a length a person can read.
LONGEST_LINE = 64 * 1024
# The shell variables that the home's environment file gives the commands files.
COMMANDS_VARIABLES = (("device commands", "device"), ("stand-in commands", "standins"),
                      ("notification commands", "notifications"), ("diagnostics agent commands", "diagnostics_agent"))
# Set by a signal: the suite stops, and what waits for a program gives up.
STOPPING = threading.Event()
# The stand-in commands that switch a recorded session on.
RECORDING_COMMANDS = ("recording on",)
# A desktop's dark theme, as the desktop keeps it in its settings (the
# "kdeglobals" of a KDE desktop, which Qt reads where the desktop says it is
# KDE): the window's, the views', the buttons' and the selection's colours.
DARK_THEME = """[Colors:Window]
BackgroundNormal=32,35,38
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
[Colors:View]
BackgroundNormal=20,22,24
BackgroundAlternate=29,31,34
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
ForegroundLink=29,153,243
ForegroundVisited=155,89,182
[Colors:Button]
BackgroundNormal=41,44,48
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:Tooltip]
BackgroundNormal=41,44,48
ForegroundNormal=252,252,252
"""
# Where distributions put the launcher of the accessibility bus.
ACCESSIBILITY_BUS_LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")


class Problem(Exception):
    """What keeps the suite from starting, said to the person who started it."""


# The run's own X server takes a display number from here on: a desktop takes
# :0 (and the next few for further sessions), remote desktops theirs from :10,
# and a desktop that starts after the run, or another user's, must find its
# number free.
FIRST_OWN_DISPLAY = 100
OWN_DISPLAYS = 100


def start_own_x_server(first=FIRST_OWN_DISPLAY, count=OWN_DISPLAYS):
    """Xvfb on the first free display number from `first` on: its process and its name (":N")."""
    for number in range(first, first + count):
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                                   "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, process_group=0)
        os.close(write)
        with os.fdopen(read) as named:
            answer = named.readline().strip()
        if answer == str(number):
            return server, ":%d" % number
        # Another server took the number meanwhile: this one ends by itself.
        server.wait()
    raise Problem("no display number from :%d to :%d is free for the run's X server" % (first, first + count - 1))


class Output:
    """Everything this program prints: one line at a time, whole."""
    lock = threading.Lock()

    @classmethod
    def say(cls, name, text):
        with cls.lock:
            try:
                sys.stdout.write("[%s] %s\n" % (name, text))
                sys.stdout.flush()
            except (BrokenPipeError, ValueError):
                pass


def say(text):
    Output.say("suite", text)


class Child:
    """A program of the suite: its output printed with its name in front and
    kept (the last lines) for the waits of the start; its standard input a pipe
    that its commands file, or this program's own input, feeds."""

    def __init__(self, name, argv, environment, output=None, commands=None):
        self.name = name
        self.lines = collections.deque(maxlen=2000)
        self.seen = 0
        self.ended = output is not None  # all its output read
        self.changed = threading.Condition()
        self.write_lock = threading.Lock()
        try:
            self.process = subprocess.Popen(
                argv, env=environment, stdin=subprocess.PIPE,
                stdout=output if output else subprocess.PIPE,
                stderr=subprocess.STDOUT,
                # Its own process group: the terminal's Ctrl-C reaches this program alone,
                # which stops the others in their order.
                process_group=0)
        except OSError as error:
            raise Problem("%s could not be started: %s" % (name, error))
        self.reader = None
        if not output:
            self.reader = threading.Thread(target=self._read, daemon=True)
            self.reader.start()
        if commands:
            threading.Thread(target=self._follow, args=(commands,), daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw[:LONGEST_LINE].decode("utf-8", "replace").rstrip("\r\n")
            Output.say(self.name, line)
            with self.changed:
                self.lines.append(line)
                self.seen += 1
                self.changed.notify_all()
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def _follow(self, path):
        """Passes on each line appended to the file, as `tail -f` does."""
        with open(path, "rb") as commands:
            pending = b""
            while self.running():
                block = commands.read(65536)
                if not block:
                    time.sleep(0.05)
                    continue
                pending += block
                *whole, pending = pending.split(b"\n")
                for line in whole:
                    self.write(line.decode("utf-8", "replace"))
                if len(pending) > LONGEST_LINE:
                    pending = b""  # no command is this long

    def write(self, line):
        with self.write_lock:
            try:
                self.process.stdin.write((line + "\n").encode("utf-8"))
                self.process.stdin.flush()
                return True
            except (BrokenPipeError, ValueError, OSError):
                return False

    def close_input(self):
        with self.write_lock:
            try:
                self.process.stdin.close()
            except OSError:
                pass

    def running(self):
        return self.process.poll() is None

    def wait_for(self, matches, what, since=0, timeout=PATIENCE):
        """The first line from the `since`-th on that matches; a Problem when
        none comes in time, the program ends first or the suite is stopped."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                first = self.seen - len(self.lines)
                for index in range(max(since, first), self.seen):
                    line = self.lines[index - first]
                    if matches(line):
                        return line
                since = self.seen
                if self.ended:
                    said = (": " + self.lines[-1]) if self.lines else ""
                    raise Problem("%s ended (status %s) before it said %s%s"
                                  % (self.name, self.process.wait(), what, said))
                if STOPPING.is_set():
                    raise Problem("stopped while waiting for %s" % self.name)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Problem("%s did not say %s within %d s" % (self.name, what, timeout))
                self.changed.wait(min(left, 0.5))

    def finish_reading(self):
        """Prints what it said before its end."""
        if self.reader:
            self.reader.join(2)

    def stop(self, patience=5.0):
        if not self.running():
            return
        self.close_input()
        try:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(patience)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        except OSError:
            pass


def follow_record(name, path, describe):
    """Prints each line appended to a file that a stand-in of the desktop writes."""
    def follow():
        offset = 0
        pending = b""
        while not STOPPING.is_set():
            try:
                with open(path, "rb") as f:
                    f.seek(offset)
                    block = f.read(65536)
            except OSError:
                block = b""
            if not block:
                time.sleep(0.1)
                continue
            offset += len(block)
            pending += block
            *whole, pending = pending.split(b"\n")
            for line in whole:
                Output.say(name, describe(line[:LONGEST_LINE].decode("utf-8", "replace")))
    threading.Thread(target=follow, daemon=True).start()


def port_taken(port):
    """Whether a program already listens on the loopback port (as the stand-ins
    bind, with SO_REUSEADDR)."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        probe.bind(("127.0.0.1", port))
        return False
    except OSError:
        return True
    finally:
        probe.close()


def process_lives(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def bus_has_owner(environment, name):
    """Whether a program owns the name on the session bus."""
    if not environment.get("DBUS_SESSION_BUS_ADDRESS") or not shutil.which("dbus-send"):
        return False
    try:
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:" + name],
            env=environment, capture_output=True, text=True, timeout=5)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return answer.returncode == 0 and "boolean true" in answer.stdout


def desktop_has_notifications(environment):
    """Whether the session bus has a notification service that shows what Tessera posts."""
    return bus_has_owner(environment, "org.freedesktop.Notifications")


def desktop_opens(environment):
    """Whether the desktop opens what Tessera asks it to (a file, an address)."""
    return bool(shutil.which("xdg-open", path=environment.get("PATH"))) and bool(
        environment.get("XDG_CURRENT_DESKTOP") or environment.get("DESKTOP_SESSION"))


class Suite:
    def __init__(self, arguments):
        self.arguments = arguments
        self.build = os.path.abspath(arguments.build)
        if arguments.second_advisor:
            self.beside = os.path.abspath(arguments.beside or os.path.join(self.build, "dev-home"))
            self.home = os.path.abspath(arguments.home or self.beside + "-2")
        else:
            self.beside = None
            self.home = os.path.abspath(arguments.home or os.path.join(self.build, "dev-home"))
        self.environment = dict(os.environ)
        self.environment["TESSERA_HOME"] = self.home
        # What the advisor's desktop gives the agent and Tessera beside it (its palette).
        self.desktop = {}
        self.children = []
        self.stand_ins = None
        self.host = None
        self.application = None
        self.agent = None
        self.bus = None
        self.accessibility = None
        self.display = None
        self.lock = None
        self.record = {}

    # --- the start --------------------------------------------------------------------------

    def program(self, *parts):
        path = os.path.join(self.build, *parts)
        if not os.access(path, os.X_OK):
            raise Problem("%s is not built (run scripts/build)" % os.path.relpath(path, self.build))
        return path

    def commands_file(self, name):
        path = os.path.join(self.home, name)
        with open(path, "wb"):
            pass
        os.chmod(path, 0o600)
        return path

    def start_child(self, name, argv, environment=None, **options):
        child = Child(name, argv, environment or self.environment, **options)
        self.children.append(child)
        return child

    def take_home(self):
        """The home is this suite's alone while it runs."""
        os.makedirs(self.home, mode=0o700, exist_ok=True)
        self.lock = open(os.path.join(self.home, "suite.lock"), "a+")
        try:
            fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            self.lock.seek(0)
            owner = self.lock.read().strip() or "another process"
            raise Problem("%s is in use by the suite of process %s: stop it, or give this one another --home"
                          % (self.home, owner))
        self.lock.truncate(0)
        self.lock.write(str(os.getpid()))
        self.lock.flush()
        self.end_what_an_earlier_run_left()

    def end_what_an_earlier_run_left(self):
        """A run that was killed (kill -9) could not end its programs: its agent
        would serve the next run's host with its own records, and its Tessera,
        stand-ins and buses would run on. They are ended before anything starts:
        the programs of the home (Tessera, the agent, the services, which run
        from its folders) and those its last record names, when they are still
        the processes it started."""
        home = os.path.realpath(self.home) + os.sep
        of_home = {pid: os.path.basename(executable) for pid, executable in
                   ((pid, executable_of(pid)) for pid in own_processes()) if executable.startswith(home)}
        left = dict(of_home)
        try:
            with open(os.path.join(self.home, "suite.json")) as f:
                programs = json.load(f).get("programs", [])
        except (OSError, ValueError, AttributeError):
            programs = []
        for entry in programs:
            if isinstance(entry, list) and len(entry) == 3 and isinstance(entry[1], int) and entry[1] != os.getpid() \
                    and process_start_time(entry[1]) == entry[2]:
                left.setdefault(entry[1], str(entry[0]))
        if not left:
            return
        say("An earlier run of %s was killed and left its programs running; ending them: %s"
            % (self.home, ", ".join("%s (process %d)" % (name, pid) for pid, name in sorted(left.items()))))
        # The home's own programs first (Tessera signs out while the stand-ins still answer), then the rest.
        for group in (list(of_home), [pid for pid in left if pid not in of_home]):
            end_processes(group, 10)
        try:
            os.remove(os.path.join(self.home, "suite.json"))
        except OSError:
            pass

    def check_customer_screen(self):
        """A customer's screen given in place of the device answers there before anything starts."""
        address = self.arguments.customer_screen
        if not address:
            return
        problem = answers_as_screen_server(address)
        if problem:
            raise Problem("no screen server answers at %s (%s): start it first (see the README's \"Screen sharing\")"
                          % (address, problem))

    def check_ports(self):
        port = self.arguments.port
        if port is None:
            return
        for wanted, what in ((port, "the web service"), (port + 1, "the storage service")):
            if port_taken(wanted):
                raise Problem("port %d, which %s needs, is taken by another program: give another --port "
                              "(or none, and free ports are chosen)" % (wanted, what))

    def start_stand_ins(self):
        port = self.arguments.port
        self.stand_ins = self.start_child(
            "stand-ins", [self.program("testing", "standins", "tessera_standins"),
                          "--port", str(port if port is not None else 0),
                          "--storage-port", str(port + 1 if port is not None else 0)],
            commands=self.commands_file("stand-in-commands"))
        addresses = {}
        for key, prefix in (("web service", "web service http://"), ("storage", "storage http://"),
                            ("recording", "recording http://"), ("events", "events http://")):
            line = self.stand_ins.wait_for(lambda text, p=prefix: text.startswith(p), "where it listens")
            addresses[key] = line.rsplit(" ", 1)[1]
        self.record.update(addresses)
        self.record["stand-in commands"] = os.path.join(self.home, "stand-in-commands")
        commands = list(self.arguments.stand_ins or [])
        if self.arguments.record:
            commands = list(RECORDING_COMMANDS) + commands
        if self.arguments.debug_logs:
            commands.append("config LOGGING_LEVEL 2")
        for command in commands:
            since = self.stand_ins.seen
            self.stand_ins.write(command)
            answer = self.stand_ins.wait_for(
                lambda text: text.startswith(("command taken", "not a command")), "whether it took " + command, since)
            if answer.startswith("not a command"):
                raise Problem("the stand-ins do not take the command %r" % command)

    def use_stand_ins_beside(self):
        """The first suite's stand-ins and device, for a second advisor."""
        try:
            with open(os.path.join(self.beside, "suite.json")) as f:
                first = json.load(f)
        except (OSError, ValueError):
            raise Problem("no suite runs in %s: start one first (scripts/run), then the second advisor" % self.beside)
        if not process_lives(int(first.get("pid", 0))):
            raise Problem("the suite of %s has ended: start one first (scripts/run), then the second advisor" % self.beside)
        for key in ("web service", "storage", "recording", "events", "stand-in commands", "device commands"):
            if key in first:
                self.record[key] = first[key]
        self.record["beside"] = self.beside
        # Without a display of its own, beside the first run's X server, where its windows are.
        if not self.environment.get("DISPLAY") and first.get("display"):
            self.environment["DISPLAY"] = first["display"]

    def web_service_port(self):
        return int(re.match(r"http://[^:/]+:(\d+)/", self.record["web service"]).group(1))

    def lay_out_home(self):
        arguments = self.arguments
        suite_home.lay_out(self.home, self.build, port=self.web_service_port(), storage=self.record["storage"],
                           recording=self.record["recording"], events=self.record["events"],
                           console=not arguments.without_console,
                           customer_screen=arguments.customer_screen, password_file=arguments.customer_password_file)
        # Where the desktop opens nothing, what Tessera asks it to open is written down.
        if not desktop_opens(self.environment):
            opened = os.path.join(self.home, "tmp", "desktop-opened.txt")
            suite_home.install_opener(self.home, opened)
            self.environment["PATH"] = os.path.join(self.home, "bin") + os.pathsep + self.environment.get("PATH", "")
            self.record["desktop opened"] = opened
            if os.path.exists(opened):
                os.remove(opened)
            follow_record("desktop", opened, lambda line: "asked to open " + line)
        started = os.path.join(self.home, "tmp", "console-started.txt")
        if os.path.exists(started):
            os.remove(started)
        follow_record("console", started, lambda line: "started (process %s) with: %s" % tuple((line.split(" ", 1) + [""])[:2]))

    def start_display(self):
        """Without a display, the windows go to an X server of the suite's own,
        where a person can look at them (tessera_window_grab, or a VNC viewer
        through x11vnc)."""
        if self.environment.get("DISPLAY") or self.environment.get("WAYLAND_DISPLAY"):
            return
        if not shutil.which("Xvfb"):
            say("No display: the windows are drawn off screen (QT_QPA_PLATFORM=offscreen).")
            self.environment["QT_QPA_PLATFORM"] = "offscreen"
            return
        self.display, name = start_own_x_server()
        self.environment["DISPLAY"] = name
        self.record["display"] = name

    def start_notifications(self):
        if desktop_has_notifications(self.environment):
            return
        folder = os.path.join(self.home, "bus")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write('<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>'
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n' % folder)
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, process_group=0)
        address = self.bus.stdout.readline().strip()
        if not address:
            raise Problem("the session bus of the suite did not start")
        self.environment["DBUS_SESSION_BUS_ADDRESS"] = address
        notifications = self.start_child(
            "notifications", [self.program("testing", "notifications", "tessera_notifications"), "--address", address],
            commands=self.commands_file("notification-commands"))
        notifications.wait_for(lambda text: text == "ready", "that it is ready")
        self.record["notification commands"] = os.path.join(self.home, "notification-commands")

    def start_screen_reader(self):
        """The desktop's accessibility bus, with a screen reader running on it:
        Tessera offers its windows there, as they are read out to an advisor who
        uses one. A desktop bus that has its own accessibility bus keeps it."""
        if not self.arguments.screen_reader:
            return
        if bus_has_owner(self.environment, "org.a11y.Bus"):
            return
        launcher = next((path for path in ACCESSIBILITY_BUS_LAUNCHERS if os.access(path, os.X_OK)), None)
        if not launcher:
            raise Problem("--screen-reader needs the accessibility bus of at-spi2-core (at-spi-bus-launcher)")
        # Its bus's socket goes to the home, apart from other runs on this machine.
        folder = os.path.join(self.home, "accessibility")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        environment = dict(self.environment, XDG_RUNTIME_DIR=folder)
        self.accessibility = subprocess.Popen([launcher, "--launch-immediately", "--a11y=1", "--screen-reader=1"],
                                              env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                              process_group=0)
        deadline = time.monotonic() + 20
        while not bus_has_owner(self.environment, "org.a11y.Bus"):
            if self.accessibility.poll() is not None or time.monotonic() > deadline:
                raise Problem("the accessibility bus did not start")
            time.sleep(0.05)

    def choose_palette(self):
        """The advisor's desktop in a dark theme: its settings in the home, read by the agent and Tessera."""
        if self.arguments.palette != "dark":
            return
        settings = os.path.join(self.home, "desktop-settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "kdeglobals"), "w") as f:
            f.write(DARK_THEME)
        self.desktop = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "5", "XDG_CONFIG_HOME": settings}
        say("The desktop's palette is dark (%s)." % os.path.join(settings, "kdeglobals"))

    def start_device(self):
        arguments = self.arguments
        if self.beside:
            if not suite_home.reach_device_of(self.beside, self.home):
                raise Problem("the customer device of %s cannot be reached" % self.beside)
            return
        if arguments.customer_screen:
            return
        argv = [self.program("testing", "device", "tessera_customer_device"), "--account", suite_home.CUSTOMER,
                # A second advisor of a consult or a transfer is its second viewer.
                "--viewers", "2"]
        if arguments.customer_size:
            argv += ["--size", arguments.customer_size]
        environment = dict(self.environment, QT_QPA_PLATFORM="offscreen")
        device = self.start_child("device", argv, environment, commands=self.commands_file("device-commands"))
        device.wait_for(lambda text: text.startswith("ready"), "that it is ready")
        self.record["device commands"] = os.path.join(self.home, "device-commands")

    def start_diagnostics_agent(self):
        if self.arguments.without_diagnostics_agent:
            return
        # Its self-test reaches the run's services.
        argv = [self.program("testing", "diagnosticsagent", "tessera_diagnostics_agent")]
        for title, key in (("Web service", "web service"), ("Storage", "storage"), ("Recording", "recording"),
                           ("Event collection", "events")):
            if key in self.record:
                address = urllib.parse.urlsplit(self.record[key])
                argv += ["--service", "%s=%s:%d" % (title, address.hostname, address.port)]
        agent = self.start_child("diagnostics agent", argv, commands=self.commands_file("diagnostics-agent-commands"))
        agent.wait_for(lambda text: text == "ready", "that it is ready")
        self.record["diagnostics agent commands"] = os.path.join(self.home, "diagnostics-agent-commands")

    def start_agent(self):
        console = open(os.path.join(self.home, "agent-console.log"), "wb")
        self.agent = self.start_child("agent", [suite_home.agent_executable(self.home)], dict(self.environment, **self.desktop),
                                      output=console)
        console.close()
        self.record["agent console"] = os.path.join(self.home, "agent-console.log")

    def start_host(self):
        self.host = self.start_child("host", [sys.executable, "-u", os.path.join(TESTING, "host_peer.py"),
                                              "--home", self.home, "--env", "DEV"])

    def start_application(self):
        argv = [suite_home.application_executable(self.home)]
        if self.arguments.launch_link:
            argv.append(self.arguments.launch_link)
        self.application = self.start_child("Tessera", argv, dict(self.environment, **self.desktop))

    def start(self):
        self.take_home()
        if self.beside:
            self.use_stand_ins_beside()
        else:
            self.check_ports()
            self.check_customer_screen()
            self.start_stand_ins()
        self.lay_out_home()
        self.start_display()
        self.start_notifications()
        self.start_screen_reader()
        self.choose_palette()
        self.start_device()
        self.start_diagnostics_agent()
        self.start_agent()
        if self.arguments.standalone or self.arguments.launch_link:
            self.start_application()
        else:
            self.start_host()
        self.record["pid"] = os.getpid()
        self.record["home"] = self.home
        # The programs' process numbers, for a person (or a test) who ends one.
        self.record["processes"] = {child.name: child.process.pid for child in self.children}
        # Every program the run started, with its start time: what a next run of
        # the home ends when this one was killed before it could.
        started = [(child.name, child.process) for child in self.children] + [
            (name, process) for name, process in (("the session bus", self.bus), ("the X server", self.display),
                                                  ("the accessibility bus", self.accessibility)) if process]
        self.record["programs"] = [[name, process.pid, process_start_time(process.pid)] for name, process in started]
        # What a person's other terminal (or a test) needs to reach this run: a
        # further host, Tessera started by hand, the collector.
        self.record["environment"] = {key: self.environment[key] for key in (
            "TESSERA_HOME", "PATH", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM") if key in self.environment}
        self.record["environment"].update(self.desktop)
        with open(os.path.join(self.home, "environment"), "w") as f:
            for key, value in sorted(self.record["environment"].items()):
                f.write("export %s=%s\n" % (key, shlex.quote(value)))
            # The commands files, for a person's `echo ... >> "$device"`.
            for key, name in COMMANDS_VARIABLES:
                if key in self.record:
                    f.write("%s=%s\n" % (name, shlex.quote(self.record[key])))
        path = os.path.join(self.home, "suite.json")
        with open(path + ".partial", "w") as f:
            json.dump(self.record, f, indent=2, sort_keys=True)
        os.replace(path + ".partial", path)
        self.tell()
        say("ready")

    def tell(self):
        """The ports, the files and the commands to type."""
        home, record = self.home, self.record
        quoted = shlex.quote
        lines = ["", "Home: " + home]
        for key in ("web service", "storage", "recording", "events"):
            lines.append("  %-13s %s" % (key + ":", record[key]))
        if "display" in record:
            lines.append("  %-13s %s (no display was given: look at a window with %s --display %s --pid <pid> <folder>)"
                         % ("display:", record["display"],
                            os.path.join(self.build, "testing", "acceptance", "tessera_window_grab"), record["display"]))
        lines.append("  %-13s %s, and the agent's console %s" % (
            "logs:", os.path.join(home, "home", "Library", "Logs"), record["agent console"]))
        lines.append("The programs of the run take commands, a line each, appended to a file:")
        for key, name in COMMANDS_VARIABLES:
            if key in record:
                lines.append("  %-18s %s" % ("$" + name + ":", record[key]))
        lines.append("In another terminal, '. %s' gives it this run's environment and those names; then:"
                     % quoted(os.path.join(home, "environment")))
        if "device commands" in record:
            lines.append("  echo 'fill #2a6f97' >> \"$device\"   (the customer's desktop changes)")
        lines.append("  %s [tesseralm://<token>]" % quoted(suite_home.application_executable(home)))
        lines.append("      (Tessera started by hand: a second start, or with a launch link)")
        if self.host:
            lines.append("  python3 %s --home %s   (a further host)" % (os.path.join(TESTING, "host_peer.py"), quoted(home)))
        if not self.beside:
            # A run in another home than the default names it: the second advisor looks there.
            beside = "" if home == os.path.abspath(os.path.join(self.build, "dev-home")) else " --beside " + quoted(home)
            lines.append("  %s --second-advisor%s   (a second advisor beside this run)"
                         % (os.path.join(CHECKOUT, "scripts", "run"), beside))
        if self.host:
            lines.append("Here, type at the host, for which the agent starts Tessera:")
            lines.append("  start customer@corvana.example   (a session with the customer's device); stop; quit")
            lines.append("  (and settings, console, diagnose, consult, transfer, notify, ack, send: see testing/host_peer.py)")
        lines.append("Ctrl-C stops everything.")
        for line in lines:
            say(line)

    # --- while it runs ----------------------------------------------------------------------

    def serve(self):
        """Passes the lines typed to the host until the suite is stopped."""
        if self.host:
            threading.Thread(target=self._type_to_host, daemon=True).start()
        reported = set()
        while not STOPPING.wait(0.2):
            for child in self.children:
                if not child.running() and child not in reported:
                    reported.add(child)
                    say("%s has ended (status %s)" % (child.name, child.process.poll()))
                    if child is self.host:
                        say("The host has ended. Type 'host' to connect a new one; Ctrl-C stops everything.")

    def _type_to_host(self):
        for line in sys.stdin:
            line = line.rstrip("\n")
            if self.host and self.host.running():
                self.host.write(line)
            elif line.strip() == "host":
                self.start_host()
            elif line.strip():
                say("No host is connected: type 'host' to connect one.")
        if self.host:
            self.host.close_input()

    def stop(self):
        """Tessera first, while the stand-ins still answer its sign-out; then the
        host, the agent and the rest, the stand-ins last."""
        stop_processes(suite_home.application_executable(self.home), "Tessera", 10)
        for child in reversed(self.children):
            child.stop()
        # An agent that Tessera started itself, once the run's own had ended, is the run's too.
        stop_processes(suite_home.agent_executable(self.home), "the agent", 5)
        for child in self.children:
            child.finish_reading()
        for process in (self.accessibility, self.bus, self.display):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        try:
            os.remove(os.path.join(self.home, "suite.json"))
        except OSError:
            pass


def running_processes(executable):
    """The processes that run the executable."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == executable:
                with open("/proc/%s/stat" % entry) as f:
                    if f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X"):
                        found.append(int(entry))
        except OSError:
            continue
    return found


def own_processes():
    """The process numbers of this user's live processes."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.stat("/proc/" + entry).st_uid == os.getuid() and process_start_time(int(entry)) is not None:
                found.append(int(entry))
        except OSError:
            continue
    return found


def process_start_time(pid):
    """When the live process started (the kernel's clock ticks since boot), or None when it has ended."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return None if fields[0] in ("Z", "X") else int(fields[19])


def executable_of(pid):
    """The path of the process's executable; empty when it cannot be read."""
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return ""


def end_processes(pids, patience):
    """SIGTERM to each, then SIGKILL to those that have not ended after `patience` seconds; those, it returns."""
    started = {pid: process_start_time(pid) for pid in pids}
    alive = lambda: [pid for pid, start in started.items() if start is not None and process_start_time(pid) == start]
    for pid in alive():
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline and alive():
        time.sleep(0.05)
    killed = alive()
    for pid in killed:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return killed


def stop_processes(executable, name, patience):
    """Ends the processes of the executable: SIGTERM, then SIGKILL after `patience` seconds."""
    for _ in end_processes(running_processes(executable), patience):
        say("%s did not end within %d s of SIGTERM" % (name, patience))


def size(text):
    if not re.fullmatch(r"[1-9]\d{1,4}x[1-9]\d{1,4}", text):
        raise argparse.ArgumentTypeError("not a size such as 1920x1080: %r" % text)
    return text


def launch_link(text):
    if not re.fullmatch(r"[A-Za-z][A-Za-z0-9+.-]*://\S+", text):
        raise argparse.ArgumentTypeError("not a launch link such as tesseralm://<token>: %r" % text)
    return text


def host_and_port(text):
    host, _, number = text.rpartition(":")
    if not host or not number.isdigit() or not 0 < int(number) < 65536:
        raise argparse.ArgumentTypeError("not a host and port such as desktop.example:5900: %r" % text)
    return text


def answers_as_screen_server(address, patience=5.0):
    """None when a screen server (RFB) greets at host:port, else why not."""
    host, _, number = address.rpartition(":")
    try:
        with socket.create_connection((host.strip("[]"), int(number)), timeout=patience) as connection:
            greeting = connection.recv(12)
    except OSError as error:
        return str(error)
    if not greeting.startswith(b"RFB "):
        return "what answers there is no screen server"
    return None


def port(text):
    if not text.isdigit() or not 0 < int(text) < 65535:
        raise argparse.ArgumentTypeError("not a port: %r" % text)
    return int(text)


def parse(argv):
    parser = argparse.ArgumentParser(prog="scripts/run", description="Runs the whole suite on this machine.")
    parser.add_argument("--build", required=True, help=argparse.SUPPRESS)
    # scripts/run's own, listed here so that its --help names it; this program never builds.
    parser.add_argument("--no-build", action="store_true",
                        help="run what is built as it is: nothing is installed or built first")
    parser.add_argument("--home", help="the home of the run (build/dev-home by default)")
    parser.add_argument("--port", type=port, help="the web service's port; the storage service takes the next one "
                                                  "(free ports by default)")
    start = parser.add_mutually_exclusive_group()
    start.add_argument("--standalone", action="store_true", help="Tessera started as an advisor starts it, without a host")
    start.add_argument("--launch-link", metavar="URL", type=launch_link,
                       help="Tessera started with a launch link (tesseralm://<token>)")
    parser.add_argument("--second-advisor", action="store_true",
                        help="a second advisor beside a running suite, on its stand-ins and customer device")
    parser.add_argument("--beside", metavar="HOME", help="the home of that suite (build/dev-home by default)")
    parser.add_argument("--stand-ins", action="append", metavar="COMMAND",
                        help="a command to the stand-ins before Tessera starts (repeatable)")
    parser.add_argument("--record", action="store_true", help="sessions are recorded")
    parser.add_argument("--customer-size", type=size, metavar="WxH", help="the size of the customer's display")
    parser.add_argument("--customer-screen", metavar="HOST:PORT", type=host_and_port,
                        help="the customer's screen is this RFB server instead of the simulated device")
    parser.add_argument("--customer-password-file", metavar="FILE", help="the owner-only file of that server's password")
    parser.add_argument("--without-console", action="store_true", help="no remote-support console installed")
    parser.add_argument("--without-diagnostics-agent", action="store_true", help="no local diagnostics agent")
    parser.add_argument("--debug-logs", action="store_true", help="the programs write their debug lines too")
    parser.add_argument("--screen-reader", action="store_true",
                        help="a screen reader runs: the desktop's accessibility bus (at-spi2-core) carries what "
                             "Tessera's windows offer assistive technology")
    parser.add_argument("--palette", choices=("light", "dark"), default="light",
                        help="the desktop's palette: dark gives the agent and Tessera a desktop's dark theme "
                             "(its colours in the home's desktop-settings/kdeglobals)")
    arguments = parser.parse_args(argv)
    if bool(arguments.customer_screen) != bool(arguments.customer_password_file):
        parser.error("--customer-screen and --customer-password-file go together")
    if arguments.beside and not arguments.second_advisor:
        parser.error("--beside goes with --second-advisor")
    if arguments.second_advisor and (arguments.port is not None or arguments.stand_ins or arguments.record
                                     or arguments.customer_size or arguments.customer_screen):
        parser.error("a second advisor uses the first suite's stand-ins and device: "
                     "--port, --stand-ins, --record and the customer's options go to the first")
    return arguments


def main(argv):
    arguments = parse(argv)
    suite = Suite(arguments)
    for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signal_number, lambda *_: STOPPING.set())
    status = 0
    try:
        suite.start()
        suite.serve()
    except Problem as problem:
        say("cannot run: %s" % problem)
        status = 1
    finally:
        suite.stop()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
