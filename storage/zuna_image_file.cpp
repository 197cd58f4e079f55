#include "storage/zuna_image_file.h"

#include "storage/zuna_fs.h"

CZUNA_ImageFile::~CZUNA_ImageFile()
{
    Close();
}

bool CZUNA_ImageFile::OpenFile(const char16_t* a_pszPath, OpenMode a_mode)
{
    Close();
    m_openFault = ZunaCsoFault::None;
    m_uOpenFaultBlock = 0;
    m_nCsoErrno = 0;
    if (!m_disk.OpenFile(a_pszPath, a_mode))
        return false;
    uint8_t magic[4];
    if (!m_disk.CanRead() || !m_disk.Seek(0) || m_disk.Read(magic, 4) != 4 ||
        !ZunaCsoHasMagic(magic, 4))
    {
        m_disk.Seek(a_mode == OpenMode::Append ? m_disk.GetSize() : 0);
        return true;
    }
    m_pCso = std::make_unique<CZUNA_CsoFile>(m_disk);
    const std::u16string strPath = a_pszPath;
    bool bOpen = m_pCso->Open(strPath, m_disk.CanWrite());
    if (bOpen && m_disk.CanWrite() && !m_pCso->CanWrite())
    {
        // A kind that is only read: held like an image opened for reading.
        m_disk.Close();
        bOpen = m_disk.OpenFile(a_pszPath, OpenMode::Read) && m_pCso->Open(strPath, false);
        if (!m_disk.IsOpen())
        {
            m_pCso.reset();
            return false;
        }
    }
    if (!bOpen)
    {
        m_openFault = m_pCso->GetFault();
        m_uOpenFaultBlock = m_pCso->GetFaultBlock();
        m_nCsoErrno = m_pCso->GetLastErrno();
        m_pCso.reset();
        m_disk.Close();
        return false;
    }
    return true;
}

uint32_t CZUNA_ImageFile::Read(void* a_pBuffer, uint32_t a_uCount)
{
    return m_pCso ? m_pCso->Read(a_pBuffer, a_uCount) : m_disk.Read(a_pBuffer, a_uCount);
}

uint32_t CZUNA_ImageFile::Write(const void* a_pBuffer, uint32_t a_uCount)
{
    return m_pCso ? m_pCso->Write(a_pBuffer, a_uCount) : m_disk.Write(a_pBuffer, a_uCount);
}

void CZUNA_ImageFile::Close()
{
    if (m_pCso)
    {
        m_pCso->Close();
        m_pCso.reset();
    }
    m_disk.Close();
}

int64_t CZUNA_ImageFile::GetSize()
{
    return m_pCso ? m_pCso->GetSize() : m_disk.GetSize();
}

bool CZUNA_ImageFile::SetSize(int64_t a_nSize)
{
    return m_pCso ? m_pCso->SetSize(a_nSize) : m_disk.SetSize(a_nSize);
}

bool CZUNA_ImageFile::Reserve(int64_t a_nSize)
{
    if (!m_pCso)
        return m_disk.Reserve(a_nSize);
    return a_nSize <= m_pCso->GetSize() || m_pCso->SetSize(a_nSize);
}

int64_t CZUNA_ImageFile::Tell()
{
    return m_pCso ? m_pCso->Tell() : m_disk.Tell();
}

bool CZUNA_ImageFile::Seek(int64_t a_nOffset)
{
    return m_pCso ? m_pCso->Seek(a_nOffset) : m_disk.Seek(a_nOffset);
}

uint32_t CZUNA_ImageFile::GetCrc32()
{
    return m_pCso ? m_pCso->GetCrc32() : m_disk.GetCrc32();
}

bool CZUNA_ImageFile::CanRead()
{
    return m_pCso ? m_pCso->CanRead() : m_disk.CanRead();
}

bool CZUNA_ImageFile::CanWrite()
{
    return m_pCso ? m_pCso->CanWrite() : m_disk.CanWrite();
}

bool CZUNA_ImageFile::Flush()
{
    if (!m_pCso)
        return m_disk.Flush();
    // A compressed image is written whole: its new file is flushed before it takes the old
    // one's place.
    if (m_pCso->Commit())
    {
        m_nCsoErrno = 0;
        return true;
    }
    m_nCsoErrno = m_pCso->GetLastErrno();
    return false;
}

bool CZUNA_ImageFile::FlushData()
{
    return m_pCso ? Flush() : m_disk.FlushData();
}

void CZUNA_ImageFile::StartWriteBack(int64_t a_nOffset, int64_t a_nBytes)
{
    if (!m_pCso)
        m_disk.StartWriteBack(a_nOffset, a_nBytes);
}

bool CZUNA_ImageFile::CloseChecked()
{
    bool bOk = true;
    if (m_pCso)
    {
        bOk = Flush();
        m_pCso->Close();
        m_pCso.reset();
    }
    m_nCsoErrno = bOk ? 0 : m_nCsoErrno;
    return m_disk.CloseChecked() && bOk;
}

bool CZUNA_ImageFile::CheckClose()
{
    // A compressed image's new file had its close checked before it took the old one's place.
    return m_pCso ? true : m_disk.CheckClose();
}

bool CZUNA_ImageFile::GetIdentity(uint64_t& a_uDevice, uint64_t& a_uInode)
{
    return m_disk.GetIdentity(a_uDevice, a_uInode);
}

std::u16string CZUNA_ImageFile::GetLastErrorText() const
{
    if (m_nCsoErrno != 0)
        return ZunaSystemErrorText(m_nCsoErrno);
    return m_disk.GetLastErrorText();
}

int CZUNA_ImageFile::GetLastErrno() const
{
    return m_nCsoErrno != 0 ? m_nCsoErrno : m_disk.GetLastErrno();
}

void CZUNA_ImageFile::DiscardChanges()
{
    if (m_pCso)
        m_pCso->Discard();
}
