"""What the benchmarks of the real application share: a private session bus, nginx serving a
folder on 127.0.0.1, the application started offscreen with settings of the benchmark's own, a
stand-in notification service that timestamps the application's notices, and the Submit method.

Needs /usr/bin/python3 (Debian's, with the dbus and gi modules) and nginx.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APP_ID = "lorvane.quintel.VornakelDownloader"
INSTANCE_PATH = "/lorvane/quintel/VornakelDownloader"


def ensure_packages(*packages):
    """Installs the Debian packages that are missing (the benchmarks are run by hand)."""
    missing = [p for p in packages
               if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True,
                                 text=True).stdout.find("install ok installed") < 0]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"]
                       + missing, check=True, env=env)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PrivateBus:
    """A session bus of the benchmark's own, without the machine's services."""

    def __init__(self, folder):
        config = os.path.join(ROOT, "dev", "test-session-bus.conf")
        self.process = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1",
             f"--address=unix:path={os.path.join(folder, 'bus')}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Nginx:
    """nginx serving folder on 127.0.0.1, as many connections at once as a benchmark makes."""

    def __init__(self, work, folder):
        self.port = free_port()
        conf_dir = os.path.join(work, "nginx")
        os.makedirs(os.path.join(conf_dir, "tmp"), exist_ok=True)
        conf = os.path.join(conf_dir, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""daemon off;
worker_processes 2;
pid {conf_dir}/nginx.pid;
error_log {conf_dir}/error.log;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path {conf_dir}/tmp;
  proxy_temp_path {conf_dir}/tmp;
  fastcgi_temp_path {conf_dir}/tmp;
  uwsgi_temp_path {conf_dir}/tmp;
  scgi_temp_path {conf_dir}/tmp;
  server {{ listen 127.0.0.1:{self.port}; root {folder}; }}
}}
""")
        self.process = subprocess.Popen(["nginx", "-c", conf, "-p", conf_dir])
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.1).close()
                break
            except OSError:
                time.sleep(0.05)

    def url(self, name):
        return f"http://127.0.0.1:{self.port}/{name}"

    def stop(self):
        self.process.terminate()
        self.process.wait()


NOTICE_SERVER = r'''
import sys, time, dbus, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.Notifications", bus)
class Notices(dbus.service.Object):
    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i",
                         out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        text = body.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", " ")
        print(f"{time.monotonic():.6f}\t{summary}\t{text}", flush=True)
        return 1
    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return ["body"]
    @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
    def GetServerInformation(self):
        return ("bench", "vornakel", "1", "1.2")
Notices(bus, "/org/freedesktop/Notifications")
print("ready", flush=True)
GLib.MainLoop().run()
'''


class NoticeCounter:
    """The desktop's notification service, played by a small process that prints each notice
    with its time; the benchmark reads how many "Download is complete" came, and when."""

    def __init__(self, env):
        self.process = subprocess.Popen(["/usr/bin/python3", "-c", NOTICE_SERVER], env=env,
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"
        os.set_blocking(self.process.stdout.fileno(), False)
        self.notices = []  # (monotonic time, summary, body)
        self._partial = ""

    def poll(self):
        try:
            chunk = self.process.stdout.read()
        except (BlockingIOError, TypeError):
            chunk = None
        if chunk:
            self._partial += chunk
            *lines, self._partial = self._partial.split("\n")
            for line in lines:
                stamp, summary, body = line.split("\t", 2)
                self.notices.append((float(stamp), summary, body))
        return self.notices

    def wait_for(self, summary, count, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            done = [n for n in self.poll() if n[1] == summary]
            if len(done) >= count:
                return done
            time.sleep(0.005)
        raise TimeoutError(f"{len([n for n in self.poll() if n[1] == summary])} of {count} "
                           f"'{summary}' notices")

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Application:
    """The real application of a build, started offscreen on bus with the given settings."""

    def __init__(self, build, work, bus_address, settings, env_extra=None):
        self.home = os.path.join(work, "home")
        config = os.path.join(self.home, ".config")
        self.settings_path = os.path.join(config, APP_ID, "settings.json")
        os.makedirs(os.path.dirname(self.settings_path), exist_ok=True)
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        with open(self.settings_path, "w") as f:
            json.dump(settings, f)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=config,
                        XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen",
                        DBUS_SESSION_BUS_ADDRESS=bus_address,
                        VORNAKEL_PROBE_URL="http://127.0.0.1:9/", **(env_extra or {}))
        program = os.path.join(build, "Vornakel Downloader.app", "Contents", "MacOS",
                               "VornakelDownloader")
        self.process = subprocess.Popen([program], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        import dbus
        self.bus = dbus.bus.BusConnection(bus_address)
        deadline = time.monotonic() + 30
        while not self.bus.name_has_owner(APP_ID):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the application did not come up")
            time.sleep(0.02)
        self.instance = dbus.Interface(self.bus.get_object(APP_ID, INSTANCE_PATH), APP_ID)

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def rss_mib(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0.0

    def submit(self, record, timeout=60):
        """Submit and wait for the answer: (accepted, reason)."""
        accepted, reason = self.instance.Submit(record, timeout=timeout)
        return bool(accepted), str(reason)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def record(url, folder="None", file="None", auto_start="YES"):
    return {"url": url, "folder": folder, "file": file, "cookie": "None", "autoStart": auto_start}


def settled_items(count, folder):
    """count saved downloads in settled states, as a long history would hold."""
    states = [4, 5, 6, 7]
    return [{"url": f"http://127.0.0.1:9/files/archive-{i}.tar.gz",
             "localFile": f"{folder}/archive-{i}.tar.gz",
             "size": 1048576 * (i + 1), "state": states[i % 4]} for i in range(count)]


def reexec_in_private_bus_free_env():
    """The benchmarks use Debian's python3 (its dbus and gi modules)."""
    if sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)


def workspace(prefix):
    work = tempfile.mkdtemp(prefix=prefix)
    # nginx's workers read the served files as their own user.
    os.chmod(work, 0o755)
    return work, lambda: shutil.rmtree(work, ignore_errors=True)
