"""A host application of the agent, in Python: it finds the agent's ports
through the service records of a home, speaks the host socket protocol with
the keyed-archive peer beside it, and, run as a program, lets a person start
and stop screen-sharing sessions by hand.

    host_peer.py --home <TESSERA_HOME> [--serial <serial>] [--env DEV]

It makes the newer protocol's handshake, so the agent starts the application
of the environment, and prints every message the agent passes on, as JSON.
Commands on standard input:
  start <customer> [<JSON object>]   a START (message 1000) for that customer's
                                     account, with the object's fields over the usual ones
  stop [<LSID>]                      a STOP of the last session started, or of that one
  send <JSON object>                 any message, as it is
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


def service_port(home, service_type, timeout=PATIENCE):
    """The port of the agent's service of that type, once it is published."""
    def find():
        for path in glob.glob(os.path.join(home, "run", "services", "*.json")):
            try:
                with open(path) as f:
                    record = json.load(f)
            except (OSError, ValueError):
                continue
            if record.get("type") == service_type:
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


def main():
    parser = argparse.ArgumentParser(description="A host application of the agent, by hand.")
    parser.add_argument("--home", required=True, help="the agent's TESSERA_HOME")
    parser.add_argument("--env", default="DEV", help="the environment whose application the agent starts")
    arguments = parser.parse_args()
    print("host: waiting for the agent in", arguments.home, flush=True)
    host = Host(host_port(arguments.home))
    # Quiet spells are normal: the connection is read until the agent ends it.
    host.sock.settimeout(None)
    host.handshake(env=arguments.env)
    print("host: connected; the agent starts the application", flush=True)

    # Everything the agent passes on is printed as it comes; the sessions'
    # identifiers are kept for STOP.
    lsids = []

    def read():
        try:
            while True:
                message = host.receive()
                print("host: received", json.dumps(message, sort_keys=True, default=str), flush=True)
                for parameters in message.get("EVENT_PARAM") or []:
                    lsid = isinstance(parameters, dict) and parameters.get("LSID")
                    if lsid and lsid not in lsids:
                        lsids.append(lsid)
        except (AssertionError, OSError):
            print("host: the agent closed the connection", flush=True)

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
                print("host: START sent for", words[1], flush=True)
            elif words[0] == "stop" and (lsids or len(words) == 2):
                lsid = words[1].strip() if len(words) == 2 else lsids[-1]
                if lsid in lsids:
                    lsids.remove(lsid)
                host.send(stop_message("TXN-%d" % sent, lsid))
                print("host: STOP sent for", lsid, flush=True)
            elif words[0] == "send" and len(words) >= 2:
                host.send(json_object(line.split(None, 1)[1]))
                print("host: message sent", flush=True)
            elif words[0] == "quit":
                break
            else:
                print("host: commands are: start <customer> [<JSON object>], stop [<LSID>], send <JSON object>, quit",
                      flush=True)
        except ValueError as error:
            print("host: not a JSON object:", error, flush=True)
        except OSError as error:
            print("host: the message could not be sent:", error, flush=True)
    host.close()
    return 0


def json_object(text):
    value = json.loads(text)
    if not isinstance(value, dict):
        raise ValueError("not an object")
    return value


if __name__ == "__main__":
    sys.exit(main())
