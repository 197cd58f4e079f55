// The engine object the image operations hold: a UMD image or a generic CD image.
#pragma once

#include "Common/iso/zuna_iso_base.h"

class CZUNA_ISO_Interface : public CZUNA_ISO_Base
{
public:
    explicit CZUNA_ISO_Interface(int32_t a_nType) : m_nType(a_nType) {}

    virtual bool Open(const char16_t* a_pszPath, bool a_bWantWrite) = 0;
    // Releases the block map and closes the image file; harmless when closed.
    virtual void Close() { CloseVolume(); }
    virtual bool IsImageOpen() { return IsOpen(); }
    // kImageKindGeneric or kImageKindUmd.
    int32_t Type() const { return m_nType; }

private:
    const int32_t m_nType;
};

constexpr int32_t kImageKindGeneric = 1;
constexpr int32_t kImageKindUmd = 2;
