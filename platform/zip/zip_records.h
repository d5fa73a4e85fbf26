#pragma once

#include <cstdint>

// The records of the archive format that the reader and the writer of platform/zip share
// (all numbers little-endian):
// - end of central directory (22 bytes and a comment of at most 65,535): signature
//   0x06054B50, this disk (2), the directory's disk (2), entries here (2), entries (2),
//   directory size (4), directory offset (4), comment length (2);
// - ZIP64 locator (20 bytes, right before it): 0x07064B50, disk (4), offset of the ZIP64
//   end record (8), disks (4);
// - ZIP64 end record (56 bytes and more): 0x06064B50, size of the rest (8), versions (2+2),
//   this disk (4), the directory's disk (4), entries here (8), entries (8), directory
//   size (8), directory offset (8);
// - central header (46 bytes, then name, extra field, comment): 0x02014B50, made by (2),
//   needed (2), flags (2), method (2), time (2), date (2), CRC (4), compressed size (4),
//   size (4), name length (2), extra length (2), comment length (2), disk (2), internal
//   attributes (2), external attributes (4), local header offset (4);
// - local header (30 bytes, then name and extra field, then the data): 0x04034B50, needed
//   (2) and the fields from flags to extra length as in the central header.
// Extra fields are (tag 2, length 2, data) runs; tag 0x0001 holds the ZIP64 values of the
// saturated fields in the order size, compressed size, offset, disk; tag 0x7075 a UTF-8
// name (version 1, CRC-32 of the header's name 4, the name).
namespace zipdll::records {

inline constexpr std::uint32_t kEndSig = 0x06054B50;
inline constexpr std::uint32_t kLocatorSig = 0x07064B50;
inline constexpr std::uint32_t kZip64EndSig = 0x06064B50;
inline constexpr std::uint32_t kCentralSig = 0x02014B50;
inline constexpr std::uint32_t kLocalSig = 0x04034B50;
inline constexpr std::int64_t kEndSize = 22;
inline constexpr std::int64_t kLocatorSize = 20;
inline constexpr std::int64_t kZip64EndSize = 56;
inline constexpr std::int64_t kCentralSize = 46;
inline constexpr std::int64_t kLocalSize = 30;
inline constexpr std::int64_t kMaxComment = 65535;
inline constexpr std::uint32_t kMax32 = 0xFFFFFFFF;

}  // namespace zipdll::records
