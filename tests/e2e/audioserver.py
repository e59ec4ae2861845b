"""Servers the audio tests start for themselves: a sound server in user space with null sinks,
reached through ALSA's "pulse" device, and a rig daemon with the rig-control library's dummy
rig. Each is ended and reaped on leaving its block, also when the test fails.

    with AudioServer() as audio:                 # sinks "zep_rx" and "zep_tx"
        with audio.applied(**audio.zep_side()):  # zep records zep_rx, plays into zep_tx
            with Zep(serial=False, args=["audio:pulse"]) as z: ...
        audio.play("tones.wav", "zep_rx")        # into what zep hears
        rec = audio.record("out.wav", "zep_tx.monitor")   # what zep sends
        audio.stop(rec)
        audio.start(["minimodem", "--tx", "45.45"], sink="zep_rx")  # any other client

    with RigDaemon() as rig:                     # rigctld -m 1 -P RIG on a free port
        args = ["--ptt", rig.ptt_spec()]
        rig.ptt()                                # "0" or "1", asked with rigctl
        rig.pause(); rig.resume()                # stops answering, as a hung one; and back

    with SilentRigDaemon(answers=1) as rig: ...  # answers the open's unkey, then nothing
"""

import contextlib
import os
import resource
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

RX_SINK, TX_SINK = "zep_rx", "zep_tx"


def _require(*programs):
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        raise unittest.SkipTest("not installed: %s" % ", ".join(missing))


def _end(process, bound=5.0):
    """SIGTERM, then SIGKILL when it has not ended within `bound`; reaped either way."""
    if process is None or process.poll() is not None:
        return
    with contextlib.suppress(ProcessLookupError):
        process.send_signal(signal.SIGCONT)  # a stopped process would not act on SIGTERM
        process.terminate()
    try:
        process.wait(bound)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _wait_for(condition, process, bound, what, log=None):
    """Until `condition` holds; fails at once when `process` ends first."""
    deadline = time.monotonic() + bound
    while not condition():
        if process.poll() is not None or time.monotonic() > deadline:
            text = ""
            if log and os.path.exists(log):
                with open(log, errors="replace") as f:
                    text = f.read()[-2000:]
            raise AssertionError("%s did not start:\n%s" % (what, text))
        try:
            process.wait(0.02)  # paced by the process's own end
        except subprocess.TimeoutExpired:
            pass


def _more_descriptors():
    # Every client of the server holds descriptors; the soft limit can be too low for many.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


