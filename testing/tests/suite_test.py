"""The run of the suite (testing/suite.py, what scripts/run runs) refuses to
start, saying why and starting nothing, when it cannot run as asked: a port it
needs is taken, its home is another run's, there is no run to stand beside, an
option is malformed; and its own X server keeps off the desktops' numbers.

    suite_test.py <build folder>
"""
import fcntl
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import unittest.mock

SUITE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "suite.py")
BUILD = None


def listening():
    """A socket that listens on a free loopback port, and the port."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    return server, server.getsockname()[1]


def free_pair():
    """A port that is free, with the next one free too."""
    for _ in range(50):
        server, port = listening()
        server.close()
        try:
            probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            probe.bind(("127.0.0.1", port + 1))
            probe.close()
            return port
        except OSError:
            continue
    raise AssertionError("no two free ports in a row")


class SuiteRefuses(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.home = os.path.join(self.folder.name, "home")

    def tearDown(self):
        self.folder.cleanup()

    def run_suite(self, *arguments):
        run = subprocess.run([sys.executable, SUITE, "--build", BUILD, "--home", self.home] + list(arguments),
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        return run.returncode, run.stdout + run.stderr

    def assert_started_nothing(self, output):
        for program in ("[stand-ins]", "[device]", "[host]", "[Tessera]", "[notifications]"):
            self.assertNotIn(program, output)
        self.assertNotIn("[suite] ready", output)
        self.assertFalse(os.path.exists(os.path.join(self.home, "suite.json")))

    def test_a_taken_port_is_named_before_anything_starts(self):
        for taken_offset, what in ((0, "the web service"), (1, "the storage service")):
            with self.subTest(what):
                port = free_pair()
                server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                server.bind(("127.0.0.1", port + taken_offset))
                server.listen(1)
                try:
                    status, output = self.run_suite("--port", str(port))
                finally:
                    server.close()
                self.assertEqual(status, 1, output)
                self.assertIn("port %d, which %s needs, is taken" % (port + taken_offset, what), output)
                self.assert_started_nothing(output)

    def test_a_home_in_use_is_refused(self):
        os.makedirs(self.home)
        with open(os.path.join(self.home, "suite.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            lock.write("4711")
            lock.flush()
            status, output = self.run_suite()
        self.assertEqual(status, 1, output)
        self.assertIn("is in use by the suite of process 4711", output)
        self.assert_started_nothing(output)

    def test_a_second_advisor_needs_a_running_suite(self):
        beside = os.path.join(self.folder.name, "first")
        os.makedirs(beside)
        status, output = self.run_suite("--second-advisor", "--beside", beside)
        self.assertEqual(status, 1, output)
        self.assertIn("no suite runs in %s" % beside, output)
        self.assert_started_nothing(output)

    def test_a_customer_screen_that_does_not_answer_is_named_before_anything_starts(self):
        password = os.path.join(self.folder.name, "password")
        with open(password, "w") as f:
            f.write("secret\n")
        os.chmod(password, 0o600)
        closed, port = listening()
        closed.close()
        silent, silent_port = listening()  # it takes the connection and says nothing
        try:
            for address in ("127.0.0.1:%d" % port, "127.0.0.1:%d" % silent_port):
                with self.subTest(address):
                    status, output = self.run_suite("--customer-screen", address, "--customer-password-file", password)
                    self.assertEqual(status, 1, output)
                    self.assertIn("no screen server answers at %s" % address, output)
                    self.assert_started_nothing(output)
        finally:
            silent.close()

    def test_malformed_options_are_refused(self):
        for arguments in (["--port", "70000"], ["--port", "x"], ["--customer-size", "12"],
                          ["--customer-screen", "127.0.0.1:5900"], ["--beside", "/tmp"],
                          ["--standalone", "--launch-link", "tesseralm://t"], ["--second-advisor", "--port", "8480"],
                          ["--launch-link", "notalink"], ["--launch-link", "tesseralm://"],
                          ["--customer-screen", "desktop.example", "--customer-password-file", "/dev/null"]):
            with self.subTest(arguments):
                status, output = self.run_suite(*arguments)
                self.assertEqual(status, 2, output)
                self.assert_started_nothing(output)


sys.path.insert(0, os.path.dirname(SUITE))
import suite  # noqa: E402


@unittest.skipUnless(shutil.which("Xvfb"), "no Xvfb")
class OwnDisplay(unittest.TestCase):
    """The run's own X server leaves the numbers a desktop takes by default
    (:0 and the next few) free, and passes over a number that is taken."""

    def test_the_own_x_server_takes_a_number_no_desktop_uses_by_default(self):
        servers = []
        try:
            first, first_name = suite.start_own_x_server()
            servers.append(first)
            second, second_name = suite.start_own_x_server(first=int(first_name[1:]))
            servers.append(second)
            for name in (first_name, second_name):
                self.assertGreaterEqual(int(name[1:]), suite.FIRST_OWN_DISPLAY, name)
            self.assertGreater(int(second_name[1:]), int(first_name[1:]), "the number taken is passed over")
        finally:
            for server in servers:
                server.terminate()
                server.wait(10)


class Help(unittest.TestCase):
    def test_the_second_advisors_command_it_prints_names_a_home_that_is_not_the_default(self):
        sys.path.insert(0, os.path.dirname(SUITE))
        try:
            import suite
        finally:
            sys.path.pop(0)
        record = {"web service": "w", "storage": "s", "recording": "r", "events": "e", "agent console": "a"}
        default_home = os.path.join(os.path.abspath(BUILD), "dev-home")
        other = os.path.join(tempfile.gettempdir(), "another-home")
        for home, expected in ((None, "--second-advisor   ("), (other, "--second-advisor --beside " + other + "   (")):
            with self.subTest(home=home):
                run = suite.Suite(suite.parse(["--build", BUILD] + (["--home", home] if home else [])))
                run.record = record
                printed = []
                with unittest.mock.patch.object(suite, "say", printed.append):
                    run.tell()
                second = [line for line in printed if "--second-advisor" in line]
                self.assertEqual(len(second), 1, printed)
                self.assertIn(expected, second[0])
                self.assertEqual(run.home, home or default_home)

    def test_scripts_run_help_lists_its_own_options_with_the_suites(self):
        run_script = os.path.join(os.path.dirname(os.path.dirname(SUITE)), "scripts", "run")
        done = subprocess.run([run_script, "--help"], env={**os.environ, "TESSERA_BUILD_DIR": BUILD},
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        for option in ("--no-build", "--standalone", "--second-advisor", "--beside"):
            self.assertRegex(done.stdout, r"(?m)^\s+%s\b" % option)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
