/*
 * Each constant is the Win32 code with the same meaning. Code that compares lastError against one
 * of them therefore acts the same whichever platform set it.
 */
#pragma once
// The Win32 error codes that the engine names. Both platform implementations report these values.
#include <cstdint>

namespace zep::err {
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kInvalidFunction = 1;
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kNotEnoughMemory = 8;
constexpr uint32_t kOutOfMemory = 14;
constexpr uint32_t kNoMoreFiles = 18;
constexpr uint32_t kGenFailure = 31;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kLockViolation = 33;
constexpr uint32_t kHandleEof = 38;
constexpr uint32_t kNotSupported = 50;
// createNewFile treats both kFileExists and kAlreadyExists as meaning the name is taken.
constexpr uint32_t kFileExists = 80;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kBrokenPipe = 109;
// writeAll sets kDiskFull when a write reports success but moves no bytes.
constexpr uint32_t kDiskFull = 112;
constexpr uint32_t kCallNotImplemented = 120;
constexpr uint32_t kInsufficientBuffer = 122;
constexpr uint32_t kProcNotFound = 127;
constexpr uint32_t kAlreadyExists = 183;
constexpr uint32_t kFilenameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
constexpr uint32_t kMoreData = 234;
constexpr uint32_t kNoMoreItems = 259;
// openOwnFile sets kStoppedOnSymlink when the opened file is not a plain, single-named file at its
// path.
constexpr uint32_t kStoppedOnSymlink = 681;
constexpr uint32_t kCancelled = 1223;
constexpr uint32_t kNoSystemResources = 1450;
constexpr uint32_t kCommitmentLimit = 1455;
constexpr uint32_t kTimeout = 1460;
}  // namespace zep::err