class AudioServer:
    """A sound server of the test's own, with its runtime files in a temporary folder. As
    root the server runs only when told plainly that it is not the system-wide one; that is
    what the options below say, so it runs for root in CI and for any user alike."""

    def __init__(self, sinks=(RX_SINK, TX_SINK), rate=48000):
        _require("pulseaudio", "pacat")
        self.folder = tempfile.mkdtemp(prefix="zep-audio-")
        self.socket = os.path.join(self.folder, "native")
        self.sinks = list(sinks)
        self._children = []
        config = os.path.join(self.folder, "server.pa")
        with open(config, "w") as f:
            for sink in self.sinks:
                f.write("load-module module-null-sink sink_name=%s rate=%d channels=1\n" % (sink, rate))
            # Last: once the socket answers, the sinks are there.
            f.write("load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n" % self.socket)
        run = os.path.join(self.folder, "run")
        os.mkdir(run, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=run, PULSE_RUNTIME_PATH=run, HOME=self.folder,
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        for name in ("PULSE_SERVER", "PULSE_SINK", "PULSE_SOURCE", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        self.log = os.path.join(self.folder, "server.log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                 "--use-pid-file=no", "--system=false", "--disable-shm=yes", "--log-target=stderr",
                 "-F", config],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                preexec_fn=_more_descriptors)
        try:
            _wait_for(self._answers, self.process, 10.0, "the sound server", self.log)
        except BaseException:
            self.close()
            raise

    def _answers(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect(self.socket)
                return True
            except OSError:
                return False

    # --- what a client needs ----------------------------------------------------------------
    def environment(self, sink=None, source=None):
        """The variables that send a client (ALSA's "pulse" device, pacat) to this server,
        with the cookie and runtime folder a client makes kept in the server's folder rather
        than the user's home and /tmp."""
        env = {"PULSE_SERVER": "unix:" + self.socket, "PULSE_COOKIE": os.path.join(self.folder, "cookie"),
               "PULSE_RUNTIME_PATH": os.path.join(self.folder, "run")}
        if sink:
            env["PULSE_SINK"] = sink
        if source:
            env["PULSE_SOURCE"] = source
        return env

    def zep_side(self):
        """zep hears what is played into zep_rx and plays into zep_tx."""
        return self.environment(sink=TX_SINK, source=RX_SINK + ".monitor")

    @contextlib.contextmanager
    def applied(self, **variables):
        """os.environ with `variables` for the block (the harness hands os.environ to zep)."""
        saved = {name: os.environ.get(name) for name in variables}
        os.environ.update(variables)
        try:
            yield
        finally:
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value

    # --- playing and recording ----------------------------------------------------------------
    def start(self, command, sink=None, source=None, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL):
        """Starts any client of the server (minimodem, arecord -D pulse) playing into `sink`
        and recording from `source`; ended with the server if not before (stop()). Its
        stderr goes to a file (a pipe nobody reads would stall it): log_of(process)."""
        env = dict(os.environ, **self.environment(sink, source))
        log = os.path.join(self.folder, "client-%d.log" % len(self._children))
        with open(log, "wb") as err:
            process = subprocess.Popen(command, env=env, stdin=stdin, stdout=stdout, stderr=err)
        process.log = log
        self._children.append(process)
        return process

    @staticmethod
    def log_of(process):
        with open(process.log, errors="replace") as f:
            return f.read()

    # A null sink renders in blocks as long as the shortest latency its clients ask for: ask
    # for a short one, or what is played reaches a monitor only seconds later.
    def play(self, wav, sink=RX_SINK, latency_msec=20):
        """Starts playing a WAV file into `sink`; wait() on the result for its end."""
        return self.start(["pacat", "--playback", "--file-format=wav",
                            "--latency-msec=%d" % latency_msec, wav], sink=sink)

    def record(self, wav, source=TX_SINK + ".monitor", rate=48000, latency_msec=20):
        """Starts recording `source` into a WAV file (mono, 16-bit); stop() it to finish."""
        return self.start(["pacat", "--record", "--file-format=wav", "--channels=1", "--rate=%d" % rate,
                            "--format=s16le", "--latency-msec=%d" % latency_msec, wav], source=source)

    @staticmethod
    def recorded_seconds(wav, rate=48000):
        """How much a recording still being made holds so far (its header is written last)."""
        try:
            return max(os.path.getsize(wav) - 44, 0) / 2 / rate
        except OSError:
            return 0.0

    def stop(self, process):
        """Ends a player or recorder; on SIGINT a recorder finishes its file."""
        if process.poll() is None:
            process.send_signal(signal.SIGINT)
            try:
                process.wait(5.0)
            except subprocess.TimeoutExpired:
                _end(process)
        return process.returncode

    def close(self):
        for child in self._children:
            _end(child)
        _end(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SilentRigDaemon:
    """A rig daemon that takes connections and commands, answers the first `answers` of them
    ("RPRT 0") and then none, as one that hung: served by a thread of the test, stopped and
    joined on leaving its block. heard() lists the commands taken, in order."""

    def __init__(self, answers=1):
        self._answers = answers
        self._heard = []
        self._lock = threading.Lock()
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self.port = self._listener.getsockname()[1]
        self._wake_read, self._wake_write = os.pipe()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def ptt_spec(self):
        return "rigctld:127.0.0.1:%d" % self.port

    def heard(self):
        with self._lock:
            return list(self._heard)

    def _serve(self):
        clients = []
        try:
            while True:
                ready, _, _ = select.select([self._listener, self._wake_read, *clients], [], [])
                if self._wake_read in ready:
                    return
                for s in ready:
                    if s is self._listener:
                        clients.append(s.accept()[0])
                        continue
                    data = s.recv(4096)
                    if not data:
                        clients.remove(s)
                        s.close()
                    for line in data.decode(errors="replace").splitlines():
                        with self._lock:
                            self._heard.append(line)
                        if self._answers > 0:
                            self._answers -= 1
                            s.sendall(b"RPRT 0\n")
        finally:
            for s in clients:
                s.close()

    def close(self):
        os.write(self._wake_write, b"x")
        self._thread.join(10)
        self._listener.close()
        os.close(self._wake_read)
        os.close(self._wake_write)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class RigDaemon:
    """rigctld with the dummy rig (model 1), which keys on its own command only with -P RIG."""

    def __init__(self, port=None):
        _require("rigctld", "rigctl")
        self.port = port or free_port()
        self.folder = tempfile.mkdtemp(prefix="zep-rig-")
        self.log = os.path.join(self.folder, "rigctld.log")
        self.process = None
        self.start()

    def start(self):
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen(
                ["rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", str(self.port)],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            _wait_for(self._answers, self.process, 10.0, "rigctld", self.log)
        except BaseException:
            self.close()
            raise

    def _answers(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            return s.connect_ex(("127.0.0.1", self.port)) == 0

    def ptt_spec(self):
        return "rigctld:127.0.0.1:%d" % self.port

    def ptt(self):
        """The rig's PTT as the library's own client reads it: "0" or "1"."""
        out = subprocess.run(["rigctl", "-m", "2", "-r", "127.0.0.1:%d" % self.port, "t"],
                             capture_output=True, text=True, timeout=10)
        return out.stdout.strip()

    def pause(self):
        """The daemon stops answering (SIGSTOP), as a hung one would; back once it has."""
        self.process.send_signal(signal.SIGSTOP)
        os.waitpid(self.process.pid, os.WUNTRACED)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def stop(self):
        _end(self.process)

    def close(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
