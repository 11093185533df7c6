#pragma once

// For the tests of a run that fails, or is killed, at any one of its file operations. Each
// operation the program makes on the home's files, on the copy a run keeps of them and on the run's
// journal passes faultPoint() first, and is counted there, on one counter for the process:
//
//   ZIREZUDIZ_TEST_FAULT=<n>:<what>    the n-th operation meets <what>: KILL kills the process (a
//                                      write has written half its bytes, any other operation is not
//                                      made); ENOSPC or EIO fails the operation with that error (a
//                                      write with half its bytes written, as a disk that fills up
//                                      mid-write does), and the program goes on as it would;
//   ZIREZUDIZ_TEST_FAULT_COUNT=<file>  as the process exits (not when it is killed), <file> gets the
//                                      number of operations it made on its first line, then a line
//                                      for each: its number, its kind and its path. A test then
//                                      knows whether the n-th operation was reached.
//
// Without either variable nothing is counted, and a call costs a load.
//
//   if (const int why = platform::faultPoint(platform::FileOperation::rename, to)) return failure(why);
//   if (::rename(from, to) != 0) return failure(errno);

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

enum class FileOperation {
    create,      // a file made (mkstemp, open with O_CREAT)
    write,       // bytes written to a file
    flush,       // a file or a folder flushed to disk (fsync, fdatasync)
    rename,      // a file or folder renamed, a rename over a target included
    remove,      // a file or folder removed (a folder with all it holds is one removal)
    makeFolder,  // a folder made
    link,        // a hard link or a symbolic link made
    copy,        // a file copied whole
    keepEarlier, // a file another program changed: its earlier version moved aside
    record,      // one record of the run's journal, written and flushed
};

// 0 when the operation may be made; else the error it fails with, and it is not made. Kills the
// process at the operation asked for.
[[nodiscard]] int faultPoint(FileOperation what, std::string_view path = {});
// The same for calls that report through an error_code: true when the operation is not to be made,
// and `error` then says why.
[[nodiscard]] bool faultPoint(FileOperation what, std::string_view path, std::error_code& error);

// Writes all of `bytes` to `fd` (a short write is continued, an interrupted one repeated) as one
// operation of kind `what`: 0, or the error. A faulted write leaves half the bytes written.
[[nodiscard]] int writeWhole(int fd, const void* bytes, size_t size, std::string_view path = {},
                             FileOperation what = FileOperation::write);
// fsync through faultPoint: 0, or the error.
[[nodiscard]] int flushFile(int fd, std::string_view path = {});
// rename through faultPoint: 0, or the error.
[[nodiscard]] int renamePath(const std::string& from, const std::string& to);
// open with O_CREAT in `flags` through faultPoint (a file made): the descriptor, or -1 with errno
// set (the fault's error included).
[[nodiscard]] int createFile(const std::string& path, int flags, unsigned mode);
// A file or folder opened, flushed through faultPoint and closed: 0, or the error.
[[nodiscard]] int flushPath(const std::string& path);

} // namespace platform
