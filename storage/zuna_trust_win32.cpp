// Trusting a file beside another on Windows: the owner in the security descriptors and the
// link count of the open handles. Access lists are not compared.
#include "storage/zuna_trust.h"

#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <memory>
#include <vector>

namespace
{
struct LocalFreer
{
    void operator()(void* a_p) const { ::LocalFree(a_p); }
};
using LocalPtr = std::unique_ptr<void, LocalFreer>;

// The owner of an open file; the descriptor that holds it comes back in a_holder.
PSID OwnerOf(HANDLE a_h, LocalPtr& a_holder)
{
    PSID pOwner = nullptr;
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    if (::GetSecurityInfo(a_h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &pOwner, nullptr,
                          nullptr, nullptr, &pDescriptor) != ERROR_SUCCESS)
        return nullptr;
    a_holder.reset(pDescriptor);
    return pOwner;
}

bool IsCurrentUser(PSID a_pSid)
{
    HANDLE hToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return false;
    DWORD uSize = 0;
    ::GetTokenInformation(hToken, TokenUser, nullptr, 0, &uSize);
    std::vector<unsigned char> buffer(uSize);
    bool bSame = false;
    if (uSize != 0 && ::GetTokenInformation(hToken, TokenUser, buffer.data(), uSize, &uSize))
        bSame = ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, a_pSid) != 0;
    ::CloseHandle(hToken);
    return bSame;
}

std::string SidName(PSID a_pSid)
{
    wchar_t szName[256], szDomain[256];
    DWORD uName = 256, uDomain = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, a_pSid, szName, &uName, szDomain, &uDomain, &use))
    {
        std::u16string str;
        for (DWORD i = 0; i < uDomain; ++i)
            str.push_back(static_cast<char16_t>(szDomain[i]));
        if (!str.empty())
            str.push_back(u'\\');
        for (DWORD i = 0; i < uName; ++i)
            str.push_back(static_cast<char16_t>(szName[i]));
        return ZunaU16ToUtf8(str);
    }
    wchar_t* pszSid = nullptr;
    if (!::ConvertSidToStringSidW(a_pSid, &pszSid))
        return "?";
    std::u16string str;
    for (const wchar_t* p = pszSid; *p != 0; ++p)
        str.push_back(static_cast<char16_t>(*p));
    ::LocalFree(pszSid);
    return ZunaU16ToUtf8(str);
}
} // namespace

ZunaTrust ZunaCheckCompanionTrust(const std::string& a_strPath, CZUNA_File& a_companion,
                                  CZUNA_File& a_file, std::string& a_strOwner)
{
    a_strOwner.clear();
    const HANDLE hCompanion = reinterpret_cast<HANDLE>(a_companion.SystemHandle());
    const HANDLE hFile = reinterpret_cast<HANDLE>(a_file.SystemHandle());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!a_companion.IsOpen() || !a_file.IsOpen() ||
        !::GetFileInformationByHandle(hCompanion, &info))
        return ZunaTrust::Unknown;
    LocalPtr companionHolder, fileHolder;
    const PSID pCompanionOwner = OwnerOf(hCompanion, companionHolder);
    const PSID pFileOwner = OwnerOf(hFile, fileHolder);
    if (pCompanionOwner == nullptr || pFileOwner == nullptr)
        return ZunaTrust::Unknown;
    a_strOwner = SidName(pCompanionOwner);
    ZunaPathInfo link;
    if (ZunaGetPathInfo(a_strPath, link, true) != 0)
        return ZunaTrust::Unknown;
    if (link.m_kind == ZunaPathKind::Other)
        return ZunaTrust::SymbolicLink;
    const uint64_t uIndex = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (::GetFileType(hCompanion) != FILE_TYPE_DISK || link.m_kind != ZunaPathKind::File ||
        link.m_uVolume != info.dwVolumeSerialNumber || link.m_uIndex != uIndex)
        return ZunaTrust::NotRegular;
    if (info.nNumberOfLinks != 1)
        return ZunaTrust::Links;
    if (IsCurrentUser(pCompanionOwner) || ::EqualSid(pCompanionOwner, pFileOwner))
        return ZunaTrust::Trusted;
    return ZunaTrust::Owner;
}
