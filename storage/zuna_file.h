// A disk file: a POSIX descriptor (zuna_file_posix.cpp) or a Windows handle
// (zuna_file_win32.cpp), chosen by the build.
//
// Sharing: other openers may read a file this object has open but never write it, and
// readers share a file with readers only. On POSIX every open takes a non-blocking flock,
// shared for read-only opens and exclusive for opens with write access; on Windows every
// open shares reading only. An open that meets another opener's lock or share mode fails
// with kZunaErrInUse ("The file is in use by another program.").
#pragma once

#include "storage/zuna_ifile.h"

#include <cstdint>
#include <string>

enum class OpenMode : int
{
    Read = 1,
    Write = 2,
    ReadWrite = 3,
    CreateWrite = 4,
    Append = 9,
};

class CZUNA_File : public CZUNA_IFile
{
public:
    static constexpr uint32_t kAccessRead = 0x80000000u;
    static constexpr uint32_t kAccessWrite = 0x40000000u;

    CZUNA_File() = default;
    ~CZUNA_File() override;
    CZUNA_File(const CZUNA_File&) = delete;
    CZUNA_File& operator=(const CZUNA_File&) = delete;

    bool OpenFile(const char16_t* a_pszPath, OpenMode a_mode);
    bool OpenFile(const std::u16string& a_strPath, OpenMode a_mode)
    {
        return OpenFile(a_strPath.c_str(), a_mode);
    }
    bool OpenFile(const char16_t* a_pszPath, int a_nMode);
    // Makes a new file for writing; fails (kZunaErrExists) when the name is taken. No one else
    // can hold a file that did not exist, so no lock is needed. The file is readable by all and
    // writable by its owner, or with a_bUserMask gets what the user's file-creation mask gives
    // new files (a file handed to the user, like an exported one); POSIX only.
    bool CreateNew(const char16_t* a_pszPath, bool a_bUserMask = false);

    uint32_t Read(void* a_pBuffer, uint32_t a_uCount) override;
    uint32_t Write(const void* a_pBuffer, uint32_t a_uCount) override;
    void Close() override;
    int64_t GetSize() override;
    bool SetSize(int64_t a_nSize) override;
    // Grows the file to a_nSize bytes with disk space taken for every new byte, so that later
    // writes there cannot run out of room. Fails (the file keeping its size) when the disk or
    // a size limit has no room; a_nSize not above the current size changes nothing.
    bool Reserve(int64_t a_nSize);
    int64_t Tell() override;
    bool Seek(int64_t a_nOffset) override;
    uint32_t GetCrc32() override;
    bool IsOpen() override { return m_nHandle >= 0; }
    bool CanRead() override { return (m_uAccess & kAccessRead) != 0; }
    bool CanWrite() override { return (m_uAccess & kAccessWrite) != 0; }

    // Pushes written data to the disk (fsync).
    bool Flush();
    // Pushes written data and the size to the disk, leaving times behind (fdatasync).
    bool FlushData();
    // Starts writing the given range of written data to the disk without waiting for it, so
    // that a later flush has less left to wait for. Only a hint: where the system has no such
    // call it does nothing, and failures show at the flush.
    void StartWriteBack(int64_t a_nOffset, int64_t a_nBytes);
    // Closes the file and tells whether the system reported the close as failed.
    bool CloseChecked();
    // Runs the system's close step on a second descriptor of the open file, which reports
    // deferred write errors as the final close would, while the file stays open and locked.
    bool CheckClose();
    // Device and inode of the open file.
    bool GetIdentity(uint64_t& a_uDevice, uint64_t& a_uInode);
    // The system's text for why the last OpenFile, Read, Write, SetSize, Flush, CloseChecked or
    // CheckClose failed (empty after a successful OpenFile).
    std::u16string GetLastErrorText() const;
    // The system's failure code (zuna_fs.h) behind GetLastErrorText.
    int GetLastErrno() const { return m_nLastErrno; }
    // The descriptor or HANDLE, for the system layer's own questions about the open file.
    intptr_t SystemHandle() const { return m_nHandle; }

private:
    intptr_t m_nHandle = -1; // descriptor or HANDLE; -1 (INVALID_HANDLE_VALUE) when closed
    uint32_t m_uAccess = 0;
    int m_nLastErrno = 0;
};
