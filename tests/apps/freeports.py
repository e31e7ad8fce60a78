# Prints a UDP port and the first of 32 consecutive TCP ports that are free on loopback now:
# a room server's UDP port and its per-slot TCP ports.
import socket


def free(kind):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


for _ in range(100):
    first = free(socket.SOCK_STREAM)
    held = []
    try:
        for i in range(32):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            held.append(s)
            s.bind(("127.0.0.1", first + i))
    except OSError:
        continue
    finally:
        for s in held:
            s.close()
    print(free(socket.SOCK_DGRAM), first)
    break
