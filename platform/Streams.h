#pragma once
// Byte streams: a position-based interface with memory, file and string implementations.
#include <cstdint>
#include <string>

namespace platform {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes at the position and advances it; answers the bytes read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes count bytes at the position and advances it; answers the bytes written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; answers the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size() const = 0;
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }

    // Reads or writes exactly count bytes, or throws EInOutError ("Stream read error" / "Stream write
    // error").
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies count bytes from the source's position; count 0 copies the whole source from its start.
    // Answers the bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);

    // The bytes from the position to the end (position moves to the end), and writing a whole text.
    std::string ReadAll();
    void WriteString(const std::string& bytes) {
        WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t size) override;

    void Clear();
    const char* Memory() const { return data_.data(); }
    const std::string& Bytes() const { return data_; }
    // Replaces the contents; the position goes to 0.
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& path);
    // Writes the whole contents whatever the position.
    void SaveToStream(TStream& target) const;
    void SaveToFile(const std::string& path) const;

protected:
    std::string data_;
    std::int64_t position_ = 0;
};

// A memory stream over text bytes. The text is held in the stream's encoding: the constructor converts
// from UTF-8 to it and DataString converts back (encodings by iconv name; "UTF-8" converts nothing).
class TStringStream : public TMemoryStream {
public:
    explicit TStringStream(const std::string& text = std::string(), const std::string& encoding = "UTF-8");
    std::string DataString() const;
    // The bytes as they are, without conversion.
    const std::string& RawBytes() const { return data_; }
    const std::string& Encoding() const { return encoding_; }
    void WriteText(const std::string& text);  // converts and writes at the position

private:
    std::string encoding_;
};

enum TFileMode : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmCreate = 0xFF00,  // create or truncate, then read and write
    // Sharing flags are accepted and have no effect: files are not locked against other openers here.
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
};

class TFileStream : public TStream {
public:
    // Throws EInOutError: "Cannot open file "x". <reason>" or "Cannot create file "x". <reason>".
    TFileStream(const std::string& path, unsigned mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override;
    void SetSize(std::int64_t size) override;
    const std::string& FileName() const { return path_; }
    // Writes all of bytes; EInOutError "Cannot write file "x". <reason>" when the system refuses them
    // (a full disk), where WriteString says only "Stream write error".
    void WriteAll(const std::string& bytes);
    // Closes the file (the destructor closes it silently); EInOutError as WriteAll when the close reports
    // that written data was lost.
    void Close();

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace platform
