#pragma once
// Bounds-checked little- and big-endian access to bytes in memory, and a growing
// byte buffer for writers. Every read checks the range first, so a damaged file
// can at worst give a clear error, never a read outside the data.
#include <QByteArray>
#include <cstdint>
#include <cstring>

namespace BinaryIO {

inline bool InRange(std::size_t size, std::size_t offset, std::size_t length) {
    return offset <= size && length <= size - offset;
}

inline std::uint32_t Swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Callers check the range with InRange first.
inline std::int32_t Int32LE(const unsigned char* p) {
    std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                      (std::uint32_t(p[3]) << 24);
    return std::int32_t(v);
}
inline std::int32_t Int32BE(const unsigned char* p) {
    std::uint32_t v = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
                      std::uint32_t(p[3]);
    return std::int32_t(v);
}
inline std::uint16_t UInt16LE(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline double DoubleLE(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// Appends values to a byte array.
class TByteWriter {
public:
    explicit TByteWriter(QByteArray& out) : m_out(out) {}
    void Int32LE(std::int32_t v) {
        char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
        m_out.append(b, 4);
    }
    void Int32BE(std::int32_t v) {
        char b[4] = {char((v >> 24) & 0xFF), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
        m_out.append(b, 4);
    }
    void UInt16LE(std::uint16_t v) {
        char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        m_out.append(b, 2);
    }
    void DoubleLE(double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, 8);
        char b[8];
        for (int i = 0; i < 8; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
        m_out.append(b, 8);
    }
    void Byte(unsigned char c) { m_out.append(char(c)); }
    void Zeros(int n) { m_out.append(n, '\0'); }

private:
    QByteArray& m_out;
};

// Overwrites a big-endian 32-bit integer at Offset (which must be in range).
inline void PutInt32BE(QByteArray& bytes, int offset, std::int32_t v) {
    bytes[offset] = char((v >> 24) & 0xFF);
    bytes[offset + 1] = char((v >> 16) & 0xFF);
    bytes[offset + 2] = char((v >> 8) & 0xFF);
    bytes[offset + 3] = char(v & 0xFF);
}
inline void PutInt32LE(QByteArray& bytes, int offset, std::int32_t v) {
    bytes[offset] = char(v & 0xFF);
    bytes[offset + 1] = char((v >> 8) & 0xFF);
    bytes[offset + 2] = char((v >> 16) & 0xFF);
    bytes[offset + 3] = char((v >> 24) & 0xFF);
}

} // namespace BinaryIO
