// What the disk file does the same on every system; the system calls are in
// zuna_file_posix.cpp and zuna_file_win32.cpp.
#include "storage/zuna_file.h"

#include "storage/crc32.h"
#include "storage/zuna_fs.h"

#include <algorithm>
#include <memory>
#include <new>

namespace
{
constexpr int64_t kCrcChunk = 32 * 1024 * 1024;
} // namespace

CZUNA_File::~CZUNA_File()
{
    Close();
}

bool CZUNA_File::OpenFile(const char16_t* a_pszPath, int a_nMode)
{
    return OpenFile(a_pszPath, static_cast<OpenMode>(a_nMode));
}

std::u16string CZUNA_File::GetLastErrorText() const
{
    return m_nLastErrno == 0 ? std::u16string() : ZunaSystemErrorText(m_nLastErrno);
}

// Checksums the whole file from offset 0, whatever the current position. A result of 0 can mean
// failure, but an empty file gives 0 as well.
uint32_t CZUNA_File::GetCrc32()
{
    if (!IsOpen() || !CanRead())
        return 0;
    const int64_t nPos = Tell();
    const int64_t nSize = GetSize();
    if (nPos < 0 || nSize < 0)
        return 0;
    if (!Seek(0))
        return 0;
    uint32_t uResult = 0;
    // Files below 32 MiB get a buffer of just their size; an empty one still gets one byte, so
    // that a null pointer means only a failed allocation.
    const int64_t nChunk = std::min<int64_t>(nSize, kCrcChunk);
    std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[nChunk > 0 ? nChunk : 1]);
    if (buffer)
    {
        uint32_t uReg = 0xFFFFFFFFu;
        int64_t nLeft = nSize;
        bool bOk = true;
        while (nLeft > 0)
        {
            const uint32_t uWant = static_cast<uint32_t>(std::min(nLeft, nChunk));
            // A short read voids the result, so the checksum of a part is never returned as that
            // of the file.
            if (Read(buffer.get(), uWant) != uWant)
            {
                bOk = false;
                break;
            }
            uReg = Crc32Feed(uReg, buffer.get(), uWant);
            nLeft -= uWant;
        }
        if (bOk)
            uResult = uReg ^ 0xFFFFFFFFu;
    }
    // The caller's position is put back after a failed read too.
    Seek(nPos);
    return uResult;
}
