"""The TCP segments of one loopback port, each with the kernel's own time of passing: when the
page's request to the reference service went out and when the answer came back, without the
page's clock (which need not run in step with this process's); when a connection to the printer
was opened and when each piece of a bill reached it. Listens only: a packet socket on
the loopback interface, which needs CAP_NET_RAW (root)."""

import ctypes
import socket
import struct

ETH_P_IP = 0x0800
SO_TIMESTAMPNS = 35
SO_ATTACH_FILTER = 26
SO_RCVBUFFORCE = 33


def _port_filter(port):
    """A socket filter that keeps IPv4 TCP segments from or to `port` (first fragments only), so
    that the rest of the machine's loopback traffic never fills the socket's buffer."""
    program = [
        (0x28, 0, 0, 12),  # ldh [12]: the Ethernet type
        (0x15, 0, 10, ETH_P_IP),
        (0x30, 0, 0, 23),  # ldb [23]: the IP protocol
        (0x15, 0, 8, socket.IPPROTO_TCP),
        (0x28, 0, 0, 20),  # ldh [20]: the fragment offset
        (0x45, 6, 0, 0x1FFF),
        (0xB1, 0, 0, 14),  # ldxb 4*([14]&0xf): the IP header's length
        (0x48, 0, 0, 14),  # ldh [x+14]: the source port
        (0x15, 2, 0, port),
        (0x48, 0, 0, 16),  # ldh [x+16]: the destination port
        (0x15, 0, 1, port),
        (0x06, 0, 0, 0x40000),  # keep
        (0x06, 0, 0, 0),  # drop
    ]
    code = (ctypes.c_ubyte * (8 * len(program)))()
    ctypes.memmove(code, b"".join(struct.pack("HBBI", *op) for op in program), len(code))
    return code, struct.pack("HL", len(program), ctypes.addressof(code))
_TIMESPEC = struct.Struct("qq")
_METHODS = tuple(m.encode() + b" " for m in
                 ("GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"))


class Segment:
    def __init__(self, when, source, destination, payload, opening, seq=0):
        self.when = when  # seconds since 1970, as the kernel stamped it
        self.source = source  # ports
        self.destination = destination
        self.seq = seq  # the sequence number of its first byte
        self.payload = payload
        self.opening = opening  # a connection's first segment (SYN)


class LoopbackCapture:
    def __init__(self, port):
        self.port = port
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_IP))
        self._code, program = _port_filter(port)  # the kernel copies the code; kept anyway
        self.sock.setsockopt(socket.SOL_SOCKET, SO_ATTACH_FILTER, program)
        self.sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 8 << 20)
        self.sock.bind(("lo", ETH_P_IP))
        self.sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.sock.setblocking(False)
        self.fd = self.sock.fileno()
        self.segments = []  # those with a payload or opening a connection, to or from `port`

    def close(self):
        self.sock.close()

    def handle_events(self):
        while True:
            try:
                data, ancillary, _, address = self.sock.recvmsg(65536, 64)
            except BlockingIOError:
                return
            if address[2] == socket.PACKET_OUTGOING:  # loopback shows each packet twice
                continue
            when = None
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = _TIMESPEC.unpack(value[:_TIMESPEC.size])
                    when = seconds + nanoseconds / 1e9
            ip = data[14:]  # the loopback interface's Ethernet header
            if len(ip) < 20 or ip[9] != socket.IPPROTO_TCP:
                continue
            ip_length = (ip[0] & 0x0F) * 4
            total = struct.unpack_from("!H", ip, 2)[0]
            tcp = ip[ip_length:total]
            if len(tcp) < 20:
                continue
            source, destination = struct.unpack_from("!HH", tcp, 0)
            if self.port not in (source, destination):
                continue
            payload = tcp[(tcp[12] >> 4) * 4:]
            opening = tcp[13] & 0x12 == 0x02  # SYN without ACK
            if payload or opening:
                seq = struct.unpack_from("!I", tcp, 4)[0]
                self.segments.append(Segment(when, source, destination, payload, opening, seq))

    def openings(self, start):
        """Times of the connections to the port asked for after `start`."""
        return [s.when for s in self.segments
                if s.opening and s.destination == self.port and s.when > start]

    def sent(self, start):
        """The payload segments sent to the port after `start`, each once, in the order of the
        stream: a segment sent again (the same connection, the same sequence number) counts at its
        first sending, and the packet socket, which may hand segments over out of order, is put
        back in sequence within each connection (connections in the order they first sent)."""
        seen = set()
        by_connection = {}
        for s in self.segments:
            if not s.payload or s.destination != self.port or s.when <= start:
                continue
            if (s.source, s.seq) in seen:
                continue
            seen.add((s.source, s.seq))
            by_connection.setdefault(s.source, []).append(s)
        pieces = []
        for segments in by_connection.values():
            first = segments[0].seq
            pieces += sorted(segments, key=lambda s: (s.seq - first) % (1 << 32))
        return pieces

    def exchange(self, start, path):
        """The first request for `path` sent after `start` (its CORS preflight counted in), as
        (request's first segment, answer's last segment) times; None while incomplete."""
        first = request = None
        for s in self.segments:
            if s.when < start or s.destination != self.port or not s.payload:
                continue
            line = s.payload.split(b"\r\n", 1)[0]
            if path.encode() not in line:
                continue
            if first is None:
                first = s  # OPTIONS (the preflight) or the request itself
            if line.startswith(b"POST "):
                request = s
                break
        if request is None:
            return None
        last = None
        for s in self.segments:
            if s.when <= request.when:
                continue
            if not s.payload:
                continue
            if (s.source == request.source and s.destination == self.port
                    and s.payload.startswith(_METHODS)):
                break  # the connection's next request
            if s.source == self.port and s.destination == request.source:
                last = s
        if last is None:
            return None
        return first.when, last.when
