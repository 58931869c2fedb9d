#include "platform/Console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSgrByColor[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the console is gone; nothing sensible is left to do with the text
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Puts the terminal into character-at-a-time mode without echo and restores it on destruction.
class RawInputMode {
public:
    explicit RawInputMode(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    ~RawInputMode() { Restore(); }
    RawInputMode(const RawInputMode&) = delete;
    RawInputMode& operator=(const RawInputMode&) = delete;
    void Restore() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
        active_ = false;
    }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace

int AnsiColorCode(int color) {
    return kSgrByColor[color & 0x0F];
}

std::string AnsiColorEscape(int color) {
    return "\x1b[" + std::to_string(AnsiColorCode(color)) + "m";
}

TConsole::TConsole(int inFd, int outFd)
    : inFd_(inFd),
      outFd_(outFd),
      inIsTerminal_(::isatty(inFd) == 1),
      outIsTerminal_(::isatty(outFd) == 1),
      colors_(outIsTerminal_) {}

void TConsole::Write(const std::string& text) {
    if (outFd_ == STDOUT_FILENO) {
        // Keep the order with anything written through the C and C++ streams.
        std::cout.flush();
        std::fflush(stdout);
    }
    WriteAll(outFd_, text.data(), text.size());
}

void TConsole::WriteLine(const std::string& text) {
    Write(text + "\n");
}

void TConsole::WriteColored(const std::string& text, int color) {
    Write(ColoredText(text, color));
}

std::string TConsole::ColoredText(const std::string& text, int color) const {
    return colors_ ? AnsiColorEscape(color) + text + kAnsiReset : text;
}

bool TConsole::NextByte(char& c) {
    if (pendingPos_ < pending_.size()) {
        c = pending_[pendingPos_++];
        return true;
    }
    if (atEnd_) return false;
    pending_.clear();
    pendingPos_ = 0;
    char buffer[4096];
    // On a terminal read one byte at a time so that nothing typed ahead is swallowed before a
    // change of terminal mode; pipes and files are read in blocks.
    size_t wanted = inIsTerminal_ ? 1 : sizeof buffer;
    for (;;) {
        ssize_t n = ::read(inFd_, buffer, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            atEnd_ = true;
            return false;
        }
        pending_.assign(buffer, static_cast<size_t>(n));
        break;
    }
    c = pending_[pendingPos_++];
    return true;
}

bool TConsole::ReadLine(std::string& line) {
    line.clear();
    char c;
    bool any = false;
    while (NextByte(c)) {
        any = true;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool TConsole::ReadMasked(std::string& text, TMaskEcho echo) {
    bool ok = inIsTerminal_ ? ReadMaskedFromTerminal(text, echo) : ReadLine(text);
    WriteLine();
    return ok;
}

bool TConsole::ReadMaskedFromTerminal(std::string& text, TMaskEcho echo) {
    text.clear();
    RawInputMode mode(inFd_);
    char c;
    for (;;) {
        if (!NextByte(c)) return false;
        if (c == '\r' || c == '\n') return true;
        if (c == 8 || c == 127) {
            if (text.empty()) continue;
            while (!text.empty() && IsContinuationByte(text.back())) text.pop_back();
            if (!text.empty()) text.pop_back();
            if (echo == TMaskEcho::Star) Write("\b \b");
            continue;
        }
        if (c == 4 && text.empty()) return false;  // Ctrl-D: end of input
        if (c == 3) {                              // Ctrl-C: leave the terminal as it was, then interrupt
            mode.Restore();
            WriteLine();
            std::raise(SIGINT);
            text.clear();
            return false;
        }
        text += c;
        if (echo == TMaskEcho::Star && !IsContinuationByte(c)) Write("*");
    }
}

bool TConsole::ReadConfirmation() {
    std::string answer;
    if (!ReadLine(answer)) return false;
    return answer == "y" || answer == "Y";
}

bool TConsoleNotifier::AskYesNo(const std::string& question) {
    console_.Write(question + " ");
    return console_.ReadConfirmation();
}

void TLogNotifier::Notify(const std::string& text) {
    if (log_) log_(text);
}

bool TLogNotifier::AskYesNo(const std::string& question) {
    if (log_) log_(question + " - answered No (no one to ask)");
    return false;
}

TConsole& Console() {
    static TConsole console(STDIN_FILENO, STDOUT_FILENO);
    return console;
}

void Write(const std::string& text) {
    Console().Write(text);
}
void WriteLine(const std::string& text) {
    Console().WriteLine(text);
}
void WriteColored(const std::string& text, int color) {
    Console().WriteColored(text, color);
}
bool ReadLine(std::string& line) {
    return Console().ReadLine(line);
}
bool ReadMasked(std::string& text, TMaskEcho echo) {
    return Console().ReadMasked(text, echo);
}

std::string ReadLineOrExit() {
    std::string line;
    if (!Console().ReadLine(line)) {
        std::cout.flush();
        std::fflush(stdout);
        std::exit(0);
    }
    return line;
}

}  // namespace platform
