// Every writing operation as one transaction of the engine: all of it reaches the disk, or
// the image is put back as it was. Nested operations (an import of a folder creates folders
// and writes files) run inside the transaction of the outermost one.
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_flag.h"
#include "operations/ops_messages.h"

#include <string>

namespace
{
// Appends "\r\n" and a text of the engine unless the error text holds it already.
void AppendEngineText(CZUNA_StringW& a_strError, const CZUNA_StringW& a_strText)
{
    if (a_strText.GetLength() == 0)
        return;
    const std::u16string strError = a_strError.ToU16();
    const std::u16string strText = a_strText.ToU16();
    if (strError.find(strText) != std::u16string::npos)
        return;
    a_strError.AppendFormat(u"\r\n%ls", strText.c_str());
}

// An image file cut inside its volume holds only part of it: a write would grow the file over
// the missing blocks (whose files then read as zeros) or place data where the volume says
// other data lies. Nothing is written into it; it can still be read.
bool RefuseCutImage(CIsoOperations& a_ops, CZUNA_ISO_Interface& a_engine)
{
    const int64_t nHeld = a_engine.GetSectorCount();
    const int64_t nVolume = a_engine.GetVolumeSpaceSize();
    if (nHeld < 0 || nHeld >= nVolume)
        return false;
    a_ops.SetMessageError(kOpsMsgImageCut,
                          {static_cast<long long>(nHeld), static_cast<long long>(nVolume)});
    return true;
}

// Removes every copy of a_strPart from the text.
void EraseAll(CZUNA_StringW& a_strText, const std::u16string& a_strPart)
{
    std::u16string str = a_strText.ToU16();
    for (size_t nAt = str.find(a_strPart); nAt != std::u16string::npos; nAt = str.find(a_strPart))
        str.erase(nAt, a_strPart.size());
    a_strText.Assign(str.c_str());
}
} // namespace

int32_t CIsoOperations::RunWrite(int32_t* a_pImageModified,
                                 const std::function<int32_t(int32_t*)>& a_body)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    // Nested, or nothing to protect (no image, or one opened for reading): as it is.
    if (m_nWriteDepth > 0 || !IsImageOpen() || !m_pEngine->CanWrite())
        return a_body(pFlag);
    if (RefuseCutImage(*this, *m_pEngine))
    {
        *pFlag = 0;
        return 0;
    }
    m_pEngine->ClearCancelled();
    if (!m_pEngine->BeginTransaction())
    {
        *pFlag = 0;
        SetMessageError(kOpsMsgWriteBackUndone);
        return 0;
    }
    ++m_nWriteDepth;
    const int32_t nResult = a_body(pFlag);
    --m_nWriteDepth;
    // A step that stopped on a cancel request fails the whole operation, whatever the steps
    // around it made of the failure.
    const bool bCancelled = m_pEngine->Cancelled();
    if (bCancelled)
    {
        // The text alone: the engine's account of where it stopped adds nothing for the user.
        m_strError.Assign(GetMessageText(kOpsMsgCancelled));
        m_pEngine->ClearLastError();
    }
    bool bSaidUndone = false; // the text says the change was undone
    if (!bCancelled && nResult != 0)
    {
        if (m_pEngine->CommitTransaction())
            return nResult;
        SetMessageError(kOpsMsgWriteBackUndone);
        bSaidUndone = true;
    }
    else if (!bCancelled)
    {
        AppendEngineText(m_strError, m_pEngine->WriteFault());
    }
    const std::u16string strWriteFault = m_pEngine->WriteFault().ToU16();
    // A journal that failed before its block was overwritten says the image was not changed:
    // true only once the blocks written before it are put back.
    const bool bFaultSaidUnchanged = m_pEngine->WriteFaultMessage() == kEngMsgJournalCreate ||
                                     m_pEngine->WriteFaultMessage() == kEngMsgJournalWrite;
    m_pEngine->ClearWriteFault();
    if (m_pEngine->RollbackTransaction())
    {
        *pFlag = 0;
        m_pEngine->ClearLastError();
        return 0;
    }
    *pFlag = 1;
    // Not put back (no journal, or its rollback failed): no text may claim otherwise.
    if (bCancelled)
        m_strError.Assign(m_pEngine->GetMessageText(kEngMsgCancelled));
    if (bSaidUndone)
        m_strError.Assign(strWriteFault.c_str());
    else if (bFaultSaidUnchanged && !strWriteFault.empty())
        EraseAll(m_strError, strWriteFault);
    // Without the journal the engine's own text says what is lost; the sentence about the
    // journal restoring the image at the next open would contradict it.
    if (m_pEngine->UsesJournal())
        m_strError.AppendFormat(u"%ls", GetMessageText(kOpsMsgNotUndone));
    AppendEngineText(m_strError, m_pEngine->LastError());
    m_pEngine->ClearLastError();
    return 0;
}

