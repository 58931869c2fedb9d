"""Shared by the test peers: a peer ends when the test that started it is gone."""

import os
import signal
import threading
import time


def exit_with_parent():
    # A test that dies leaves no server behind.
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    # The watcher is started with the stop signals blocked, so the test's SIGTERM reaches the main thread:
    # a signal taken by this thread would only be noted for the main thread, which a server blocked in an
    # endless poll would never see, and the test would wait for the peer for ever.
    stop_signals = {signal.SIGTERM, signal.SIGINT}
    old = signal.pthread_sigmask(signal.SIG_BLOCK, stop_signals)
    try:
        threading.Thread(target=watch, daemon=True).start()
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, old)
