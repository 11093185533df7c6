#pragma once

// The zip archive on disk.
//
//   auto archive = ZPFileArchive::archiveWithArchivePath(folder + "/days.kztw");
//   for (const auto& path : dayFiles)
//       archive->deflateFile(path, folder, false);
//   archive->finish();   // or let the archive go: its destructor finishes it
//   // only now is the file a complete archive that others may read
//
// Opening reads an existing archive's directory (or starts an empty one; no file is made until
// the first entry). Each entry is streamed through raw deflate in 256 KiB blocks while its CRC-32
// is computed; its local header is written before the data and again after it with the final CRC
// and sizes. The central directory and end records are written once, by `finish` (or by the
// destructor when nobody called it), so adding n entries costs O(n); the finished file is the
// same as if the directory had been rewritten after every entry. Between the first added entry
// and `finish` the file on disk has no directory and is not yet a readable archive. An entry that
// fails or is cancelled leaves no trace in the finished archive.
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
    // Writes the central directory and end records; 1, or -1 when they could not be written.
    int finish();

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
    int compressFile(const std::string& path, ZPLFHeader& header, uint64_t& position);
    bool writeAt(uint64_t offset, const uint8_t* bytes, size_t length);
    bool writeAt(uint64_t offset, const platform::Data& bytes) {
        return writeAt(offset, bytes.data(), bytes.size());
    }
    // Cuts the archive off at `length` bytes (a write to the file, as the fault point counts it).
    bool cutAt(uint64_t length);
    // Keeps the failure of a write (the fault met, or errno) as the archive's; false.
    bool writeFailed(int faulted);
    int extractData(int archive, uint64_t start, const ZPCDHeader& header, int output,
                    const std::string& name);

    bool m_useZip64Extensions = false;
    int m_fd = -1;
    // The old directory has been overwritten: `finish` must write the new one.
    bool m_needsDirectory = false;
    std::unique_ptr<z_stream_s> m_stream;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
};
