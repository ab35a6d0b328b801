"""A host application of the agent, in Python: it finds the agent's ports
through the service records of a home, speaks the host socket protocol with
the keyed-archive peer beside it, and, run as a program, lets a person start
and stop screen-sharing sessions by hand.

    host_peer.py --home <TESSERA_HOME> [--serial <serial>] [--env DEV] [--silent]

It makes the newer protocol's handshake, so the agent starts the application
of the environment, and prints every message the agent passes on, as JSON.
With --silent it connects and sends nothing, not even its handshake, until it
is told to quit. Commands on standard input:
  start <customer> [<JSON object>]   a START (message 1000) for that customer's
                                     account, with the object's fields over the usual ones
  stop [<LSID>]                      a STOP of the last session started that has not
                                     ended, or of that one
  settings <customer>                the newer protocol's START (2000) of shared settings
  console <customer>                 the newer protocol's START (2000) of a console
                                     session, in a chat with the customer
  end-interaction                    the STOP (2003) of the interaction of the last 2000
  diagnose <tab> <suite>             a remote-diagnostics request (4000) for the tab
  consult [<LSID>] | transfer [<LSID>]
                                     the host's report (2002 CONSULT_TRANSFER) that the
                                     last session (or that one) is consulted on or
                                     transferred, to the interaction INT-CONSULT or
                                     INT-TRANSFER with the key KEY-CONSULT or KEY-TRANSFER
  notify consult | notify transfer   the host's notice (2002 INTERACTION_NOTIFY) of that
                                     interaction, as a second advisor's host sends it
  ack                                the answer (2002, code 0) to the last event received
  send <JSON object>                 any message, as it is
  repeat <n> <JSON object>           that message n times, as fast as the agent takes them
  stop-reading                       reads nothing more of what the agent sends
  quit
It stays connected until the agent closes the connection or it is told to quit.
"""
import argparse
import glob
import json
import os
import plistlib
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import keyed_archive  # noqa: E402

DELIMITER = "\u00a6END\u00a6"  # not ASCII: two bytes each side in UTF-8
# Seconds; only a failing peer waits this long.
PATIENCE = 90.0


PRINTING = threading.Lock()


def say(*parts):
    """One line of output, whole: the reader of the agent's messages and the
    commands print from two threads."""
    line = " ".join(str(part) for part in parts) + "\n"
    with PRINTING:
        sys.stdout.write(line)
        sys.stdout.flush()


def wait_for(condition, what, timeout=PATIENCE):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.01)


def serial_number(home):
    """The machine serial number that a home's global preferences name."""
    path = os.path.join(home, "home", "Library", "Preferences", ".GlobalPreferences.plist")
    with open(path, "rb") as f:
        return plistlib.load(f)["MachineSerialNumber"]


def process_start(pid):
    """The start time of a process (field 22 of its status line), or None."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            status = f.read()
    except (OSError, ValueError, TypeError):
        return None
    # "<pid> (<name>) <state> ...": the name may hold anything but the last ")".
    fields = status[status.rfind(")") + 2:].split()
    if len(fields) < 20 or fields[0] in ("Z", "X"):
        return None
    return int(fields[19])


def record_lives(record):
    """Whether the process that published a service record still runs: a
    record of a process that ended (or whose pid another one took) counts for
    nothing, as the platform's browser has it."""
    start = process_start(record.get("pid"))
    return start is not None and start == record.get("processStart")


def service_port(home, service_type, timeout=PATIENCE):
    """The port of the agent's service of that type, once a live agent publishes it."""
    def find():
        for path in glob.glob(os.path.join(home, "run", "services", "*.json")):
            try:
                with open(path) as f:
                    record = json.load(f)
            except (OSError, ValueError):
                continue
            if isinstance(record, dict) and record.get("type") == service_type and record_lives(record):
                return record["port"]
        return None
    return wait_for(find, "the service record " + service_type, timeout)


def host_port(home):
    return service_port(home, "_TS%s._tcp." % serial_number(home))


class Host:
    def __init__(self, port, delimiter=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=PATIENCE)
        self.delimiter = delimiter.encode("utf-8") if delimiter else None
        self.buffer = b""

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, message, delimited=True):
        data = keyed_archive.archive(message)
        if delimited and self.delimiter:
            data += self.delimiter
        self.sock.sendall(data)

    def handshake(self, transaction="TXN-1", token=None, delimiter=DELIMITER, env="PROD", host_application="Bastion"):
        """The newer protocol's first message: the agent starts the application for it."""
        message = {"MESSAGE_ID": 2001, "ENV": env, "TXN_GUID": transaction, "HOST_APPLICATION": host_application}
        if token:
            message["LAUNCH_TOKEN"] = token
        if delimiter:
            message["DELIMITER"] = delimiter
        self.send(message, delimited=False)
        self.delimiter = delimiter.encode("utf-8") if delimiter else None

    def receive(self):
        """The next message: up to the delimiter, or one whole bare archive."""
        while True:
            if self.delimiter and self.delimiter in self.buffer:
                frame, self.buffer = self.buffer.split(self.delimiter, 1)
                return keyed_archive.unarchive(frame)
            if not self.delimiter and self.buffer:
                try:
                    value = keyed_archive.unarchive(self.buffer)
                    self.buffer = b""
                    return value
                except Exception:
                    pass
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("the agent closed the connection")
            self.buffer += chunk

    def closed_by_agent(self):
        """Whether the agent closes the connection (waiting at most the socket's
        time-out): an orderly end, or a reset, which is how a socket that still
        held unread bytes is closed."""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return True
                self.buffer += chunk
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()


