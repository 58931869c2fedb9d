/*
 * Implements byte streams over a string in memory and over a POSIX file descriptor. The base class
 * builds its exact reads and writes, copying and ReadAll on the virtual Read, Write, Seek and
 * Size, so they work alike for both kinds. Read and Write report trouble as a short count, which
 * ReadBuffer and WriteBuffer turn into EInOutError. TStringStream adds a text encoding: its data
 * stays in that encoding and is converted at the edges.
 */
#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// Case, "-" and "_" do not count: "utf-8", "UTF_8" and "Utf8" all fold to "UTF8". An empty name
// means UTF-8 too. Only ASCII letters are folded, so the locale plays no part.
bool IsUtf8Name(const std::string& encoding) {
    std::string folded;
    for (char c : encoding)
        if (c != '-' && c != '_') folded += static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
    return folded.empty() || folded == "UTF8";
}

// One side has to be UTF-8. When `from` is not, the result is UTF-8 and `to` is not looked at.
std::string Convert(const std::string& text, const std::string& from, const std::string& to) {
    return IsUtf8Name(from) ? Utf8ToCodePage(text, to) : CodePageToUtf8(text, from);
}

}  // namespace

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A short read is an error here, but the bytes that did arrive are in the buffer and the
    // position has moved past them.
    if (count != 0 && Read(buffer, count) != count) throw EInOutError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EInOutError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // Only the source is rewound; the bytes land at this stream's current position.
    if (count == 0) {
        source.Seek(0, soBeginning);
        count = source.Size();
    }
    const std::int64_t total = count;
    char buffer[1 << 16];
    while (count > 0) {
        // Goes through the buffer in pieces of at most 65536 bytes: 150000 bytes take 65536, 65536
        // and 18928. If a piece fails, the earlier ones stay written.
        const std::int64_t chunk = std::min<std::int64_t>(count, sizeof buffer);
        source.ReadBuffer(buffer, chunk);
        WriteBuffer(buffer, chunk);
        count -= chunk;
    }
    return total;
}

std::string TStream::ReadAll() {
    std::string bytes;
    const std::int64_t left = Size() - Position();
    if (left <= 0) return bytes;
    bytes.resize(static_cast<std::size_t>(left));
    // Cuts the string to what Read delivered, which can be less than Size() promised, for instance
    // when a file shrank in between.
    bytes.resize(static_cast<std::size_t>(Read(bytes.data(), left)));
    return bytes;
}

// ---- TMemoryStream

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // Can be negative, since Seek allows positions beyond the end; such a read answers 0.
    const std::int64_t left = Size() - position_;
    if (count <= 0 || left <= 0) return 0;
    const std::int64_t n = std::min(count, left);
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const auto at = static_cast<std::size_t>(position_);
    const auto n = static_cast<std::size_t>(count);
    // Bytes beyond the end are appended, not zero-filled first and then overwritten.
    if (at > data_.size()) data_.resize(at);
    // Cannot wrap around, as the data now reaches at least to `at`. With 10 bytes held, position 8
    // and 5 to write, 2 bytes are overwritten, 3 are appended and the position becomes 13.
    const std::size_t inside = std::min(n, data_.size() - at);
    std::memcpy(data_.data() + at, buffer, inside);
    data_.append(static_cast<const char*>(buffer) + inside, n - inside);
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t target = offset;
    if (origin == soCurrent) target = position_ + offset;
    if (origin == soEnd) target = Size() + offset;
    // A target before the start is held at 0: from position 3, moving by -5 gives 0. TFileStream
    // throws in that case.
    position_ = std::max<std::int64_t>(0, target);  // beyond the end is allowed; a write there fills zeros
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    // Growing fills with zero bytes and leaves the position alone; shrinking pulls a position
    // beyond the new end back to it. A negative size counts as 0.
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
    if (position_ > Size()) position_ = Size();
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.Seek(0, soBeginning);
    const std::int64_t size = source.Size();
    // The old contents are gone before the read starts, so a read that fails does not bring them
    // back.
    data_.assign(static_cast<std::size_t>(size), '\0');
    source.ReadBuffer(data_.data(), size);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    data_ = ReadFileBytes(path);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const {
    // Writes at the target's current position, and a short write throws.
    target.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    WriteFileBytes(path, data_);
}

