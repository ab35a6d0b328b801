"""Lays out a home (TESSERA_HOME) in which the whole suite runs on this
machine against the stand-ins of testing/ (suite.py calls it; scripts/run and
the acceptance tests run the suite through suite.py):

  - the machine's serial number, so that the agent publishes its sockets;
  - the development environment (index 2) chosen in the application's defaults;
  - the application installed as the development copy "Tessera-Dev.app" of the
    applications folder, where the agent looks for it, and the agent's
    bundle where the application checks its version;
  - the remote-support console's stand-in in the applications folder;
  - the local single sign-on framework's account and ticket;
  - the local identity-messaging accounts: the advisor's alias, and the
    customer's account that the simulated device answers for (or a screen
    server that stands for the customer's screen);
  - the stand-ins' addresses: the web service, the storage, recording and event
    collection services, and the remote diagnostics back end.

    suite_home.py --home <folder> --build <build folder> [--port <web service port>] [--storage <endpoint>]
                  [--recording <address>] [--events <address>] [--without-console]
    suite_home.py install-console --home <folder> --build <build folder>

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
# The remote-support console that the client configuration names.
CONSOLE_IDENTIFIER = "com.corvana.testing.console"
CONSOLE_VERSION = "4.1"
CONSOLE_BUNDLE = "Console Stand-in.app"
# The event collection service's id of the development environment's reporter.
TRACEWELL_DEVELOPMENT_ID = "5e1f0c2a9d7b4e3f8a6c1d0b2e4f6a8c"


def application_executable(home):
    return os.path.join(home, "Applications", "Tessera-Dev.app", "Contents", "MacOS", "Tessera")


def agent_executable(home):
    return os.path.join(home, "Library", "Application Support", "TesseraAgent", "TesseraAgent.app", "Contents", "MacOS",
                        "TesseraAgent")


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


def install_console(home, build):
    """The console's stand-in as the console is installed: a bundle of the
    applications folder with the identifier and version the configuration names."""
    bundle = os.path.join(home, "Applications", CONSOLE_BUNDLE, "Contents")
    os.makedirs(os.path.join(bundle, "MacOS"), exist_ok=True)
    with open(os.path.join(bundle, "Info.plist"), "wb") as f:
        plistlib.dump({"CFBundleIdentifier": CONSOLE_IDENTIFIER, "CFBundleExecutable": "console",
                       "CFBundleVersion": CONSOLE_VERSION, "CFBundleName": "Console"}, f, fmt=plistlib.FMT_XML)
    shutil.copy2(os.path.join(build, "testing", "console", "tessera_console_standin"),
                 os.path.join(bundle, "MacOS", "console"))
    return os.path.dirname(bundle)


def remove_console(home):
    bundle = os.path.join(home, "Applications", CONSOLE_BUNDLE)
    if os.path.exists(bundle):
        shutil.rmtree(bundle)


def install_opener(home, record):
    """The desktop's opener of files and addresses, where the desktop has none:
    it writes down what it is asked to open (in the temporary folder, where the
    sandboxes let the programs write)."""
    folder = private_folder(os.path.join(home, "bin"))
    opener = os.path.join(folder, "xdg-open")
    with open(opener, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record.replace("'", "'\\''"))
    os.chmod(opener, 0o700)


def reach_device_of(other_home, home):
    """The customer device of another home listens for invitations in that
    home's runtime folder: the same sockets, linked into this one, reach it."""
    theirs = os.path.join(other_home, "run", "identity")
    ours = private_folder(os.path.join(private_folder(os.path.join(home, "run")), "identity"))
    os.chmod(ours, 0o700)
    sockets = [name for name in os.listdir(theirs) if name.endswith(".socket")] if os.path.isdir(theirs) else []
    for name in sockets:
        target = os.path.join(ours, name)
        if os.path.lexists(target):
            os.remove(target)
        os.symlink(os.path.join(theirs, name), target)
    return bool(sockets)


def lay_out(home, build, port=DEFAULT_PORT, storage=None, recording=None, events=None, console=True,
            customer_screen=None, password_file=None):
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
    if events:
        # The reporter of the development environment reports to the stand-ins' event collection service.
        values["TracewellDevelopmentID"] = TRACEWELL_DEVELOPMENT_ID
        values["TracewellServiceAddress"] = events
    write_plist(defaults, values)

    write_plist(os.path.join(preferences, "com.corvana.Passwell.plist"),
                {"UserName": "advisor", "ServiceTicket": "development-ticket", "NetworkConnected": True})
    # The customer's account has one computer signed in: the simulated device,
    # or the screen server that stands for the customer's screen.
    destinations = {service: {"mailto:" + CUSTOMER: {"Status": 1, "PushTokens": [CUSTOMER_DEVICE_TOKEN]}}
                    for service in (SCREEN_SHARING_SERVICE, TESSERA_SERVICE)}
    if customer_screen:
        destinations[SCREEN_SHARING_SERVICE]["mailto:" + CUSTOMER] = {
            "ScreenSharingAddress": customer_screen, "PasswordFile": os.path.abspath(password_file)}
    write_plist(os.path.join(preferences, "com.corvana.IdentityMessaging.plist"), {
        "Accounts": {SCREEN_SHARING_SERVICE: [{"LoginID": ADVISOR, "AliasStrings": [ADVISOR]}]},
        "Destinations": destinations,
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

        def identity_providers(table):
            # This machine's identity provider is the stand-ins', at their port.
            table["DEV"] = ["%s:%d" % (entry.rsplit(":", 1)[0], port) for entry in table["DEV"]]

        update_plist(os.path.join(resources, "TSFacedeBaseURL.plist"), facade)
        update_plist(os.path.join(resources, "SAMLIdentityProviders.plist"), identity_providers)
        update_plist(os.path.join(resources, "TSEnvironmentHosts.plist"), hosts)
        update_plist(os.path.join(resources, "TSLongPolingURL.plist"), long_poll)
    if console:
        install_console(home, build)
    else:
        remove_console(home)
    return application


def main(argv):
    if argv[:1] == ["install-console"]:
        parser = argparse.ArgumentParser(prog="suite_home.py install-console",
                                         description="Installs the remote-support console's stand-in in a home.")
        parser.add_argument("--home", required=True)
        parser.add_argument("--build", required=True)
        arguments = parser.parse_args(argv[1:])
        print(install_console(os.path.abspath(arguments.home), os.path.abspath(arguments.build)))
        return 0
    parser = argparse.ArgumentParser(description="Lays out a home for a local run of the suite.")
    parser.add_argument("--home", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--port", type=int, default=DEFAULT_PORT)
    parser.add_argument("--storage", help="the endpoint of the storage service of the uploads")
    parser.add_argument("--recording", help="the address of the recording service")
    parser.add_argument("--events", help="the address of the event collection service")
    parser.add_argument("--without-console", action="store_true", help="no remote-support console installed")
    arguments = parser.parse_args(argv)
    print(lay_out(os.path.abspath(arguments.home), os.path.abspath(arguments.build), arguments.port, arguments.storage,
                  arguments.recording, arguments.events, console=not arguments.without_console))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
