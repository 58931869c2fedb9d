"""Shared by the test peers: a peer ends when the test that started it is gone."""

import os
import threading
import time


def exit_with_parent():
    # A test that dies leaves no server behind.
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
