// The operations object itself: construction, the engine it owns, failure texts, the image
// path walk and the name rule.
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include "operations/ops_image_path.h"

#include "Common/iso/zuna_psxiso.h"
#include "Common/iso/zuna_journal.h"
#include "Common/iso/zuna_umd.h"
#include "operations/ops_messages.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_msgtable.h"
#include "storage/zuna_text.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// Creates and owns the engine for one image at a time, and builds the error texts that the other
// operations leave in m_strError. OpenImage closes the previous image, picks an engine by kind,
// passes it the settings, opens the file and records why it may be read-only. An error text is
// this layer's message, then, while an engine exists, this separator and the engine's own text.
// FindDir turns an image path into a directory record, which the imports and listings start from.
const char16_t kErrorSeparator[] = u"\r\n=============================\r\n";
// Counts CR LF, 29 equals signs, CR LF and the terminator: 34 units.
static_assert(sizeof(kErrorSeparator) / sizeof(char16_t) == 2 + 29 + 2 + 1);

// Why an image file that the engine could only open for reading cannot be written: the
// system's reason for a plain open with write access, or, when that open works, the lock
// of another opener.
std::u16string WhyNotWritable(const char16_t* a_pszPath, const char16_t* a_pszInUse)
{
    const int nError = ZunaProbeWriteAccess(a_pszPath);
    // A probe result of 0 means a plain open for writing works, so another opener is taken as the
    // cause.
    return nError != 0 ? ZunaSystemErrorText(nError) : std::u16string(a_pszInUse);
}
} // namespace

CIsoOperations::CIsoOperations() : m_pMsgTable(OpsMessageTable()), m_nMsgCount(kOpsMessageCount) {}

CIsoOperations::~CIsoOperations()
{
    // Listing handles still open stay registered and are released at process end.
    CloseImage();
}

const char16_t* CIsoOperations::GetMessageText(uint32_t a_nMessage) const
{
    // The leading colons are needed: without them the name would find this member function, which
    // takes one argument, and not the free function.
    return ::GetMessageText(m_pMsgTable, m_nMsgCount, m_pMsgOverride, m_nMsgOverrideCount,
                            a_nMessage);
}

void CIsoOperations::SetError(const char16_t* a_pszFormat, std::initializer_list<ZunaFmtArg> a_args)
{
    // Assign replaces the previous text, so m_strError describes the latest failure only.
    m_strError.Assign(ZunaFormat(a_pszFormat, a_args));
    AppendEngineError();
}

void CIsoOperations::AppendEngineError()
{
    if (m_pEngine != nullptr)
    {
        m_strError.AppendFormat(u"%ls", kErrorSeparator);
        m_strError.AppendFormat(u"%ls", m_pEngine->LastError().GetString());
        // Cleared once it has been taken over, so the next failure does not repeat it.
        m_pEngine->ClearLastError();
    }
}

void CIsoOperations::SetMessageError(uint32_t a_nMessage, std::initializer_list<ZunaFmtArg> a_args)
{
    SetError(GetMessageText(a_nMessage), a_args);
}

void CIsoOperations::SetMessageErrorBecause(uint32_t a_nMessage,
                                            std::initializer_list<ZunaFmtArg> a_args,
                                            const std::u16string& a_strReason)
{
    // Does not go through SetError, because the reason has to stand between the message and the
    // engine's part. The order is message, reason on a new line, separator, engine text.
    m_strError.Assign(ZunaFormat(GetMessageText(a_nMessage), a_args));
    if (!a_strReason.empty())
        m_strError.AppendFormat(u"\r\n%ls", a_strReason.c_str());
    AppendEngineError();
}

std::u16string CIsoOperations::ReasonText(int a_nCode) const
{
    if (ZunaErrorIsInUse(a_nCode))
        return GetMessageText(kOpsMsgImageInUse);
    if (a_nCode == kZunaErrIsFolder)
        return GetMessageText(kOpsMsgIsFolder);
    if (a_nCode == kZunaErrNotRegular)
        return GetMessageText(kOpsMsgNotRegular);
    // Code 0 gives an empty string, which SetMessageErrorBecause leaves out together with its line
    // break.
    return a_nCode != 0 ? ZunaSystemErrorText(a_nCode) : std::u16string();
}