def request(transaction, payload):
    return {"MESSAGE_ID": 1000, "TXN_GUID": transaction, "INTERACTION_ID": "I-" + transaction, "PAYLOAD": payload}


def start_message(transaction, customer, interaction):
    """The START of a screen-sharing session for a customer's account, as a host
    sends it for an interaction (message 1000)."""
    return {"MESSAGE_ID": 1000, "TXN_GUID": transaction, "INTERACTION_ID": interaction, "SS_ORIGIN": "QUILLET",
            "CUSTOMER_CORVANA_ID": customer, "CASEID": "1234567", "COMMUNICATION_TYPE": "PHONE",
            "PLACE_STATION_ID": "STATION-1"}


def stop_message(transaction, lsid):
    return {"MESSAGE_ID": 1001, "TXN_GUID": transaction, "LSID": lsid}


def share_message(transaction, customer, share_type, communication):
    """The newer protocol's START of a share for a customer (message 2000)."""
    return {"MESSAGE_ID": 2000, "TXN_GUID": transaction, "INTERACTION_ID": "INT-" + transaction, "SS_ORIGIN": "QUILLET",
            "CUSTOMER_CORVANA_ID": customer, "CASEID": "1234567", "COMMUNICATION_TYPE": communication,
            "SHARE_TYPE": share_type}


def diagnostics_message(transaction, tab, suite):
    """A remote-diagnostics request for a tab of the host (message 4000)."""
    return {"MESSAGE_ID": 4000, "SHARE_TYPE": "NBR", "TAB_ID": tab, "SUITE_ID": suite, "SUITE_NAME": "Battery and charging",
            "COMMUNICATION_TYPE": "CHAT", "SERIAL_NO": "F2LXK0AAHG7F", "MASKED_SERIAL_NO": "********HG7F",
            "DEVICE_MODEL": "iPhone 15", "DIAGNOSTICS_SESSION_ID": "Q-77", "TXN_GUID": transaction, "CASEID": 900123,
            "CUSTOMER_NAME": "Ada", "DIAGNOSTICS_SUITE_MIN_DURATION": 2, "DIAGNOSTICS_SUITE_MAX_DURATION": 4}


def event_message(transaction, event_type, interaction, parameter):
    """A host's event of the newer protocol (message 2002)."""
    return {"MESSAGE_ID": 2002, "EVENT_TYPE": event_type, "INTERACTION_ID": interaction, "TXN_GUID": transaction,
            "PLACE_STATION_ID": "STATION-2", "EVENT_PARAM": [parameter]}


def consult_transfer(kind, lsid):
    """What the host reports of a consult or a transfer of a session."""
    parameter = {"TYPE": kind.upper(), "LSID": lsid, "CONSULT_TRANSFER_KEY": "KEY-" + kind.upper()}
    if kind == "consult":
        parameter["CONSULT_INTERACTION_ID"] = "INT-CONSULT"
    return parameter


def interaction_notice(kind):
    """What a second advisor's host announces of the consult or transfer it receives."""
    parameter = {"TYPE": kind.upper(), "CONSULT_TRANSFER_KEY": "KEY-" + kind.upper()}
    if kind == "consult":
        parameter.update({"CASEID": "1234567", "COMMUNICATION_TYPE": "PHONE"})
    return "INT-" + kind.upper(), parameter