// ---- TStringStream

TStringStream::TStringStream(const std::string& text, const std::string& encoding) : encoding_(encoding) {
    // The position stays 0, so a WriteText right after construction overwrites this text instead
    // of adding to it.
    data_ = IsUtf8Name(encoding) ? text : Convert(text, "UTF-8", encoding);
}

std::string TStringStream::DataString() const {
    return IsUtf8Name(encoding_) ? data_ : Convert(data_, encoding_, "UTF-8");
}

void TStringStream::WriteText(const std::string& text) {
    // The position advances by the converted bytes: "é" is two bytes in UTF-8 but one in
    // ISO-8859-1.
    WriteString(IsUtf8Name(encoding_) ? text : Convert(text, "UTF-8", encoding_));
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& path, unsigned mode) : path_(path) {
    const std::string native = NativePath(path);
    // fmCreate fills the whole high byte, so sharing flags do not disturb the test: 0xFF20 &
    // 0xFF00 is still 0xFF00.
    if ((mode & 0xFF00) == fmCreate) {
        fd_ = ::open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw EInOutError("Cannot create file \"" + path + "\". " + std::strerror(errno));
        return;
    }
    // The low two bits choose the access, whatever sharing flags are added: 0x0042 & 3 is 2, read
    // and write.
    int flags = O_RDONLY;
    if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
    if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
    fd_ = ::open(native.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0) throw EInOutError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    struct stat st {};
    // The system lets a directory be opened for reading and fails only at the first read, so it is
    // refused here. The descriptor must be closed by hand, because the destructor does not run
    // when a constructor throws.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EInOutError("Cannot open file \"" + path + "\". " + std::strerror(EISDIR));
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
        // A signal can interrupt the call before any byte has moved; that is no error and the call
        // is repeated. End of file and real errors both end the loop, and the bytes read so far
        // are answered.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        // The system may take only part of the bytes, so the rest is offered again until all are
        // written or a call fails. After a failure errno is still set, which WriteAll relies on.
        ssize_t n =
            ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

void TFileStream::WriteAll(const std::string& bytes) {
    const auto count = static_cast<std::int64_t>(bytes.size());
    // Cleared so that an old error is not reported: a write that takes 0 bytes sets no errno, and
    // EIO stands in for it. The value is copied below before the message is built, since building
    // it may change errno.
    errno = 0;
    if (count == 0 || Write(bytes.data(), count) == count) return;
    const int error = errno;
    throw EInOutError("Cannot write file \"" + path_ + "\". " + std::strerror(error != 0 ? error : EIO));
}

void TFileStream::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Forgotten before closing, so that the destructor does not close the same number again after
    // a failure; by then it could belong to another file. An interrupted close is not taken as
    // lost data.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw EInOutError("Cannot write file \"" + path_ + "\". " + std::strerror(errno));
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    // lseek refuses a target before the start and descriptors that cannot seek, such as pipes. A
    // position beyond the end is accepted, and the file grows only when something is written
    // there.
    if (result < 0) throw EInOutError("Stream seek error");
    return static_cast<std::int64_t>(result);
}

std::int64_t TFileStream::Size() const {
    struct stat st {};
    // Asks the system instead of seeking to the end, so the position does not move. A failure, as
    // after Close, gives 0.
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

void TFileStream::SetSize(std::int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw EInOutError("Stream write error");
    // ftruncate leaves the position where it was. From position 100, SetSize(40) moves it to 40;
    // otherwise the next write would leave a gap of zeros.
    if (Position() > size) Seek(size, soBeginning);
}

}  // namespace platform
