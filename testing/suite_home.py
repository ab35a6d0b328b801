"""Lays out a home (TESSERA_HOME) in which the whole suite runs on this
machine against the stand-ins of testing/:

  - the machine's serial number, so that the agent publishes its sockets;
  - the development environment (index 2) chosen in the application's defaults;
  - the application installed as the development copy "Tessera-Dev.app" of the
    applications folder, where the agent looks for it, and the agent's
    bundle where the application checks its version;
  - the local single sign-on framework's account and ticket;
  - the local identity-messaging accounts: the advisor's alias, and the
    customer's account that the simulated device answers for.

    suite_home.py --home <folder> --build <build folder> [--port <web service port>] [--storage <endpoint>]
                  [--recording <address>]

With another port than the development default (8480) the installed copy's
tables point at it. Running it again refreshes the installed copies.
"""
import argparse
import os
import plistlib
import shutil
import sys

ADVISOR = "advisor@corvana.example"
CUSTOMER = "customer@corvana.example"
SERIAL = "DEVELOPMENT"
DEFAULT_PORT = 8480
APPLICATION_ID = "com.corvana.Halyard.app"
SCREEN_SHARING_SERVICE = "com.corvana.private.alloy.screensharing"
TESSERA_SERVICE = "com.corvana.private.alloy.tessera"
CUSTOMER_DEVICE_TOKEN = b"simulated-customer-device"


def private_folder(path):
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def write_plist(path, value):
    with open(path, "wb") as f:
        plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)


def update_plist(path, change):
    with open(path, "rb") as f:
        value = plistlib.load(f)
    change(value)
    write_plist(path, value)


def install(source, target):
    if os.path.exists(target):
        shutil.rmtree(target)
    shutil.copytree(source, target, symlinks=True)


def lay_out(home, build, port=DEFAULT_PORT, storage=None, recording=None):
    private_folder(home)
    for folder in ("home", "home/Library", "tmp", "run"):
        private_folder(os.path.join(home, folder))
    preferences = private_folder(os.path.join(home, "home", "Library", "Preferences"))
    global_preferences = {"MachineSerialNumber": SERIAL}
    # The remote diagnostics back end is the stand-ins' too.
    global_preferences["NativeBridgeFacadeBaseURL"] = "http://localhost:%d" % port
    global_preferences["NativeBridgeWebServiceBaseURL"] = "http://localhost:%d" % port
    if storage:
        # The uploads go to the stand-ins' storage service.
        global_preferences["OstromFSTrafficServerEndpoint"] = storage
        global_preferences["OstromFSServersEndpoint"] = storage
    if recording:
        # The recording framework's segments go to the stand-ins' recording service.
        global_preferences["NarwhalRecordingServiceURL"] = recording
    write_plist(os.path.join(preferences, ".GlobalPreferences.plist"), global_preferences)

    defaults = os.path.join(preferences, APPLICATION_ID + ".plist")
    values = {}
    if os.path.exists(defaults):
        with open(defaults, "rb") as f:
            values = plistlib.load(f)
    values["TSAppEnvironment"] = 2
    write_plist(defaults, values)

    write_plist(os.path.join(preferences, "com.corvana.Passwell.plist"),
                {"UserName": "advisor", "ServiceTicket": "development-ticket", "NetworkConnected": True})
    write_plist(os.path.join(preferences, "com.corvana.IdentityMessaging.plist"), {
        "Accounts": {SCREEN_SHARING_SERVICE: [{"LoginID": ADVISOR, "AliasStrings": [ADVISOR]}]},
        # The customer's account has one computer signed in: the simulated device.
        "Destinations": {service: {"mailto:" + CUSTOMER: {"Status": 1, "PushTokens": [CUSTOMER_DEVICE_TOKEN]}}
                         for service in (SCREEN_SHARING_SERVICE, TESSERA_SERVICE)},
    })

    application = os.path.join(home, "Applications", "Tessera-Dev.app")
    os.makedirs(os.path.dirname(application), exist_ok=True)
    install(os.path.join(build, "bundles", "Tessera.app"), application)
    agent = os.path.join(home, "Library", "Application Support", "TesseraAgent", "TesseraAgent.app")
    os.makedirs(os.path.dirname(agent), exist_ok=True)
    install(os.path.join(build, "bundles", "TesseraAgent.app"), agent)

    if port != DEFAULT_PORT:
        resources = os.path.join(application, "Contents", "Resources")
        development = "http://localhost:%d" % port

        def facade(table):
            table["DEV"]["BaseURL"] = development + "/api/v1/tessera/facade/"

        def hosts(table):
            table["DevelopmentHost"] = development

        def long_poll(table):
            table["Dev"]["longPollingURL"] = development + "/api/v1/tessera/lintel/poll"

        update_plist(os.path.join(resources, "TSFacedeBaseURL.plist"), facade)
        update_plist(os.path.join(resources, "TSEnvironmentHosts.plist"), hosts)
        update_plist(os.path.join(resources, "TSLongPolingURL.plist"), long_poll)
    return application


def main():
    parser = argparse.ArgumentParser(description="Lays out a home for a local run of the suite.")
    parser.add_argument("--home", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--port", type=int, default=DEFAULT_PORT)
    parser.add_argument("--storage", help="the endpoint of the storage service of the uploads")
    parser.add_argument("--recording", help="the address of the recording service")
    arguments = parser.parse_args()
    print(lay_out(os.path.abspath(arguments.home), os.path.abspath(arguments.build), arguments.port, arguments.storage,
                  arguments.recording))
    return 0


if __name__ == "__main__":
    sys.exit(main())