def main():
    parser = argparse.ArgumentParser(description="A host application of the agent, by hand.")
    parser.add_argument("--home", required=True, help="the agent's TESSERA_HOME")
    parser.add_argument("--env", default="DEV", help="the environment whose application the agent starts")
    parser.add_argument("--silent", action="store_true", help="connect and send nothing, not even the handshake")
    arguments = parser.parse_args()
    say("host: waiting for the agent in", arguments.home)
    host = Host(host_port(arguments.home))
    # Quiet spells are normal: the connection is read until the agent ends it.
    host.sock.settimeout(None)
    if arguments.silent:
        say("host: connected; it sends nothing")
    else:
        host.handshake(env=arguments.env)
        say("host: connected; the agent starts the application")

    # Everything the agent passes on is printed as it comes; the sessions'
    # identifiers are kept for STOP, with their interactions, and the last
    # event for its answer.
    lsids = []
    interactions = {}
    last = {"event": None, "interaction": None}
    reading = threading.Event()
    reading.set()

    def read():
        try:
            while True:
                reading.wait()
                message = host.receive()
                say("host: received", json.dumps(message, sort_keys=True, default=str))
                if message.get("EVENT_TYPE") and "RESPONSE_CODE" not in message:
                    last["event"] = message
                for parameters in message.get("EVENT_PARAM") or []:
                    lsid = isinstance(parameters, dict) and parameters.get("LSID")
                    if not lsid:
                        continue
                    # A session is the host's until it hears of its end (a
                    # STOP that the advisor declines leaves it going).
                    if message.get("EVENT_TYPE") == "SS_ENDED":
                        if lsid in lsids:
                            lsids.remove(lsid)
                    elif lsid not in lsids:
                        lsids.append(lsid)
                        interactions[lsid] = message.get("INTERACTION_ID")
        except (AssertionError, OSError):
            say("host: the agent closed the connection")

    threading.Thread(target=read, daemon=True).start()
    sent = 0
    for line in sys.stdin:
        words = line.split(None, 2)
        if not words:
            continue
        sent += 1
        try:
            if words[0] == "start" and len(words) >= 2:
                message = start_message("TXN-%d" % sent, words[1], "INT-%d" % sent)
                if len(words) == 3:
                    message.update(json_object(words[2]))
                host.send(message)
                say("host: START sent for", words[1])
            elif words[0] == "stop" and (lsids or len(words) == 2):
                lsid = words[1].strip() if len(words) == 2 else lsids[-1]
                host.send(stop_message("TXN-%d" % sent, lsid))
                say("host: STOP sent for", lsid)
            elif words[0] in ("settings", "console") and len(words) == 2:
                message = share_message("TXN-%d" % sent, words[1].strip(), "SST" if words[0] == "settings" else "SSR",
                                        "PHONE" if words[0] == "settings" else "CHAT")
                last["interaction"] = message["INTERACTION_ID"]
                host.send(message)
                say("host: START (2000) sent for", words[1].strip(), "in interaction", message["INTERACTION_ID"])
            elif words[0] == "end-interaction" and last["interaction"]:
                host.send({"MESSAGE_ID": 2003, "TXN_GUID": "TXN-%d" % sent, "INTERACTION_ID": last["interaction"]})
                say("host: STOP (2003) sent for", last["interaction"])
            elif words[0] == "diagnose" and len(words) == 3 and words[1].isdigit() and words[2].strip().isdigit():
                host.send(diagnostics_message("TXN-NBR-%d" % sent, int(words[1]), int(words[2])))
                say("host: remote diagnostics (4000) asked for tab", words[1])
            elif words[0] in ("consult", "transfer") and (lsids or len(words) == 2):
                lsid = words[1].strip() if len(words) == 2 else lsids[-1]
                host.send(event_message("TXN-%d" % sent, "CONSULT_TRANSFER", interactions.get(lsid) or "INT-1",
                                        consult_transfer(words[0], lsid)))
                say("host: CONSULT_TRANSFER sent:", words[0], lsid)
            elif words[0] == "notify" and len(words) == 2 and words[1].strip() in ("consult", "transfer"):
                interaction, parameter = interaction_notice(words[1].strip())
                host.send(event_message("TXN-%d" % sent, "INTERACTION_NOTIFY", interaction, parameter))
                say("host: INTERACTION_NOTIFY sent for", interaction)
            elif words[0] == "ack" and last["event"]:
                event = last["event"]
                host.send(event_answer(event))
                say("host: answered", event.get("EVENT_TYPE"))
            elif words[0] == "send" and len(words) >= 2:
                host.send(json_object(line.split(None, 1)[1]))
                say("host: message sent")
            elif words[0] == "repeat" and len(words) == 3 and words[1].isdigit():
                message = json_object(words[2])
                for _ in range(int(words[1])):
                    host.send(message)
                say("host: sent", words[1], "messages")
            elif words[0] == "stop-reading":
                reading.clear()
                say("host: reads nothing more")
            elif words[0] == "quit":
                break
            else:
                say("host: commands are: start <customer> [<JSON object>], stop [<LSID>], settings <customer>, "
                    "console <customer>, end-interaction, diagnose <tab> <suite>, consult [<LSID>], "
                    "transfer [<LSID>], notify consult|transfer, ack, send <JSON object>, "
                    "repeat <n> <JSON object>, stop-reading, quit")
        except ValueError as error:
            say("host: not a JSON object:", error)
        except TypeError as error:
            say("host: the message was not sent:", error)
        except OSError as error:
            say("host: the message could not be sent:", error)
    host.close()
    return 0


def event_answer(event):
    """The host's answer to an event of the application: its transaction (the
    events name it TXN_GUID or TXN_ID) and its type, where the event has them."""
    answer = {"MESSAGE_ID": "2002", "RESPONSE_CODE": "0"}
    transaction = event.get("TXN_GUID", event.get("TXN_ID"))
    if transaction is not None:
        answer["TXN_GUID"] = transaction
    if event.get("EVENT_TYPE") is not None:
        answer["EVENT_TYPE"] = event["EVENT_TYPE"]
    return answer


def json_object(text):
    value = json.loads(text)
    if not isinstance(value, dict):
        raise ValueError("not an object")
    return value


if __name__ == "__main__":
    sys.exit(main())