int32_t CIsoOperations::CreateDir(int32_t* a_pImageModified, const char* a_pszDirPath,
                                  const char* a_pszName)
{
    return RunWrite(a_pImageModified, [&](int32_t* a_pFlag)
                    { return CreateDirStep(a_pFlag, a_pszDirPath, a_pszName); });
}

int32_t CIsoOperations::Import(int32_t* a_pImageModified, const char16_t* a_pszDiskPath,
                               const char* a_pszDirPath)
{
    return RunWrite(a_pImageModified, [&](int32_t* a_pFlag)
                    { return ImportStep(a_pFlag, a_pszDiskPath, a_pszDirPath); });
}

int32_t CIsoOperations::ImportPaths(int32_t* a_pImageModified,
                                    const std::vector<std::u16string>& a_paths,
                                    const char* a_pszDirPath, int32_t* a_pnFailed)
{
    int32_t nFailedDummy = -1;
    int32_t& nFailed = a_pnFailed != nullptr ? *a_pnFailed : nFailedDummy;
    nFailed = -1;
    *FlagOrDummy(a_pImageModified) = 0;
    // Every path is checked before anything is written.
    IsoDirRecord dir;
    if (!FindDir(a_pszDirPath, dir))
        return 0;
    for (size_t i = 0; i < a_paths.size(); ++i)
        if (!CheckImportPath(a_paths[i].c_str()))
        {
            nFailed = static_cast<int32_t>(i);
            return 0;
        }
    return RunWrite(a_pImageModified,
                    [&](int32_t* a_pFlag)
                    {
                        for (size_t i = 0; i < a_paths.size(); ++i)
                        {
                            int32_t nModified = 0;
                            if (!ImportStep(&nModified, a_paths[i].c_str(), a_pszDirPath))
                            {
                                *a_pFlag = *a_pFlag != 0 || nModified != 0 ? 1 : 0;
                                nFailed = static_cast<int32_t>(i);
                                return 0;
                            }
                            *a_pFlag = *a_pFlag != 0 || nModified != 0 ? 1 : 0;
                        }
                        return 1;
                    });
}

int32_t CIsoOperations::ImportFolderContents(int32_t* a_pImageModified, const char* a_pszDirPath,
                                             const char16_t* a_pszFolder)
{
    return RunWrite(a_pImageModified, [&](int32_t* a_pFlag)
                    { return ImportFolderContentsStep(a_pFlag, a_pszDirPath, a_pszFolder); });
}

int32_t CIsoOperations::ImportFile(int32_t* a_pImageModified, const char* a_pszDirPath,
                                   const char* a_pszName, const char16_t* a_pszDiskFile)
{
    return RunWrite(a_pImageModified, [&](int32_t* a_pFlag)
                    { return ImportFileStep(a_pFlag, a_pszDirPath, a_pszName, a_pszDiskFile); });
}

int32_t CIsoOperations::WriteFileToImage(int32_t* a_pImageModified,
                                         const char16_t* a_pszDisplayPath, CZUNA_IFile* a_pSource,
                                         const char* a_pszName, const char* a_pszDirPath,
                                         int32_t a_nOffset, int32_t a_bAllowCreate,
                                         const uint8_t* a_pDate)
{
    return RunWrite(a_pImageModified,
                    [&](int32_t* a_pFlag)
                    {
                        return WriteFileToImageStep(a_pFlag, a_pszDisplayPath, a_pSource, a_pszName,
                                                    a_pszDirPath, a_nOffset, a_bAllowCreate,
                                                    a_pDate);
                    });
}

int32_t CIsoOperations::WriteAtOffset(int32_t* a_pImageModified, const char* a_pszDirPath,
                                      const char* a_pszName, int32_t a_nOffset,
                                      const char16_t* a_pszDiskFile)
{
    return RunWrite(
        a_pImageModified, [&](int32_t* a_pFlag)
        { return WriteAtOffsetStep(a_pFlag, a_pszDirPath, a_pszName, a_nOffset, a_pszDiskFile); });
}

int32_t CIsoOperations::ApplyPatch(CZUNA_IFile* a_pPatch, int32_t* a_pImageModified)
{
    return RunWrite(a_pImageModified,
                    [&](int32_t* a_pFlag) { return ApplyPatchStep(a_pPatch, a_pFlag); });
}