int32_t CIsoOperations::OpenImage(const char16_t* a_pszPath, int32_t a_bWritable, int32_t a_nKind)
{
    // The previous image is closed before anything else, so it is gone even if the new one cannot
    // be opened.
    CloseImage();
    CZUNA_ISO_Interface* pEngine = nullptr;
    if (a_nKind == kIsoKindGeneric)
        pEngine = new (std::nothrow) CZUNA_PsxISO();
    else if (a_nKind == kIsoKindUmd)
        pEngine = new (std::nothrow) CZUNA_UMD();
    // Both an unknown kind and a failed allocation leave the pointer null and end here.
    if (pEngine == nullptr)
    {
        SetError(kOpsTextUnknown);
        return 0;
    }
    // The object owns the engine from here on. It stays after a failed open, so that
    // SetMessageError can append its text; the next CloseImage deletes it.
    m_pEngine = pEngine;
    // The message texts and the journal setting go in before Open, so they already apply while the
    // image is being opened.
    m_pEngine->SetMessageOverride(m_pEngineMsgOverride, m_nEngineMsgOverrideCount);
    const char16_t* pszPath = a_pszPath != nullptr ? a_pszPath : u"";
    m_strReadOnlyReason.clear();
    m_pEngine->SetUseJournal(m_bUseJournal != 0);
    m_openJournal = IsoOpenJournal::None;
    m_strOpenNotice.clear();
    if (!m_pEngine->Open(pszPath, a_bWritable != 0))
    {
        // A folder is told as one, in this layer's words: the system's text for opening one
        // names no folder on every system.
        ZunaPathInfo info;
        if (ZunaGetPathInfo(ZunaU16ToDiskPath(pszPath), info) == 0 &&
            info.m_kind == ZunaPathKind::Folder)
        {
            // The engine's text is dropped here, since it is not shown and would otherwise turn up
            // in a later message.
            m_pEngine->ClearLastError();
            m_strError.Assign(ZunaFormat(GetMessageText(kOpsMsgOpenImage), {pszPath}));
            m_strError.AppendFormat(u"\r\n%ls", GetMessageText(kOpsMsgIsFolder));
            return 0;
        }
        SetMessageError(kOpsMsgOpenImage, {pszPath});
        return 0;
    }
    // Must run before the read-only reason is chosen, because it sets m_openJournal and the notice
    // tested next.
    NoteOpenJournal(pszPath);
    // An untrusted journal comes first as the reason. Otherwise a wish to write that was not met
    // is explained by probing the file, and an image opened for reading on request gets the plain
    // text. RefuseReadOnly shows the result.
    if (m_openJournal == IsoOpenJournal::Untrusted)
        m_strReadOnlyReason = m_strOpenNotice;
    else if (!m_pEngine->CanWrite())
        m_strReadOnlyReason = a_bWritable != 0
                                  ? WhyNotWritable(pszPath, GetMessageText(kOpsMsgImageInUse))
                                  : GetMessageText(kOpsMsgOpenedReadOnly);
    return 1;
}

// Turns what the engine found on opening into this object's state and notice. With no journal
// found it changes nothing, so the values OpenImage has just reset remain.
void CIsoOperations::NoteOpenJournal(const char16_t* a_pszPath)
{
    const std::u16string strImage = a_pszPath;
    switch (m_pEngine->OpenJournalFound())
    {
    case ZunaOpenJournal::None:
        return;
    case ZunaOpenJournal::RolledBack:
        m_openJournal = IsoOpenJournal::RolledBack;
        m_strOpenNotice = ZunaFormat(m_pEngine->GetMessageText(kEngMsgJournalUndone), {strImage});
        return;
    case ZunaOpenJournal::Untrusted:
        break;
    }
    m_openJournal = IsoOpenJournal::Untrusted;
    const uint32_t nWhy = JournalTrustMessage(m_pEngine->JournalTrust());
    const std::string& strOwner = m_pEngine->JournalOwner();
    // The journal's path is the image path with a suffix: "GAME.ISO" gives
    // "GAME.ISO.zuna-journal".
    const std::u16string strJournal = strImage + u".zuna-journal";
    m_strOpenNotice =
        ZunaFormat(m_pEngine->GetMessageText(kEngMsgJournalUntrusted),
                   {strImage, strJournal, std::u16string(m_pEngine->GetMessageText(nWhy)),
                    strOwner.empty() ? std::u16string(u"?") : ZunaUtf8ToU16(strOwner), strImage});
}

