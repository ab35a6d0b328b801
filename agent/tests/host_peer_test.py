"""An independent host application, in Python, against the real TesseraAgent.

It speaks the host socket protocol with the keyed-archive peer of testing/,
finds the agent's ports through the service records, and lets the agent start
a stand-in application (agent_fake_tessera) as the bundle "Tessera.app" of the
applications folder, reached over the real link.

    host_peer_test.py --agent <TesseraAgent> --fake-app <agent_fake_tessera> --testing <testing folder>
"""
import argparse
import glob
import json
import os
import plistlib
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

ARGS = None
SERIAL = "C02TESTHOST"
TOKEN = "launch-token-7f3a91"
# Seconds; only a failing test waits this long. Generous, so that a sanitizer
# build on a loaded machine, which may take many seconds to start the
# stand-in application, never runs into it.
PATIENCE = 90.0


def wait_for_lines(read, lines, what):
    """Waits until every line is in the text that read() gives: the agent and
    the stand-in application write their logs on their own time."""
    wait_for(lambda: all(line in read() for line in lines), what)


BUNDLE_IDENTIFIER = "com.corvana.Halyard.app"


class Agent:
    """One agent process in a home of its own."""

    def __init__(self, install_application=True, home_name=None):
        self.top = tempfile.mkdtemp(prefix="agent-host-test-")
        self.root = os.path.join(self.top, home_name) if home_name else self.top
        os.makedirs(self.root, mode=0o700, exist_ok=True)
        self.record = os.path.join(self.root, "tmp", "application.log")
        os.makedirs(os.path.join(self.root, "tmp"), mode=0o700)
        preferences = os.path.join(self.root, "home", "Library", "Preferences")
        os.makedirs(preferences, mode=0o700)
        with open(os.path.join(preferences, ".GlobalPreferences.plist"), "wb") as f:
            plistlib.dump({"MachineSerialNumber": SERIAL}, f)
        if install_application:
            contents = os.path.join(self.root, "Applications", "Tessera.app", "Contents")
            os.makedirs(os.path.join(contents, "MacOS"))
            shutil.copy(ARGS.fake_app, os.path.join(contents, "MacOS", "Tessera"))
            with open(os.path.join(contents, "Info.plist"), "wb") as f:
                plistlib.dump({"CFBundleIdentifier": BUNDLE_IDENTIFIER, "CFBundleExecutable": "Tessera",
                               "CFBundleName": "Tessera"}, f)
        self.env = dict(os.environ, TESSERA_HOME=self.root, FAKE_TESSERA_RECORD=self.record)
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.output = open(os.path.join(self.root, "agent-output.txt"), "wb")
        self.process = subprocess.Popen([ARGS.agent], env=self.env, stdout=self.output, stderr=subprocess.STDOUT)
        self.port = self.service_port("_TS%s._tcp." % SERIAL)
        self.statistics_port = self.service_port("_SS%s._tcp." % SERIAL)
        self.service_port("_%dTS%s._tcp." % (os.getuid(), SERIAL))

    def service_port(self, service_type):
        return host_peer.service_port(self.root, service_type)

    def application_running(self):
        """Whether the stand-in application the agent started still runs (a zombie does not)."""
        return self.application_pid() is not None

    def application_pid(self):
        """The process of the stand-in application the agent started, while it runs."""
        executable = os.path.join(self.root, "Applications", "Tessera.app", "Contents", "MacOS", "Tessera")
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.readlink("/proc/%s/exe" % entry) != executable:
                    continue
                with open("/proc/%s/stat" % entry) as f:
                    if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                        return int(entry)
            except (OSError, IndexError):
                continue
        return None

    def application_log(self):
        try:
            with open(self.record) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def agent_log(self):
        text = ""
        for path in glob.glob(os.path.join(self.root, "home", "Library", "Logs", "**", "*.log"), recursive=True):
            with open(path, errors="replace") as f:
                text += f.read()
        return text

    def start_application(self, **variables):
        env = dict(self.env, **variables)
        return subprocess.Popen([ARGS.fake_app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.output.close()
        shutil.rmtree(self.top, ignore_errors=True)

    def output_text(self):
        with open(os.path.join(self.root, "agent-output.txt"), errors="replace") as f:
            return f.read()


def statistics(agent):
    sock = socket.create_connection(("127.0.0.1", agent.statistics_port), timeout=PATIENCE)
    sock.sendall(keyed_archive.archive({"Requestid": 1}))
    data = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    sock.close()
    return keyed_archive.unarchive(data)


def foreign_class_archive():
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": plistlib.UID(1)},
                           "$objects": ["$null", {"$class": plistlib.UID(2), "NS.relative": "x"},
                                        {"$classname": "NSURL", "$classes": ["NSURL", "NSObject"]}]},
                          fmt=plistlib.FMT_BINARY)


