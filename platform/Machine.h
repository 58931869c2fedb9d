#pragma once
// Facts about the machine and the account the program runs under, and monotonic timing.
#include <cstdint>
#include <string>

namespace platform {

// Name of the account the process runs as; "Unknown" when it cannot be found out.
std::string LogonUserName();
// Host name of the machine; empty when it cannot be read.
std::string ComputerName();
// Operating system and version, e.g. "Linux 6.1.0-13-amd64 (Debian GNU/Linux 12 (bookworm)) x86_64".
std::string OsVersionText();
// First IPv4 address of a network interface that is up and not the loopback, in dotted form; empty
// when there is none.
std::string FirstIPv4Address();
// Milliseconds from a monotonic clock (never goes back, unaffected by changes of the wall clock);
// only differences are meaningful.
std::int64_t MonotonicMs();
// Cores this process may run on: its CPU affinity (taskset, a container's CPU set), which is fewer than
// the machine's where it is pinned; the machine's count where the affinity cannot be read. At least 1.
// Whatever sizes work by cores (the service host's workers, tests that fill them) counts them here.
int UsableCores();

}  // namespace platform