// Walks the path folder by folder from the root, using a_OutDirEnt as the current position. After
// a failure it may therefore hold the last folder reached, so callers use it only when the result
// is 1.
int32_t CIsoOperations::FindDir(const char* a_pszPath, IsoDirRecord& a_OutDirEnt)
{
    if (m_pEngine == nullptr)
        return 0;
    if (!m_pEngine->IsImageOpen())
    {
        SetMessageError(kOpsMsgReadRoot);
        return 0;
    }
    const char* pszPath = a_pszPath != nullptr ? a_pszPath : "";
    a_OutDirEnt = m_pEngine->RootDirEnt();

    // Both "/" and "\\" separate folders.
    std::string strRest(pszPath);
    for (char& c : strRest)
        if (IsImagePathSeparator(c))
            c = '/';
    // The closing slash means find below meets a separator after each name and does not return
    // npos. "PSP_GAME\USRDIR" becomes "PSP_GAME/USRDIR/": the names end at 8 and 15, then the
    // position reaches the size, 16, and the walk is done.
    if (strRest.empty() || strRest.back() != '/')
        strRest.push_back('/');
    size_t nPos = 0;
    for (;;)
    {
        while (nPos < strRest.size() && strRest[nPos] == '/')
            ++nPos;
        // An empty path, or one made of separators only, gets here on the first round and yields
        // the root.
        if (nPos >= strRest.size())
            return 1;
        const size_t nEnd = strRest.find('/', nPos);
        const std::string strComponent = strRest.substr(nPos, nEnd - nPos);
        nPos = nEnd;
        IsoDirRecord found;
        // A name that exists but is a file fails like a missing one, even as the last part of the
        // path.
        if (m_pEngine->FindEntry(a_OutDirEnt, strComponent.c_str(), found) < 0 ||
            !DirEntIsDir(found))
        {
            SetMessageError(kOpsMsgBadImagePath, {pszPath});
            return 0;
        }
        a_OutDirEnt = found;
    }
}

// Allows ASCII letters of both cases, digits, dot and underscore; a space, hyphen, semicolon or
// any non-ASCII byte is refused. Null and empty names pass, as do "." and "..", which is why
// NewFolderStep tests for dots separately. Length is not checked.
int32_t CIsoOperations::IsValidName(const char* a_pszName)
{
    if (a_pszName == nullptr)
        return 1;
    for (const char* p = a_pszName; *p != 0; ++p)
    {
        const char c = *p;
        const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_';
        if (!bOk)
            return 0;
    }
    return 1;
}

// Accepts a name that stays a single part of a disk path: "A/B", "." and ".." would lead to
// another folder, while "..A" is an ordinary name. The cast through unsigned char keeps bytes
// above 127 from becoming negative and widening to a different character.
bool CIsoOperations::IsSafeDiskName(const char* a_pszName)
{
    if (a_pszName == nullptr || a_pszName[0] == 0)
        return false;
    const std::string_view name(a_pszName);
    if (name == "." || name == "..")
        return false;
    // Either separator on Windows.
    for (const char c : name)
        if (ZunaIsPathSeparator(static_cast<char16_t>(static_cast<unsigned char>(c))))
            return false;
    return true;
}

static_assert(kIsoMaxValue == kIsoMax32, "operations take what the engine handles");

bool CIsoOperations::DirExists(const char* a_pszPath)
{
    IsoDirRecord dir;
    // Also false when no image is open. As FindDir does the work, a missing folder leaves its
    // message in m_strError; an empty path means the root.
    return FindDir(a_pszPath, dir) != 0;
}
