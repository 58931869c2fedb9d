// Text helpers on large input: searching, replacing, and splitting/joining delimited text.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/Concat.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// About size bytes of SQL-like text with the marker only at the end.
std::string LargeText(size_t size) {
    std::string s;
    s.reserve(size + 64);
    int i = 0;
    // The loop stops at the first length at or past size, so the text runs over by up to one
    // piece, and then the tail is added. The byte rates below therefore use s.size() and not the
    // requested size.
    while (s.size() < size)
        s += "select f" + std::to_string(i++) + ", name from table1 where x = 'O''B' and ";
    s += "order by name";
    return s;
}

void BM_PosAtEnd(benchmark::State& state) {
    std::string s = LargeText(static_cast<size_t>(state.range(0)));
    // No repeated piece contains this marker, so a search from the front has to pass the whole
    // text before it matches.
    for (auto _ : state) benchmark::DoNotOptimize(Pos("order by", s));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_PosAtEnd)->Arg(1 << 16)->Arg(1 << 20);

void BM_StringReplaceAll(benchmark::State& state) {
    std::string s = LargeText(static_cast<size_t>(state.range(0)));
    // The result is not stored back in s. Otherwise the second iteration would find no lower-case
    // "from" left to replace.
    for (auto _ : state) benchmark::DoNotOptimize(StringReplace(s, "from", "FROM", rfReplaceAll));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_StringReplaceAll)->Arg(1 << 16)->Arg(1 << 20);

void BM_StringReplaceAllIgnoreCase(benchmark::State& state) {
    std::string s = LargeText(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(StringReplace(s, "FROM", "from", rfReplaceAll | rfIgnoreCase));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_StringReplaceAllIgnoreCase)->Arg(1 << 16)->Arg(1 << 20);

// A delimited line of n items, some of which need quotes.
std::string DelimitedLine(int n) {
    TStringList l;
    // Item 0 becomes "item 0" and item 1 becomes "v1": the space in one item of five is what calls
    // for quotes.
    for (int i = 0; i < n; ++i) l.Add(Concat(i % 5 == 0 ? "item " : "v", std::to_string(i)));
    return l.CommaText();
}

void BM_SetCommaText(benchmark::State& state) {
    std::string text = DelimitedLine(static_cast<int>(state.range(0)));
    TStringList l;
    for (auto _ : state) {
        l.SetCommaText(text);
        benchmark::DoNotOptimize(l.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SetCommaText)->Arg(1000)->Arg(100000);

void BM_SetDelimitedTextStrict(benchmark::State& state) {
    std::string text = DelimitedLine(static_cast<int>(state.range(0)));
    TStringList l;
    l.SetDelimiter(',');
    // Strict mode splits at the delimiter alone, not at spaces as well. It is set before the loop
    // because it decides how SetDelimitedText reads the line.
    l.SetStrictDelimiter(true);
    for (auto _ : state) {
        l.SetDelimitedText(text);
        benchmark::DoNotOptimize(l.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SetDelimitedTextStrict)->Arg(1000)->Arg(100000);

void BM_GetDelimitedText(benchmark::State& state) {
    TStringList l;
    // The list is filled once, outside the timing, so the loop measures joining alone.
    l.SetCommaText(DelimitedLine(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(l.DelimitedText());
}
BENCHMARK(BM_GetDelimitedText)->Arg(1000)->Arg(100000);

void BM_SetTextLines(benchmark::State& state) {
    TStringList src;
    for (int i = 0; i < state.range(0); ++i) src.Add("line number " + std::to_string(i) + " of the file");
    // Taking the input from Text() gives SetText the line ends that the list itself writes.
    std::string text = src.Text();
    TStringList l;
    for (auto _ : state) {
        l.SetText(text);
        benchmark::DoNotOptimize(l.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SetTextLines)->Arg(100000);

void BM_IndexOfName(benchmark::State& state) {
    TStringList l;
    for (int i = 0; i < state.range(0); ++i) l.Add("Name" + std::to_string(i) + "=value");
    // With 10000 entries this looks for NAME9999, stored last as Name9999=value. The case differs
    // on purpose of the lookup: a hit needs a comparison that ignores case, and a scan from the
    // front meets it last.
    std::string last = "NAME" + std::to_string(state.range(0) - 1);
    for (auto _ : state) benchmark::DoNotOptimize(l.IndexOfName(last));
}
BENCHMARK(BM_IndexOfName)->Arg(10000);

void BM_AnsiRoundTrip(benchmark::State& state) {
    std::string utf8;
    // The escapes are an accented e (two bytes) and the euro sign (three bytes), each one byte in
    // a code page such as Windows-1252. The space after each also ends the hex escape. Whole
    // pieces are appended, so no character is cut in half.
    while (utf8.size() < static_cast<size_t>(state.range(0)))
        utf8 += "caf\xC3\xA9 \xE2\x82\xAC 12, plain text ";
    for (auto _ : state) benchmark::DoNotOptimize(AnsiToUtf8(Utf8ToAnsi(utf8)));
    // Counts the UTF-8 input once, although an iteration converts it there and back.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(utf8.size()));
}
BENCHMARK(BM_AnsiRoundTrip)->Arg(1 << 20);

}  // namespace
