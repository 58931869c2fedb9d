// The service host's one reading of the requests of a connection: the input's first byte chooses the size
// of the pieces the rest arrives in. Whatever the pieces, the reading is the same (what is passed on, the
// heads, the refusal), and what is passed on is read again unchanged and without a refusal, under the same
// limits: the HTTP layer that reads it frames every request as the reader did, and the one form of a head
// is never longer than its limit. The limits are small, so that heads, chunk lines and trailer lines meet
// them often.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "servicehost/RequestReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const size_t piece = in.Byte() % 64 + 1;
    const std::string bytes = in.Rest();

    TRequestReader whole(512, 64), pieces(512, 64), again(512, 64);
    std::string out, outPieces, outAgain;
    whole.Read(bytes, out);
    for (size_t at = 0; at < bytes.size(); at += piece)
        if (!pieces.Read(std::string_view(bytes).substr(at, piece), outPieces)) break;
    if (outPieces != out || pieces.Heads() != whole.Heads() ||
        pieces.RefusalStatus() != whole.RefusalStatus() || pieces.RefusalReason() != whole.RefusalReason())
        __builtin_trap();
    if (!again.Read(out, outAgain) || outAgain != out || again.Heads() != whole.Heads()) __builtin_trap();
    return 0;
}
