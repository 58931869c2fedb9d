#pragma once
// Console output and input of the interactive programs.
//
// Colours are the sixteen console colour numbers the programs use (low four bits: 1 blue,
// 2 green, 4 red, 8 bright). On a terminal they become ANSI SGR escapes and the colour is reset after
// every coloured write; when the output is not a terminal (a pipe, a file) plain text is written.
// Input is read a line at a time; the end of input is reported to the caller, never looped on.
#include <functional>
#include <string>

namespace platform {

// Colour numbers the programs use.
constexpr int ccBlack = 0;
constexpr int ccDarkBlue = 1;
constexpr int ccDarkGreen = 2;
constexpr int ccDarkCyan = 3;
constexpr int ccDarkRed = 4;
constexpr int ccDarkMagenta = 5;
constexpr int ccDarkYellow = 6;
constexpr int ccGray = 7;
constexpr int ccDarkGray = 8;
constexpr int ccBlue = 9;
constexpr int ccGreen = 10;
constexpr int ccCyan = 11;
constexpr int ccRed = 12;
constexpr int ccMagenta = 13;
constexpr int ccYellow = 14;
constexpr int ccWhite = 15;

// SGR foreground code of a console colour number (only its low four bits count): 3 → 36, 4 → 31,
// 10 → 92, 12 → 91, 14 → 93, 15 → 97, ...
int AnsiColorCode(int color);
// The escape sequence that selects that colour, e.g. "\x1b[36m".
std::string AnsiColorEscape(int color);
// The escape sequence that returns to the terminal's default colour.
inline constexpr const char* kAnsiReset = "\x1b[0m";

// What the masked read echoes for each character typed.
enum class TMaskEcho { Star, None };

// A console on a pair of file descriptors. The process console is Console(); tests make their own
// over pipes or a pseudo terminal.
class TConsole {
public:
    // inFd/outFd stay owned by the caller. Whether the output is a terminal is decided here (isatty).
    TConsole(int inFd, int outFd);
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    bool OutputIsTerminal() const { return outIsTerminal_; }
    bool InputIsTerminal() const { return inIsTerminal_; }
    // Forces colour escapes on or off (for example when the user asks for plain output).
    void SetColorsEnabled(bool enabled) { colors_ = enabled; }

    // Writes the text as it is and flushes.
    void Write(const std::string& text);
    // Writes the text and a line end.
    void WriteLine(const std::string& text = "");
    // Writes the text in the colour without a line end, flushes, and restores the default colour.
    void WriteColored(const std::string& text, int color);
    // The text as WriteColored writes it (with the colour's escapes when colours are on), for callers
    // that put several pieces into one write.
    std::string ColoredText(const std::string& text, int color) const;

    // Reads one line without its line end (LF or CR LF).
    // False at the end of input with nothing read; a last line without a line end is still returned.
    bool ReadLine(std::string& line);
    // Reads a secret. On a terminal: no echo of the text, "*" per character (or nothing); Enter (CR
    // or LF) ends; Backspace (8 or 127) removes the last character and erases its star; Ctrl-D on an
    // empty input is the end of input; Ctrl-C restores the terminal and raises SIGINT. Without a
    // terminal a plain line is read. A line end is written at the end. False at the end of input.
    bool ReadMasked(std::string& text, TMaskEcho echo = TMaskEcho::Star);
    // Reads one line; only "y" or "Y" confirms. The end of input does not confirm.
    bool ReadConfirmation();

private:
    bool NextByte(char& c);
    bool ReadMaskedFromTerminal(std::string& text, TMaskEcho echo);

    int inFd_;
    int outFd_;
    bool inIsTerminal_;
    bool outIsTerminal_;
    bool colors_;
    std::string pending_;  // bytes read ahead of the current line
    size_t pendingPos_ = 0;
    bool atEnd_ = false;
};

// Where messages and yes/no questions of the engine go. The interactive program prints and asks on
// the console; a service logs them and never waits for an answer.
class TNotifier {
public:
    virtual ~TNotifier() = default;
    virtual void Notify(const std::string& text) = 0;
    // True for "yes". A question nobody can answer is "no".
    virtual bool AskYesNo(const std::string& question) = 0;
};

// Prints messages as lines; asks by writing the question and reading one line, where only "y" or
// "Y" is yes and the end of input is no.
class TConsoleNotifier : public TNotifier {
public:
    explicit TConsoleNotifier(TConsole& console) : console_(console) {}
    void Notify(const std::string& text) override { console_.WriteLine(text); }
    bool AskYesNo(const std::string& question) override;

private:
    TConsole& console_;
};

// Passes messages and questions to a log callback; every question is answered "no" at once.
class TLogNotifier : public TNotifier {
public:
    explicit TLogNotifier(std::function<void(const std::string&)> log) : log_(std::move(log)) {}
    void Notify(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;

private:
    std::function<void(const std::string&)> log_;
};

// The console of the process (standard input and output).
TConsole& Console();

// Shorthands on the process console.
void Write(const std::string& text);
void WriteLine(const std::string& text = "");
void WriteColored(const std::string& text, int color);
bool ReadLine(std::string& line);
bool ReadMasked(std::string& text, TMaskEcho echo = TMaskEcho::Star);
// Reads one line; at the end of input the program ends with exit code 0 (the interactive
// programs stop quietly when their input runs out).
std::string ReadLineOrExit();

}  // namespace platform