# --- the cases ------------------------------------------------------------------------

def test_newer_protocol_round_trip():
    agent = Agent()
    try:
        host = Host(agent.port)
        host.handshake(token=TOKEN)
        reply = host.receive()
        assert reply["MESSAGE_ID"] == "2001" and reply["RESPONSE_CODE"] == "0", reply
        assert reply["TXN_GUID"] == "TXN-1", reply
        wait_for(lambda: "argument " + TOKEN in agent.application_log(), "the launch token in the application's arguments")

        host.send(request("T-1", "hello"))
        reply = host.receive()
        assert reply["MESSAGE_ID"] == 1000 and reply["TXN_GUID"] == "T-1" and reply["ECHO"] == "hello", reply

        # One message split byte by byte, then three in one write: each arrives once.
        data = keyed_archive.archive(request("T-2", "split")) + host.delimiter
        for i in range(len(data)):
            host.send_raw(data[i:i + 1])
        assert host.receive()["ECHO"] == "split"
        host.send_raw(b"".join(keyed_archive.archive(request("T-%d" % i, "batch%d" % i)) + host.delimiter
                               for i in range(3, 6)))
        assert [host.receive()["ECHO"] for _ in range(3)] == ["batch3", "batch4", "batch5"]
        def messages():
            return [line for line in agent.application_log() if line.startswith("message ")]
        wait_for(lambda: len(messages()) >= 5, "the application's record of five messages")
        assert messages() == ["message 1000"] * 5, messages()

        # A second host is refused with its reason; the first one goes on.
        second = Host(agent.port)
        second.handshake(transaction="TXN-2")
        refusal = second.receive()
        assert refusal["MESSAGE_ID"] == "2001" and refusal["RESPONSE_CODE"] == "8", refusal
        assert refusal["TXN_GUID"] == "TXN-2" and "Try again" in refusal["MESSAGE"], refusal
        assert second.closed_by_agent(), "a second host is disconnected"
        second.close()
        host.send(request("T-6", "still"))
        assert host.receive()["ECHO"] == "still"

        assert statistics(agent) == {"quilletState": "Connected", "tesseraState": "Connected"}

        # Leaving clears the state: the application is asked to close.
        host.close()
        wait_for_lines(agent.application_log, ("quit", "error 1003"), "the application to be asked to close and quit")
        wait_for(lambda: statistics(agent) == {"quilletState": "Not Connected", "tesseraState": "Not Connected"},
                 "the states to clear")
        wait_for_lines(agent.agent_log,
                       ("[SocketDidReadData] Unarchiving payload after removing delimiter from message data",
                        "[SocketDidReadData] Initializing the socket for next read of the data with delimiter",
                        "[SocketDidReadData] Removing delimiter from message data",
                        "[SocketDidReadData] Socket read after removing delimiter and payload created"),
                       "the agent's read log lines")
        assert TOKEN not in agent.agent_log(), "the launch token is never logged"
    finally:
        agent.close()


