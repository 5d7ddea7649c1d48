#pragma once

namespace vestra {

/// The failure numbers that operations raise, as the board's tools have always shown them.
namespace code {
constexpr int kIllegalFunctionCall = 5;  // argument out of range
constexpr int kOutOfMemory = 7;
constexpr int kSubscriptOutOfRange = 9;
constexpr int kBadFileNumber = 52;  // no file on the channel, bad channel, empty path
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kFileAlreadyOpen = 55;
constexpr int kDeviceIoError = 57;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kBadFileName = 64;
constexpr int kTooManyFiles = 67;
constexpr int kPermissionDenied = 70;  // locked by another program
constexpr int kAccessDenied = 75;
constexpr int kPathNotFound = 76;
}  // namespace code

}  // namespace vestra
