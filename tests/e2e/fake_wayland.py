#!/usr/bin/env python3
"""A Unix socket at $1 that takes every connection and is no compositor:
with $2 "silent" it holds each connection and says nothing, with "close"
it closes each at once. Prints "listening" once it listens."""
import os
import socket
import sys

path, mode = sys.argv[1], sys.argv[2]
if os.path.exists(path):
    os.unlink(path)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(16)
print("listening", flush=True)
held = []
while True:
    connection, _ = server.accept()
    if mode == "close":
        connection.close()
    else:
        held.append(connection)
