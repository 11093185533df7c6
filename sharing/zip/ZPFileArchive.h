#pragma once

// The zip archive on disk.
//
//   auto archive = ZPFileArchive::archiveWithArchivePath(folder + "/days.kztw");
//   for (const auto& path : dayFiles)
//       if (archive->deflateFile(path, folder, false) != 1) ... // the file holds the days before
//
// Opening reads an existing archive's directory (or starts an empty one; no file is made until
// the first entry). Each call opens the file, streams the entry through raw deflate in 256 KiB
// blocks while its CRC-32 is computed, writes its local header before the data and again after it
// with the final CRC and sizes, rewrites the whole central directory and end records after it, and
// closes the file: between calls the file on disk is a complete archive of every entry added so
// far. A directory header's bytes are built once and reused at every rewrite, and each rewrite
// ends at or beyond the end of the one before. An entry that fails or is cancelled leaves the
// archive as it was before the call (an empty one when the call made the file).
//
// The reading side extracts entries into a folder, refusing any entry that would land outside it.

#include "sharing/zip/ZPArchive.h"

#include <memory>
#include <string>
#include <vector>

struct z_stream_s;

class ZPFileArchive : public ZPArchive {
public:
    static constexpr size_t kBlockSize = 262144;

    // None only when a file exists at the path and is not a readable archive.
    static std::unique_ptr<ZPFileArchive> archiveWithArchivePath(const std::string& path);
    ~ZPFileArchive() override;

    int deflateFile(const std::string& path, const std::string& basePath, bool usingResourceFork) override;

    bool useZip64Extensions() const { return m_useZip64Extensions; }
    void setUseZip64Extensions(bool use) { m_useZip64Extensions = m_useZip64Extensions || use; }

    // Zips the paths (beside the first, as "Archive.zip" for several, the name localised, or
    // "<name>.zip" for one), or extracts the one path when it is an archive. Reports to the
    // delegate as the job goes; a zip job also totals the paths on a thread of its own.
    static std::unique_ptr<ZPFileArchive> process(const std::vector<std::string>& paths,
                                                  bool usingResourceFork, ZPInvoker* invoker,
                                                  ZPArchiveDelegate* delegate);

    int inflateToDiskUsingResourceFork(bool usingResourceFork);
    int inflateToDirectory(const std::string& directory, bool usingResourceFork);
    int inflateFile(const ZPCDHeader& header, const std::string& directory);

protected:
    ZPFileArchive();

private:
    bool openForWriting();
    void closeFile();
    // Closes the file and tells the run's journal what the writer leaves in it.
    void letGo();
    int addEntry(std::string path, const std::string& basePath, const struct stat& info);
    int compressFile(const std::string& path, ZPLFHeader& header, uint64_t& position);
    bool writeAt(uint64_t offset, const uint8_t* bytes, size_t length);
    bool writeAt(uint64_t offset, const platform::Data& bytes) {
        return writeAt(offset, bytes.data(), bytes.size());
    }
    // Cuts the archive off at `length` bytes (a write to the file, as the fault point counts it).
    bool cutAt(uint64_t length);
    // Writes the central directory, the zip64 records when they are needed and the end record where
    // the end record says the directory starts, and cuts off what lies beyond them.
    bool writeDirectory();
    // Keeps the failure of a write (the fault met, or errno) as the archive's; false.
    bool writeFailed(int faulted);
    int extractData(int archive, uint64_t start, const ZPCDHeader& header, int output,
                    const std::string& name);

    bool m_useZip64Extensions = false;
    int m_fd = -1;
    // Opened for writing since the journal last heard of the file.
    bool m_written = false;
    // The bytes of the first `m_directoryEntries` headers of the central directory, in order.
    platform::Data m_directoryBytes;
    size_t m_directoryEntries = 0;
    std::unique_ptr<z_stream_s> m_stream;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
};
