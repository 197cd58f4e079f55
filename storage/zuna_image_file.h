// The file of an open image: a disk file holding the image's sectors, or a compressed image
// (CSO, ZSO) that holds them, told apart by the magic at the file's start and never by the
// name. Both are reached through the same operations, those of the disk file.
//
// A compressed image collects changes in memory; Flush, FlushData and CloseChecked write them
// as a new compressed file that replaces the old one (zuna_cso_file.h), DiscardChanges forgets
// them, and Close without a check forgets them too.
#pragma once

#include "storage/zuna_cso_file.h"
#include "storage/zuna_file.h"

#include <memory>
#include <string>

class CZUNA_ImageFile : public CZUNA_IFile
{
public:
    CZUNA_ImageFile() = default;
    ~CZUNA_ImageFile() override;
    CZUNA_ImageFile(const CZUNA_ImageFile&) = delete;
    CZUNA_ImageFile& operator=(const CZUNA_ImageFile&) = delete;

    // Opens the file (modes as CZUNA_File::OpenFile) and, when it starts with a compressed
    // image's magic, reads and checks its header and index. A compressed image of a kind that is
    // only read (CSO version 2) is opened for reading whatever the mode. False when the file
    // cannot be opened or the compressed image is refused (GetOpenFault says why).
    bool OpenFile(const char16_t* a_pszPath, OpenMode a_mode);

    uint32_t Read(void* a_pBuffer, uint32_t a_uCount) override;
    uint32_t Write(const void* a_pBuffer, uint32_t a_uCount) override;
    void Close() override;
    int64_t GetSize() override;
    bool SetSize(int64_t a_nSize) override;
    // As CZUNA_File::Reserve. A compressed image grows in memory; the disk room for it is
    // taken when the new image is written, which a full disk refuses with the old one kept.
    bool Reserve(int64_t a_nSize);
    int64_t Tell() override;
    bool Seek(int64_t a_nOffset) override;
    uint32_t GetCrc32() override;
    bool IsOpen() override { return m_disk.IsOpen(); }
    bool CanRead() override;
    bool CanWrite() override;

    bool Flush();
    bool FlushData();
    void StartWriteBack(int64_t a_nOffset, int64_t a_nBytes);
    bool CloseChecked();
    bool CheckClose();
    bool GetIdentity(uint64_t& a_uDevice, uint64_t& a_uInode);
    std::u16string GetLastErrorText() const;
    int GetLastErrno() const;

    // Whether the open file is a compressed image, and that image.
    bool IsCompressed() const { return m_pCso != nullptr; }
    CZUNA_CsoFile* Compressed() { return m_pCso.get(); }
    // Forgets the changes of a compressed image made since it was last written.
    void DiscardChanges();
    // Why the last OpenFile refused a compressed image (None when it did not).
    ZunaCsoFault GetOpenFault() const { return m_openFault; }
    uint64_t GetOpenFaultBlock() const { return m_uOpenFaultBlock; }
    // The disk file itself: the image's sectors unless IsCompressed.
    CZUNA_File& Disk() { return m_disk; }

private:
    CZUNA_File m_disk;
    std::unique_ptr<CZUNA_CsoFile> m_pCso;
    ZunaCsoFault m_openFault = ZunaCsoFault::None;
    uint64_t m_uOpenFaultBlock = 0;
    int m_nCsoErrno = 0; // the compressed image's last failure, while open or after its close
};
