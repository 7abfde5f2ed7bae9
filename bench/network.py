"""The product site across a real network, on loopback: HTTPS with a certificate from a
certificate authority made for the run, a host name outside `.app` resolved to loopback, and a
relay that delays every byte by a fixed time each way (this kernel has no netem).

The authority and the name reach only the contenders: each runs in a mount namespace of its own
where the system's certificate bundle and /etc/hosts are copies with our entries added."""
import asyncio
import os
import shutil
import ssl
import subprocess
import tempfile
import threading

HOST = "pictavo.test"


class Authority:
    """A throw-away certificate authority and a server certificate for HOST, in a temporary folder."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="bench-tls-")
        path = lambda name: os.path.join(self.dir, name)  # noqa: E731
        openssl = lambda *a: subprocess.run(["openssl", *a], check=True, capture_output=True)  # noqa: E731
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"), "-out", path("ca.pem"),
                "-days", "1", "-subj", "/CN=Pictavo benchmark authority",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("site.key"), "-out", path("site.csr"),
                "-subj", f"/CN={HOST}")
        with open(path("ext.cnf"), "w") as f:
            f.write(f"subjectAltName=DNS:{HOST}\nextendedKeyUsage=serverAuth\n")
        openssl("x509", "-req", "-in", path("site.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                "-CAcreateserial", "-out", path("site.pem"), "-days", "1", "-extfile", path("ext.cnf"))
        with open(path("bundle.pem"), "wb") as out:
            for source in ("/etc/ssl/certs/ca-certificates.crt", path("ca.pem")):
                with open(source, "rb") as f:
                    out.write(f.read())
        with open("/etc/hosts") as f, open(path("hosts"), "w") as out:
            out.write(f.read() + f"\n127.0.0.1 {HOST}\n")

    def server_context(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(self.dir, "site.pem"), os.path.join(self.dir, "site.key"))
        return context

    def wrap(self, argv):
        """`argv` run where the authority is trusted and HOST is loopback (root, or a user namespace)."""
        script = ('mount --bind "$1" /etc/ssl/certs/ca-certificates.crt && mount --bind "$2" /etc/hosts && '
                  'shift 2 && exec "$@"')
        unshare = ["unshare", "--mount"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
        return unshare + ["sh", "-c", script, "sh", os.path.join(self.dir, "bundle.pem"),
                          os.path.join(self.dir, "hosts")] + list(argv)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class Relay:
    """Listens on 127.0.0.1:`port` and forwards each connection to 127.0.0.1:`target`, every chunk
    held back `delay_s` in each direction, in order; so a round trip costs twice `delay_s`."""

    def __init__(self, port, target):
        self.port, self.target, self.delay_s = port, target, 0.0
        self.loop = asyncio.new_event_loop()
        started = threading.Event()
        threading.Thread(target=self._run, args=(started,), daemon=True).start()
        started.wait()

    def _run(self, started):
        asyncio.set_event_loop(self.loop)
        self.server = self.loop.run_until_complete(asyncio.start_server(self._connection, "127.0.0.1", self.port))
        started.set()
        self.loop.run_forever()

    async def _connection(self, client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.target)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(self._pipe(client_reader, server_writer), self._pipe(server_reader, client_writer),
                             return_exceptions=True)

    async def _pipe(self, reader, writer):
        queue = asyncio.Queue()
        loop = asyncio.get_running_loop()

        async def deliver():
            while True:
                due, chunk = await queue.get()
                await asyncio.sleep(max(0.0, due - loop.time()))
                if not chunk:
                    break
                writer.write(chunk)
                await writer.drain()
            writer.close()

        sender = asyncio.create_task(deliver())
        try:
            while True:
                chunk = await reader.read(65536)
                queue.put_nowait((loop.time() + self.delay_s, chunk))
                if not chunk:
                    break
        except OSError:
            queue.put_nowait((loop.time(), b""))
        await sender

    def stop(self):
        self.loop.call_soon_threadsafe(self.server.close)
        self.loop.call_soon_threadsafe(self.loop.stop)
