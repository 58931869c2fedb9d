/*
 * Checks the packed form that TCompress writes, a 4-byte little-endian length followed by a zlib
 * stream, and what comes back when that form is sound, cut, damaged or wrongly labelled. The same
 * form is driven through byte strings, files and streams, so a golden value for one route also
 * holds for the others. Errors differ by route: the byte and stream calls raise, while the file
 * calls swallow damage and missing input. Later tests turn each result or exception into one
 * string and compare it with a fixed table or with a plain zlib loop. The size limit is a static
 * of TCompress, so a test that changes it has to put it back.
 */
#include "foundation/uCompress.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <functional>
#include <random>

#include "TempFolder.h"
#include "platform/Exception.h"

namespace {

// Takes ints so that values above 127 and zero bytes can be listed without narrowing errors; a
// string literal would end at the first zero.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// One golden pair: packed is the whole form, length prefix included.
struct CompressVector {
    std::string plain;
    std::string packed;
};

// Test names stay short: the cases hold bytes that do not print well.
void PrintTo(const CompressVector&, std::ostream* os) {
    *os << "case";
}

class CompressVectors : public ::testing::TestWithParam<CompressVector> {};

// Comparing exact bytes also catches a changed compression level or header, which a round trip
// alone would let through.
TEST_P(CompressVectors, CompressesToTheExactBytesAndBack) {
    const auto& v = GetParam();
    EXPECT_EQ(TCompress::CompressBytes(v.plain), v.packed);
    EXPECT_EQ(TCompress::DecompressBytes(v.packed), v.plain);
    // With true the inflated bytes are handed over undecoded, so the result equals the plain
    // bytes.
    EXPECT_EQ(TCompress::DecompressText(v.packed, true), v.plain);
}

// The empty text still carries a full zlib stream: prefix 0, header 78 9C, an empty final block 03
// 00 and the Adler-32 value 1. For "abc" the checksum is 02 4D 01 27: the low half is 1+97+98+99 =
// 295 (0x127), the high half 98+196+295 = 589 (0x24D).
INSTANTIATE_TEST_SUITE_P(
    Golden, CompressVectors,
    ::testing::Values(CompressVector{"", Bytes({0, 0, 0, 0, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01})},
                      CompressVector{"abc", Bytes({0x03, 0, 0, 0, 0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00,
                                                   0x02, 0x4D, 0x01, 0x27})}));

// The generator has a fixed seed, so each run packs the same text. 300000 is 0x0493E0, so the
// prefix starts with E0 93 04.
TEST(Compress, LargeInputRoundTripsAndKeepsTheSizePrefix) {
    std::mt19937 rng(7);
    std::string data;
    for (int i = 0; i < 300000; ++i) data += static_cast<char>("abcdefgh\r\n"[rng() % 10]);
    std::string packed = TCompress::CompressBytes(data);
    // Stops the test here if the form is too short for the indexing below.
    ASSERT_GE(packed.size(), 6u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]) | static_cast<unsigned char>(packed[1]) << 8 |
                  static_cast<unsigned char>(packed[2]) << 16,
              300000);
    // 78 9C right behind the prefix is the zlib header for the default compression level.
    EXPECT_EQ(static_cast<unsigned char>(packed[4]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(packed[5]), 0x9C);
    EXPECT_EQ(TCompress::DecompressBytes(packed), data);
}

// The position counts from the start of the string: the prefix is read at 4 and the zlib stream
// starts at 8.
TEST(Compress, DecompressReadsThePrefixFromTheGivenPosition) {
    std::string packed = "JUNK" + TCompress::CompressBytes("hello world");
    EXPECT_EQ(TCompress::DecompressText(packed, true, 4), "hello world");
}