def test_bad_input_then_next_host():
    agent = Agent()
    try:
        host = Host(agent.port)
        host.handshake(token=TOKEN)
        reply = host.receive()
        assert reply["RESPONSE_CODE"] == "0", reply
        archive = keyed_archive.archive(request("T-9", "whole"))
        host.send_raw(b"\x00garbage bytes\xff" + host.delimiter)
        host.send_raw(archive[:len(archive) // 2] + host.delimiter)
        host.send_raw(foreign_class_archive() + host.delimiter)
        host.send(request("T-10", "after"))
        assert host.receive()["ECHO"] == "after", "the connection is read on after bad frames"
        # Log lines are written behind the work: wait for them.
        wait_for(lambda: agent.agent_log().count("Payload is not created, listenBlock is not called") >= 3,
                 "a log line for each bad frame")

        # A frame larger than 16 MB closes the connection.
        host.send_raw(b"bplist00" + b"\x00" * (17 << 20))
        assert host.closed_by_agent(), "an oversized frame closes the connection"
        host.close()
        wait_for(lambda: "Frame too large" in agent.agent_log(), "the oversized frame's log line")
        wait_for(lambda: "quit" in agent.application_log(), "the application to quit")
        # A host that comes while the application is still on its way out is
        # answered by nobody (the agent takes the application for running), so
        # the next host comes once it has gone.
        wait_for(lambda: not agent.application_running(), "the application to end")

        # The next host is served.
        os.remove(agent.record)
        host = Host(agent.port)
        host.handshake(transaction="TXN-2", token=TOKEN)
        assert host.receive()["TXN_GUID"] == "TXN-2"
        host.send(request("T-11", "next"))
        # The starting application may answer the handshake once more before
        # the echo; such an answer names the transaction and carries no echo.
        reply = host.receive()
        while "ECHO" not in reply and reply.get("TXN_GUID") == "TXN-2":
            reply = host.receive()
        assert reply.get("ECHO") == "next", "unexpected reply %r" % sorted(reply.keys())
        host.close()
    finally:
        agent.close()


def records_of(agent):
    """The service records that the agent's process published."""
    records = []
    for path in glob.glob(os.path.join(agent.root, "run", "services", "*.json")):
        try:
            with open(path) as f:
                record = json.load(f)
        except (OSError, ValueError):
            continue
        if record.get("pid") == agent.process.pid:
            records.append(record)
    return records


def test_the_records_go_with_the_agent():
    """An agent that a signal ends takes its service records with it; those
    of an agent that was killed are passed over by the host."""
    for ending in (signal.SIGTERM, signal.SIGINT):
        agent = Agent()
        try:
            assert len(records_of(agent)) == 3, records_of(agent)
            agent.process.send_signal(ending)
            agent.process.wait(timeout=PATIENCE)
            assert records_of(agent) == [], "records left by an agent ended by %s" % ending.name
        finally:
            agent.close()
    agent = Agent()
    try:
        agent.process.kill()
        agent.process.wait(timeout=PATIENCE)
        assert records_of(agent), "a killed agent leaves its records"
        try:
            port = host_peer.service_port(agent.root, "_TS%s._tcp." % SERIAL, timeout=1.0)
        except AssertionError:
            port = None
        assert port is None, "a dead agent's record gives the port %r" % port
    finally:
        agent.close()


def peak_resident_megabytes(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) // 1024
    return 0


def check_resident_size(agent):
    # A sanitizer's shadow memory and the freed memory it holds back are no
    # measure of the agent's own.
    if not ARGS.sanitized:
        peak = peak_resident_megabytes(agent.process.pid)
        assert peak < 100, "the agent reached %d MB" % peak


def queued_in_kernel(host):
    """Bytes of the host's connection that the kernel holds, as (on the way to
    the agent, on the way back): the sender's send queue and the receiver's
    receive queue each. How much that is depends on the kernel's buffer tuning,
    which grows a fast reader's window up to tcp_rmem's maximum, not on the agent."""
    host_port = host.sock.getsockname()[1]
    agent_port = host.sock.getpeername()[1]
    inbound = outbound = 0
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            ends = (int(fields[1].rsplit(":", 1)[1], 16), int(fields[2].rsplit(":", 1)[1], 16))
            sending, receiving = (int(n, 16) for n in fields[4].split(":"))
            if ends == (host_port, agent_port):
                inbound += sending
                outbound += receiving
            elif ends == (agent_port, host_port):
                inbound += receiving
                outbound += sending
    return inbound, outbound


def log_bytes(agent):
    return sum(os.path.getsize(path)
               for path in glob.glob(os.path.join(agent.root, "home", "Library", "Logs", "**", "*"), recursive=True)
               if os.path.isfile(path))


def test_flood_is_held_back():
    agent = Agent()
    try:
        host = Host(agent.port)
        host.handshake(token=TOKEN)
        assert host.receive()["RESPONSE_CODE"] == "0"
        message = keyed_archive.archive(request("T-F", "x" * 65536)) + host.delimiter

        # A host that never reads its replies: once its replies and messages
        # pile up the agent stops reading it, and its writes stall.
        host.sock.settimeout(2.0)
        sent = 0
        try:
            while sent < (96 << 20):
                host.sock.sendall(message)
                sent += len(message)
        except (socket.timeout, ConnectionError):
            pass
        # What the agent read and holds, its replies on the way back aside.
        inbound, outbound = queued_in_kernel(host)
        held = sent - inbound - outbound
        assert held < (16 << 20), "the agent holds %d MB from a host that reads nothing" % (held >> 20)
        check_resident_size(agent)
        host.close()
        wait_for(lambda: statistics(agent)["quilletState"] == "Not Connected", "the agent to see the host leave")
        wait_for(lambda: not agent.application_running(), "the application to end")

        # A host that reads: the flood goes on, the agent's memory and log stay bounded.
        host = Host(agent.port)
        host.handshake(transaction="TXN-2", token=TOKEN)
        assert host.receive()["TXN_GUID"] == "TXN-2"
        received = [0]

        def drain():
            try:
                while True:
                    chunk = host.sock.recv(1 << 20)
                    if not chunk:
                        return
                    received[0] += len(chunk)
            except OSError:
                return
        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        host.sock.settimeout(PATIENCE)
        for _ in range((96 << 20) // len(message)):
            host.sock.sendall(message)
        wait_for(lambda: received[0] >= 90 << 20, "the replies to the flood")
        check_resident_size(agent)
        assert log_bytes(agent) < 60 << 20, "%d MB of log" % (log_bytes(agent) >> 20)
        host.sock.shutdown(socket.SHUT_RDWR)
        host.close()
        reader.join()
        wait_for(lambda: statistics(agent)["quilletState"] == "Not Connected", "the agent to see the host leave")
        wait_for(lambda: not agent.application_running(), "the application to end")

        # A line shows a message's first 4 KB and its length, not all of it.
        wait_for(lambda: re.search(r"\.\.\. \((\d+) characters\)", agent.agent_log()), "a shortened message in the log")
        text = agent.agent_log()
        assert max(len(line) for line in text.splitlines()) < 4096 + 300
        lengths = [int(n) for n in re.findall(r"\.\.\. \((\d+) characters\)", text)]
        assert lengths and max(lengths) > 65536, lengths[:3]

        # The next host is served at once.
        host = Host(agent.port)
        host.handshake(transaction="TXN-3", token=TOKEN)
        assert host.receive()["TXN_GUID"] == "TXN-3"
        host.close()
    finally:
        agent.close()


def test_a_frozen_application_takes_a_message_once():
    """A message forwarded while the application is frozen runs out of the
    link's time; the application takes it once it thaws, once."""
    agent = Agent()
    try:
        host = Host(agent.port)
        host.handshake(token=TOKEN)
        assert host.receive()["RESPONSE_CODE"] == "0"
        pid = agent.application_pid()
        os.kill(pid, signal.SIGSTOP)
        try:
            host.send(request("T-FROZEN", "frozen"))
            wait_for(lambda: "has not answered in time" in agent.agent_log(), "the forward to run out of time")
        finally:
            os.kill(pid, signal.SIGCONT)
        assert host.receive()["ECHO"] == "frozen"
        host.send(request("T-AFTER", "after"))
        reply = host.receive()
        assert reply["ECHO"] == "after", "the frozen message came again: %r" % reply
        host.close()
    finally:
        agent.close()


def test_older_protocol():
    agent = Agent(install_application=False)
    application = None
    host = None
    try:
        host = Host(agent.port)
        # The application's reply reaches only a host the agent has taken in.
        wait_for(lambda: "Accepted new socket" in agent.agent_log(), "the agent to accept the host")
        application = agent.start_application(FAKE_TESSERA_PROTOCOL="older")
        reply = host.receive()
        assert reply["MESSAGE_ID"] == "100" and reply["RESPONSE_CODE"] == "0", reply
        assert "TXN_GUID" not in reply
        host.send(request("T-1", "bare"))
        assert host.receive()["ECHO"] == "bare"
        host.send(request("T-2", "again"))
        assert host.receive()["ECHO"] == "again"
        wait_for_lines(agent.agent_log,
                       ("[SocketDidReadData] msg=Initializing the socket for next read of the data without delimiter",
                        "[SocketDidReadData] Socket read without delimiter and payload created"),
                       "the agent's read log lines")
    finally:
        # The application ends once the host has gone, also after a failure.
        if host:
            host.close()
        if application:
            application.wait(timeout=PATIENCE)
        agent.close()


def test_launch_failure_answers_4():
    agent = Agent(install_application=False)
    try:
        host = Host(agent.port)
        host.handshake(transaction="TXN-4", token=TOKEN)
        reply = host.receive()
        assert reply == {"API_VERSION": "1.0", "MESSAGE_ID": "2001", "RESPONSE_CODE": "4", "TXN_GUID": "TXN-4"}, reply
        host.close()
    finally:
        agent.close()


def test_standalone_refusal():
    agent = Agent(install_application=False)
    application = agent.start_application(FAKE_TESSERA_STANDALONE="1")
    try:
        wait_for(lambda: "configuration nil" in agent.application_log(), "the application's handshake")
        host = Host(agent.port)
        assert host.closed_by_agent(), "a host is refused while the application runs standalone"
        wait_for(lambda: "error 1000" in agent.application_log(), "the standalone error")
        host.close()
    finally:
        application.terminate()
        application.wait(timeout=PATIENCE)
        agent.close()


def test_a_home_too_deep_for_the_link_is_said_at_start():
    # The link's socket lies in the home's runtime folder: past the length a
    # socket's path may have, no application can reach the agent.
    agent = Agent(home_name="h" * 120)
    try:
        wait_for(lambda: "cannot offer its link to Tessera" in agent.output_text(), "the error on standard error")
        line = next(l for l in agent.output_text().splitlines() if "cannot offer its link" in l)
        assert "Type=Error" in line and "too long" in line, line
        wait_for(lambda: "Type=Error" in agent.agent_log(), "the error in the agent's log")
    finally:
        agent.close()


def main():
    global ARGS, keyed_archive, host_peer, Host, request, wait_for
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--fake-app", required=True)
    parser.add_argument("--testing", required=True)
    parser.add_argument("--sanitized", action="store_true", help="the agent runs under a sanitizer")
    ARGS = parser.parse_args()
    sys.path.insert(0, ARGS.testing)
    import host_peer as peer
    import keyed_archive as module
    host_peer = peer
    Host = peer.Host
    request = peer.request
    wait_for = peer.wait_for
    keyed_archive = module
    cases = [value for name, value in sorted(globals().items()) if name.startswith("test_")]
    failed = 0
    for case in cases:
        try:
            case()
            print("PASS", case.__name__)
        except Exception:
            failed += 1
            print("FAIL", case.__name__)
            traceback.print_exc()
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


keyed_archive = None
host_peer = None
Host = None
request = None
wait_for = None

if __name__ == "__main__":
    sys.exit(main())