TEST(Compress, PrefixLargerThanTheInflatedDataRaisesAReadError) {
    std::string packed = TCompress::CompressBytes("abc");
    // The prefix now claims 5 bytes while the stream still inflates to 3; the shortfall is an
    // error, not a shorter result.
    packed[0] = 5;
    try {
        TCompress::DecompressBytes(packed);
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

// A prefix is only a claim: a huge one takes no memory up front, and more than the limit is refused.
TEST(Compress, PrefixIsCheckedAgainstTheLimitAndTheInflatedBytes) {
    // 12 bytes announcing 2 GiB - 1: refused before anything is taken.
    const std::string claim = Bytes({0xFF, 0xFF, 0xFF, 0x7F}) + TCompress::CompressBytes("").substr(4);
    // FF FF FF 7F is 2147483647 as a little-endian number, the largest positive 32-bit value, so
    // it is refused by the limit and not as a negative length.
    try {
        TCompress::DecompressBytes(claim);
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_STREQ(e.what(), "Uncompressed size 2147483647 exceeds the limit of 1073741824 bytes");
    }
    // Within the limit, a prefix larger than what inflates is the read error, whatever it announces.
    std::string big = TCompress::CompressBytes("abc");
    // 0x40000000 is 1073741824, exactly the limit. The limit itself is still allowed, so this gets
    // as far as inflating and fails on the 3 bytes it finds.
    big.replace(0, 4, Bytes({0x00, 0x00, 0x00, 0x40}));
    EXPECT_THROW(TCompress::DecompressBytes(big), platform::EInOutError);

    // Kept to restore at the end, because the tests that follow in the same process rely on the
    // default limit.
    const std::int64_t saved = TCompress::MaxUncompressedSize;
    TCompress::MaxUncompressedSize = 1000;
    // Compressing does not look at the limit: 1001 bytes pack without error and are refused on the
    // way back, while exactly 1000 pass.
    const std::string bomb = TCompress::CompressBytes(std::string(1001, 'a'));
    EXPECT_THROW(TCompress::DecompressBytes(bomb), platform::EInOutError);
    EXPECT_EQ(TCompress::DecompressBytes(TCompress::CompressBytes(std::string(1000, 'a'))),
              std::string(1000, 'a'));
    TCompress::MaxUncompressedSize = saved;
}

TEST(Compress, DamagedDataAndShortPrefixRaise) {
    std::string packed = TCompress::CompressBytes("abcabcabcabc");
    // Index 7 is the second byte of the deflate data: 0 to 3 hold the prefix, 4 and 5 the zlib
    // header.
    packed[7] = static_cast<char>(0xFF);
    EXPECT_THROW(TCompress::DecompressBytes(packed), platform::Exception);
    // The length is given because the literal holds a zero byte; two bytes are too few for the
    // prefix.
    EXPECT_THROW(TCompress::DecompressBytes(std::string("\x01\x00", 2)), platform::Exception);
}

// A zero prefix ends the work before any zlib data is needed, so four zero bytes with no stream
// behind them are a valid empty form.
TEST(Compress, PrefixOfZeroGivesAnEmptyResultWhateverFollows) {
    EXPECT_EQ(TCompress::DecompressBytes(std::string(4, '\0')), "");
}

// With false, the lone byte E9, which is not valid UTF-8, is read in code page 1252, while the
// valid pair C3 A9 stays as it is instead of turning into two characters.
TEST(Compress, TextDecodingFollowsTheRequestedEncoding) {
    std::string ansi = "caf\xE9";  // "café" in code page 1252
    std::string packed = TCompress::CompressBytes(ansi);
    EXPECT_EQ(TCompress::DecompressAnsiText(packed), "caf\xC3\xA9");
    EXPECT_EQ(TCompress::DecompressText(packed, false), "caf\xC3\xA9");
    EXPECT_EQ(TCompress::DecompressText(packed, true), ansi);  // bytes as they are
    std::string utf8 = TCompress::CompressBytes("caf\xC3\xA9");
    EXPECT_EQ(TCompress::DecompressText(utf8, false), "caf\xC3\xA9");
    // 0x80 is the euro sign in code page 1252.
    EXPECT_EQ(TCompress::DecompressAnsiText(TCompress::CompressBytes("\x80")), "\xE2\x82\xAC");
}

TEST(CompressFile, FileRoundTripIsByteExact) {
    TempFolder dir;
    std::string data;
    // 31 is odd, so the values run through all 256 bytes, line ends and zeros included; a file
    // opened in text mode on a platform that converts line ends would show up here.
    for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 31 % 256);
    WriteBytes(dir / "in.bin", data);
    TCompress().CompressFile(dir / "in.bin", dir / "c__in.bin");
    EXPECT_EQ(ReadBytes(dir / "c__in.bin"), TCompress::CompressBytes(data));
    TCompress().DecompressFile(dir / "c__in.bin", dir / "out.bin");
    EXPECT_EQ(ReadBytes(dir / "out.bin"), data);
}

TEST(CompressFile, EmptyFileGivesTheTwelveByteForm) {
    TempFolder dir;
    WriteBytes(dir / "empty", "");
    // The old content is longer than the 12 bytes written, so an output that was not truncated
    // would keep a tail and fail the comparison.
    WriteBytes(dir / "c__empty", "longer content that is replaced");
    TCompress().CompressFile(dir / "empty", dir / "c__empty");
    EXPECT_EQ(ReadBytes(dir / "c__empty"),
              Bytes({0, 0, 0, 0, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

// The call must return without an exception as well: one would fail the test.
TEST(CompressFile, MissingInputWritesNothing) {
    TempFolder dir;
    TCompress().CompressFile(dir / "missing", dir / "out");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(CompressFile, DecompressingAMissingInputLeavesAnEmptyOrUnchangedOutput) {
    TempFolder dir;
    TCompress().DecompressFile(dir / "missing", dir / "out");
    // Needed before reading, because ReadBytes also gives an empty string for a file that does not
    // exist.
    ASSERT_TRUE(std::filesystem::exists(dir / "out"));
    EXPECT_EQ(ReadBytes(dir / "out"), "");
    // The existing output keeps its content, so a caller cannot tell from the output file alone
    // that nothing was decompressed.
    WriteBytes(dir / "kept", "old content");
    TCompress().DecompressFile(dir / "missing", dir / "kept");
    EXPECT_EQ(ReadBytes(dir / "kept"), "old content");
}

// The prefix claims 16 bytes and "garbage" is no zlib header. The byte form raises on such data,
// the file form returns normally; what the output then holds is not checked.
TEST(CompressFile, DamagedInputIsSwallowed) {
    TempFolder dir;
    WriteBytes(dir / "bad", std::string("\x10\x00\x00\x00garbage", 11));
    EXPECT_NO_THROW(TCompress().DecompressFile(dir / "bad", dir / "out"));
}

struct PrefixCase {
    std::string path;
    bool compressed;
};

// Test names stay short: the cases hold bytes that do not print well.
void PrintTo(const PrefixCase&, std::ostream* os) {
    *os << "case";
}

class CompressedNames : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(CompressedNames, PrefixTestIsCaseSensitiveOnTheFileNamePart) {
    EXPECT_EQ(CheckIfCompressedFile(GetParam().path), GetParam().compressed) << GetParam().path;
}

// Both slash and backslash end the folder part, whatever the platform. The bare "c__" already
// counts, "c__" in a folder name does not, and neither does a capital C or a letter in front.
INSTANTIATE_TEST_SUITE_P(FilePrefixes, CompressedNames,
                         ::testing::Values(PrefixCase{"D:\\defs\\C__form.xml", false},
                                           PrefixCase{"D:\\defs\\c__form.xml", true},
                                           PrefixCase{"/defs/c__form.xml", true}, PrefixCase{"c__x", true},
                                           PrefixCase{"c__", true}, PrefixCase{"c_", false},
                                           PrefixCase{"D:\\c__defs\\form.xml", false},
                                           PrefixCase{"D:\\defs\\xc__form.xml", false}));

TEST(DeCompressFile, WritesBesideTheInputWithoutThePrefix) {
    TempFolder dir;
    WriteBytes(dir / "c__form.xml", TCompress::CompressBytes("<form/>"));
    // Only the last separator is a backslash. The file must be found all the same, and the
    // answered path keeps the backslash the caller used.
    std::string windowsStyle = dir.path().string() + "\\c__form.xml";
    EXPECT_EQ(DeCompressFile(windowsStyle), dir.path().string() + "\\form.xml");
    EXPECT_EQ(ReadBytes(dir / "form.xml"), "<form/>");
}

// Unlike DecompressFile, which leaves an empty output for a missing input, this creates nothing
// and answers the path it was given.
TEST(DeCompressFile, MissingFileAnswersItsOwnPath) {
    TempFolder dir;
    EXPECT_EQ(DeCompressFile(dir / "c__none.xml"), dir / "c__none.xml");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.xml"));
}

}  // namespace

namespace {

using platform::TMemoryStream;
using platform::TStringStream;

TEST(CompressStreams, MemoryStreamIsCompressedWholeAndLeftAtItsEnd) {
    TMemoryStream in;
    in.WriteString("abc");  // position now at the end: the whole stream is compressed all the same
    auto out = TCompress().CompressStream(in);
    EXPECT_EQ(out->Bytes(),
              Bytes({0x03, 0, 0, 0, 0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27}));
    // The result is left at its end, so a caller that wants to read it from the start must set the
    // position first.
    EXPECT_EQ(out->Position(), out->Size());
}

TEST(CompressStreams, StringStreamRoundTripReadsFromThePosition) {
    TStringStream text("<form name=\"x\"/>");
    auto packed = TCompress().CompressStream(text);
    TStringStream carrier;
    carrier.WriteString("JUNK" + packed->Bytes());
    // Decompressing starts at the current position, unlike compressing, which takes the whole
    // stream; without this the read would begin at the end of what was just written.
    carrier.SetPosition(4);
    auto back = TCompress().DecompressStream(carrier, true);
    EXPECT_EQ(back->DataString(), "<form name=\"x\"/>");
}

TEST(CompressStreams, AnsiStreamDecodesCodePage1252) {
    TStringStream carrier;
    carrier.WriteString(TCompress::CompressBytes("caf\xE9 \x80"));
    carrier.SetPosition(0);
    EXPECT_EQ(TCompress::DecompressAnsiStream(carrier)->DataString(), "caf\xC3\xA9 \xE2\x82\xAC");
    // Set back again because the second read also starts from the position.
    carrier.SetPosition(0);
    EXPECT_EQ(TCompress().DecompressStream(carrier, false)->DataString(), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(CompressStreams, DamagedStreamRaises) {
    TStringStream carrier;
    // Claims 9 bytes but holds nothing beyond the two-byte zlib header.
    carrier.WriteString(std::string("\x09\x00\x00\x00\x78\x9C", 6));
    carrier.SetPosition(0);
    EXPECT_THROW(TCompress().DecompressStream(carrier, true), platform::Exception);
}

}  // namespace

namespace {

// What one inflate answers: the bytes, or the error's kind and exact message.
std::string Outcome(const std::function<std::string()>& run) {
    // EInOutError is caught first because it is also a platform::Exception; in the other order
    // read errors would be reported under the wrong kind. The "bytes:" in front keeps a result
    // that reads like a message apart from a real error. Exceptions of other types pass through
    // and fail the test.
    try {
        return "bytes:" + run();
    } catch (const platform::EInOutError& e) {
        return std::string("EInOutError:") + e.what();
    } catch (const platform::Exception& e) {
        return std::string("Exception:") + e.what();
    }
}

// The name appears in failure messages; outcome is written in the form that Outcome returns.
struct DecompressCase {
    const char* name;
    std::string input;
    std::string outcome;
};

// Works on its own copy, so the sound form can be reused for the next case; at must lie inside the
// string.
std::string WithByte(std::string s, std::size_t at, int value) {
    s[at] = static_cast<char>(value);
    return s;
}

// Whatever the buffers inside do, every input gives these results and messages.
TEST(Compress, DecompressOutcomesOfCorruptAndEdgeInputs) {
    const std::string abc = TCompress::CompressBytes("abc");
    const std::string abc4 = TCompress::CompressBytes("abcabcabcabc");
    // The packed "abc" has 15 bytes: prefix 0 to 3, header 4 and 5, deflate data 6 to 10, checksum
    // 11 to 14. Cutting at 11 removes just the checksum and still gives "abc", while a checksum
    // that is present but wrong is an error. A prefix of 2 gives "ab" without complaint, and FF FF
    // FF FF is -1, a read error.
    const DecompressCase cases[] = {
        {"empty input", "", "EInOutError:Stream read error"},
        {"three bytes", Bytes({3, 0, 0}), "EInOutError:Stream read error"},
        {"prefix 0 alone", Bytes({0, 0, 0, 0}), "bytes:"},
        {"prefix 0 and junk", Bytes({0, 0, 0, 0, 1, 2, 3}), "bytes:"},
        {"prefix 3 alone", Bytes({3, 0, 0, 0}), "EInOutError:Stream read error"},
        {"golden abc", abc, "bytes:abc"},
        {"prefix larger than the data", WithByte(abc, 0, 5), "EInOutError:Stream read error"},
        {"prefix smaller than the data", WithByte(abc, 0, 2), "bytes:ab"},
        {"negative prefix", Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + abc.substr(4), "EInOutError:Stream read error"},
        {"prefix of 1 GiB over 11 bytes", Bytes({0, 0, 0, 0x40}) + abc.substr(4),
         "EInOutError:Stream read error"},
        {"prefix over the limit", Bytes({0, 0, 0, 0x50}) + abc.substr(4),
         "EInOutError:Uncompressed size 1342177280 exceeds the limit of 1073741824 bytes"},
        {"damaged header", WithByte(abc, 4, 0), "Exception:incorrect header check"},
        {"damaged block", WithByte(abc4, 7, 0xFF), "Exception:invalid distance too far back"},
        {"damaged checksum", WithByte(abc, abc.size() - 1, abc.back() ^ 1), "Exception:incorrect data check"},
        {"checksum cut off", abc.substr(0, abc.size() - 4), "bytes:abc"},
        {"stream cut in the middle", abc.substr(0, 7), "EInOutError:Stream read error"},
        {"junk after the stream", abc + "xyz", "bytes:abc"},
    };
    for (const DecompressCase& c : cases) {
        EXPECT_EQ(Outcome([&] { return TCompress::DecompressBytes(c.input); }), c.outcome) << c.name;
        // The same input behind four foreign bytes must answer alike, so lengths have to be
        // counted from the position: the empty input becomes a 4-byte string with nothing left at
        // 4.
        EXPECT_EQ(Outcome([&] { return TCompress::DecompressBytes("JUNK" + c.input, 4); }), c.outcome)
            << c.name << " at position 4";
    }
}

// Inflating in pieces of a fixed size into a growing string, the plain way: what DecompressBytes must
// answer for any input, however it sizes its buffers.
std::string ReferenceInflate(std::string_view packed) {
    if (packed.size() < 4) throw platform::EInOutError("Stream read error");
    std::uint32_t v = 0;
    // The bytes go through unsigned char so that values above 127 are not sign-extended into the
    // higher bytes; 00 00 00 40 gives 1073741824.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(packed[i])) << (8 * i);
    const auto want = static_cast<std::int32_t>(v);
    if (want > TCompress::MaxUncompressedSize)
        throw platform::EInOutError("Uncompressed size " + std::to_string(want) + " exceeds the limit of " +
                                    std::to_string(TCompress::MaxUncompressedSize) + " bytes");
    if (want < 0) throw platform::EInOutError("Stream read error");
    std::string out;
    // Returns before zlib is set up, so whatever follows a zero prefix is never looked at.
    if (want == 0) return out;
    z_stream zs{};
    inflateInit(&zs);
    // next_in may be declared without const, but inflate does not write to its input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + 4));
    zs.avail_in = static_cast<uInt>(packed.size() - 4);
    unsigned char piece[4096];
    std::string error;
    while (static_cast<std::int32_t>(out.size()) < want) {
        // Never offers more room than is still wanted, so a stream longer than its prefix is cut:
        // for 5000 bytes the pieces are 4096 and then 904.
        const auto room = static_cast<uInt>(std::min<std::size_t>(sizeof piece, want - out.size()));
        zs.next_out = piece;
        zs.avail_out = room;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // Appended before the return code is examined, because the call that reports the end of
        // the stream can also deliver the last bytes.
        out.append(reinterpret_cast<char*>(piece), room - zs.avail_out);
        if (rc == Z_STREAM_END) break;
        // No progress means the input is used up; without this break a cut stream would loop
        // forever.
        if (rc == Z_BUF_ERROR && room == zs.avail_out) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            // zlib can leave msg null, for instance when it asks for a dictionary, and zError then
            // supplies the text.
            error = zs.msg ? zs.msg : zError(rc);
            break;
        }
    }
    // The zlib state is released before anything is thrown. A data error is then reported ahead of
    // a short result, so damaged data is not mistaken for a plain read error.
    inflateEnd(&zs);
    if (!error.empty()) throw platform::Exception(error);
    if (static_cast<std::int32_t>(out.size()) < want) throw platform::EInOutError("Stream read error");
    return out;
}

// Every byte of a 200 KB form damaged in turn (a sample of positions and values), and the prefix set to
// sizes around the true one: DecompressBytes answers what the piecewise inflate answers.
TEST(Compress, DecompressOfDamagedLargeFormsAnswersAsAPiecewiseInflate) {
    std::mt19937 rng(11);
    std::string plain;
    static const char* words[] = {"<memo ", "Name=\"m1\" ", "Text=\"", "value", "\"/>", "\r\n", "12.50 "};
    while (plain.size() < 200 * 1024) plain += words[rng() % 7];
    const std::string packed = TCompress::CompressBytes(plain);
    // The undamaged form has to work first, or the comparisons below would say little.
    ASSERT_EQ(Outcome([&] { return TCompress::DecompressBytes(packed); }), "bytes:" + plain);
    int checked = 0;
    // Starts behind the prefix, so the damage falls on the zlib stream, and moves on by 1 to 97
    // bytes at a time.
    for (std::size_t at = 4; at < packed.size(); at += 1 + rng() % 97) {
        const std::string damaged = WithByte(packed, at, static_cast<int>(rng() % 256));
        ASSERT_EQ(Outcome([&] { return TCompress::DecompressBytes(damaged); }),
                  Outcome([&] { return ReferenceInflate(damaged); }))
            << "byte " << at;
        ++checked;
    }
    // Guards against the loop passing after hardly any samples, should the packed text become very
    // small.
    EXPECT_GT(checked, 100);
    const auto size = static_cast<std::int64_t>(plain.size());
    // Covers one byte, one less and one more than the true size, double, and 536870912, which is
    // far too large yet below the limit.
    for (const std::int64_t want : {std::int64_t{1}, size - 1, size + 1, size * 2, std::int64_t{1} << 29}) {
        std::string claimed = packed;
        for (int i = 0; i < 4; ++i)
            claimed[static_cast<std::size_t>(i)] = static_cast<char>((want >> (8 * i)) & 0xFF);
        EXPECT_EQ(Outcome([&] { return TCompress::DecompressBytes(claimed); }),
                  Outcome([&] { return ReferenceInflate(claimed); }))
            << "prefix " << want;
        // One cut loses half of the stream, the other just the last byte of the checksum.
        for (const std::size_t cut : {packed.size() / 2, packed.size() - 1})
            EXPECT_EQ(Outcome([&] { return TCompress::DecompressBytes(claimed.substr(0, cut)); }),
                      Outcome([&] { return ReferenceInflate(claimed.substr(0, cut)); }))
                << "prefix " << want << " cut at " << cut;
    }
}

}  // namespace
